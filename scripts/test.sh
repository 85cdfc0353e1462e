#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, runs every suite in both,
# and tries the Debian package of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=${VESKAR_JOBS:-$(nproc)}  # VESKAR_JOBS=4 on a shared machine
status=0
for kind in release sanitize; do
  dir="build/$kind"
  # The optimised build is Release (-O3): the optimiser finds warnings the others miss.
  sanitize=OFF; type=Release; bench=ON
  if [ "$kind" = sanitize ]; then sanitize=ON; type=Debug; bench=OFF; fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type -DVESKAR_SANITIZE=$sanitize -DVESKAR_BENCH=$bench \
    -DVESKAR_WERROR=ON
  cmake --build "$dir" -j "$jobs"
  echo "== $kind suites"
  QT_QPA_PLATFORM=offscreen \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
done
# The Debian package of the normal build: built, checked, installed, tried and removed.
echo "== package"
scripts/package-test.sh build/release || status=1

# The ten slowest tests of both builds, from ctest's logs ("N/M Test: NAME", then "Test time = S sec").
echo "== the ten slowest tests"
for kind in release sanitize; do
  awk -v kind="$kind" '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /^Test time =/ { printf "%8.2f s  %-8s %s\n", $4, kind, name }' \
    "build/$kind/Testing/Temporary/LastTest.log"
done | sort -rn | sed -n 1,10p  # sed reads to the end: head would leave sort a broken pipe
exit $status
