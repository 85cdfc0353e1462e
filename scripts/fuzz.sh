#!/usr/bin/env bash
# Runs one libFuzzer harness of fuzz/ for a while: scripts/fuzz.sh NAME SECONDS [libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."

harnesses="dbf ntx filter toolkit connstr"
if [ $# -lt 2 ] || [ "$1" = --help ] || [ "$1" = -h ]; then
  cat <<USAGE
usage: scripts/fuzz.sh NAME SECONDS [libFuzzer options...]

Builds the harnesses with clang in build/fuzz (once), seeds the corpus of NAME
and runs the harness for SECONDS seconds, niced, in one process.
Harnesses: $harnesses
  dbf      a table file described, opened and walked both ways, every insert built
  ntx      an index file opened beside a small valid table, walked and sought
  filter   record filter conditions on a small table
  toolkit  the decimal text arithmetic and the date texts
  connstr  the connection-string parser

The growing corpus is build/fuzz/corpus/NAME; inputs that crash or hang land
in build/fuzz/findings/NAME/. Keep a fixed finding in fuzz/regressions/NAME/:
the test suites replay that folder and fuzz/corpus/NAME/ on every run.
Needs clang and its runtime: scripts/install-deps.sh --fuzz.
USAGE
  case "${1:-}" in --help|-h) exit 0 ;; esac
  exit 1
fi
name=$1
seconds=$2
shift 2
case " $harnesses " in *" $name "*) ;; *) echo "no harness $name (one of: $harnesses)" >&2; exit 1 ;; esac

if ! command -v clang++ >/dev/null; then
  echo "clang is missing: scripts/install-deps.sh --fuzz installs it" >&2
  exit 1
fi
build=build/fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESKAR_FUZZ=ON -DVESKAR_TESTS=OFF -DVESKAR_BENCH=OFF -DVESKAR_WITH_QT=OFF -DVESKAR_WERROR=OFF >/dev/null
fi
nice cmake --build "$build" -j4 --target "fuzz_$name" veskar-fuzz-seeds

root=$(pwd)
seeds="$root/$build/seeds/$name"
corpus="$root/$build/corpus/$name"
findings="$root/$build/findings/$name"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$findings"
"$build/fuzz/veskar-fuzz-seeds" "$name" "$seeds" >/dev/null
for folder in fuzz/corpus/$name fuzz/regressions/$name; do
  [ -d "$folder" ] && cp "$folder"/* "$seeds"/ 2>/dev/null || true
done
if [ "$name" = dbf ]; then
  cp samples/*.dbf "$seeds"/
  realworld=../shared/realworld/dbf
  [ -d "$realworld" ] && find "$realworld" -name '*.dbf' -size -64k -exec cp {} "$seeds"/ \;
fi

# The harnesses that open tables leave a fatal error's blocks to the system, as the library does.
leaks=1
case $name in dbf|ntx|filter) leaks=0 ;; esac
# Large tables are replayed from the real-world folder; mutating them is slow and finds little more.
length=()
[ "$name" = dbf ] && length=(-max_len=16384)
cd "$findings"
ASAN_OPTIONS=detect_leaks=$leaks exec nice "$root/$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -detect_leaks=$leaks -print_final_stats=1 -artifact_prefix="$findings/" "${length[@]}" "$@" "$corpus" "$seeds"
