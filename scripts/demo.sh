#!/usr/bin/env bash
# Builds bsrflash and runs the main job on the simulated demo board: erase, write and verify a
# 64 KiB image (A -v), then read it back and compare it with the original.
#   bash scripts/demo.sh        the parallel NOR flash (examples/demo.fcd)
#   bash scripts/demo.sh spi    the serial NOR flash (examples/spi-demo.fcd): I first, then the same
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-parallel}"
case "$kind" in
  parallel) example=examples/demo.fcd ;;
  spi) example=examples/spi-demo.fcd ;;
  *) echo "usage: bash scripts/demo.sh [spi]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh demo
# The demo needs neither GoogleTest nor the benchmarks; scripts/test.sh turns the tests back on.
cmake -S . -B build -DBSRFLASH_TESTS=OFF -DBSRFLASH_BENCH=OFF
cmake --build build -j "$(nproc)" --target bsrflash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo board keeps its flash image and log in the scratch folder, not in the project folder.
sed -e "s|^Image=.*|Image=$work/sim-flash.bin|" -e "s|^Log=.*|Log=$work/sim-board.log|" \
  -e "s|^Device=.*|Device=$PWD/examples/demo.bsd|" "$example" >"$work/demo.fcd"
bash examples/make-demo-image.sh "$work/demo.bin" 65536
if [ "$kind" = spi ]; then
  ./build/bsrflash I -c "$work/demo.fcd"
fi
./build/bsrflash A -v -c "$work/demo.fcd" -f "$work/demo.bin"
./build/bsrflash R -c "$work/demo.fcd" -f "$work/back.bin" -l 65536
if cmp "$work/demo.bin" "$work/back.bin"; then
  echo "Read-back matches the image: the demo board's flash holds demo.bin"
else
  echo "Read-back differs from the image" >&2
  exit 1
fi
