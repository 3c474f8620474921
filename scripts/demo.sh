#!/usr/bin/env bash
# Builds bsrflash and runs the main job on the simulated demo board: erase, write and verify a
# 64 KiB image (A -v), read it back and compare it with the original, then compare the board's
# flash image with it (each word byte-swapped, as the demo board is wired).
#   demo.sh [--tool <built bsrflash>] [spi]   (with --tool nothing is installed or built: the tests)
# With spi the board is examples/spi-demo.fcd (a serial NOR flash): I runs first, and the image
# holds the bytes as they are.
set -euo pipefail
tool=""
if [ "${1:-}" = "--tool" ]; then
  tool=$(realpath "${2:?--tool needs the path of a built bsrflash}")
  shift 2
fi
kind="${1:-parallel}"
case "$kind" in
  parallel) example=examples/demo.fcd ;;
  spi) example=examples/spi-demo.fcd ;;
  *) echo "usage: bash scripts/demo.sh [--tool <built bsrflash>] [spi]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
if [ -z "$tool" ]; then
  bash scripts/install-deps.sh demo
  # The demo needs neither GoogleTest nor the benchmarks; scripts/test.sh turns the tests back on.
  cmake -S . -B build -DBSRFLASH_TESTS=OFF -DBSRFLASH_BENCH=OFF
  cmake --build build -j "$(nproc)" --target bsrflash
  tool=./build/bsrflash
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo board keeps its flash image and log in the scratch folder, not in the project folder;
# the copy names the demo's BSDL file where it is.
sed -e "s|^Image=.*|Image=$work/sim-flash.bin|" -e "s|^Log=.*|Log=$work/sim-board.log|" \
  -e "s|^Device=.*|Device=$(pwd)/examples/demo.bsd|" "$example" >"$work/demo.fcd"
bash examples/make-demo-image.sh "$work/demo.bin" 65536
if [ "$kind" = spi ]; then
  "$tool" I -c "$work/demo.fcd"
fi
"$tool" A -v -c "$work/demo.fcd" -f "$work/demo.bin"
"$tool" R -c "$work/demo.fcd" -f "$work/back.bin" -l 65536
if cmp "$work/demo.bin" "$work/back.bin"; then
  echo "Read-back matches the image: the demo board's flash holds demo.bin"
else
  echo "Read-back differs from the image" >&2
  exit 1
fi
# The chip's own view, independent of the tool. The serial flash's image holds the bytes as
# they are.
if [ "$kind" = spi ]; then
  if head -c 65536 "$work/sim-flash.bin" | cmp - "$work/demo.bin"; then
    echo "The chip holds demo.bin"
  else
    echo "The chip's image does not hold demo.bin" >&2
    exit 1
  fi
  exit 0
fi
# The parallel flash's image holds the flash words low byte first, and the demo board's data bus
# is wired byte-swapped, so every word's bytes are swapped.
if dd if="$work/sim-flash.bin" bs=65536 count=1 conv=swab status=none | cmp - "$work/demo.bin"; then
  echo "The chip holds demo.bin with the bytes of each 16-bit word swapped (the demo board's data bus is wired byte-swapped)"
else
  echo "The chip's image does not hold demo.bin byte-swapped" >&2
  exit 1
fi
