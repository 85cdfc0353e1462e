#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, and runs every suite in both.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
status=0
for kind in release sanitize; do
  dir="build/$kind"
  sanitize=OFF; type=RelWithDebInfo; bench=ON
  if [ "$kind" = sanitize ]; then sanitize=ON; type=Debug; bench=OFF; fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type -DVESKAR_SANITIZE=$sanitize -DVESKAR_BENCH=$bench
  cmake --build "$dir" -j "$jobs"
  echo "== $kind suites"
  QT_QPA_PLATFORM=offscreen \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
done
exit $status
