#!/usr/bin/env bash
# Builds bsrflash and runs it on the example board: the scan chain test command T.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)" --target bsrflash
status=0
./build/bsrflash T -c examples/foundation.fcd || status=$?
echo "bsrflash exit status: $status"
exit "$status"
