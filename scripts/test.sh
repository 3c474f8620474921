#!/usr/bin/env bash
# Builds bsrflash and runs its tests. With --sanitize: a separate build under AddressSanitizer
# and UndefinedBehaviorSanitizer, optimised lightly (-O1, line tables only) so that it builds and
# its end-to-end runs stay quick; GCC's maybe-uninitialized guesses inside the standard library at
# -O1 are not errors there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
purpose=test
flags=(-DBSRFLASH_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  purpose=sanitize
  flags=(-DBSRFLASH_TESTS=ON -DBSRFLASH_SANITIZE=ON -DBSRFLASH_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1 -Wno-maybe-uninitialized")
fi
bash scripts/install-deps.sh "$purpose"
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
