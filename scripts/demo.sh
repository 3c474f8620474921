#!/usr/bin/env bash
# Builds bsrflash and runs the main job on the simulated demo board: erase, write and verify a
# 64 KiB image (A -v), then read it back and compare it with the original.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
# The demo needs neither GoogleTest nor the benchmarks; scripts/test.sh turns the tests back on.
cmake -S . -B build -DBSRFLASH_TESTS=OFF -DBSRFLASH_BENCH=OFF
cmake --build build -j "$(nproc)" --target bsrflash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo board keeps its flash image and log in the scratch folder, not in the project folder;
# the copy names the demo's BSDL file where it is.
sed -e "s|^Image=.*|Image=$work/sim-flash.bin|" -e "s|^Log=.*|Log=$work/sim-board.log|" \
  -e "s|^Device=.*|Device=$(pwd)/examples/demo.bsd|" examples/demo.fcd >"$work/demo.fcd"
bash examples/make-demo-image.sh "$work/demo.bin" 65536
./build/bsrflash A -v -c "$work/demo.fcd" -f "$work/demo.bin"
./build/bsrflash R -c "$work/demo.fcd" -f "$work/back.bin" -l 65536
if cmp "$work/demo.bin" "$work/back.bin"; then
  echo "Read-back matches the image: the demo board's flash holds demo.bin"
else
  echo "Read-back differs from the image" >&2
  exit 1
fi
