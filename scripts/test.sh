#!/usr/bin/env bash
# Builds bsrflash and runs its tests. With --sanitize: a separate build under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
purpose=test
flags=(-DBSRFLASH_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  purpose=sanitize
  flags=(-DBSRFLASH_TESTS=ON -DBSRFLASH_SANITIZE=ON -DBSRFLASH_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
bash scripts/install-deps.sh "$purpose"
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
