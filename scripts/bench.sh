#!/usr/bin/env bash
# Builds bsrflash and its benchmark program in Release and prints every figure as one table.
# Extra arguments go to bsrflash-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBSRFLASH_TESTS=OFF -DBSRFLASH_BENCH=ON \
 >/dev/null
if ! cmake --build build-bench -j "$(nproc)" >build-bench/build.log 2>&1; then
  cat build-bench/build.log
  exit 1
fi
./build-bench/bench/bsrflash-bench "$@"
