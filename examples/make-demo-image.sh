#!/usr/bin/env bash
# Makes a demo data file for the demo board: a text header, then a byte pattern in which every
# 256-byte row differs, so that a misplaced or swapped byte shows in a verify.
# Usage: examples/make-demo-image.sh [output file] [size in bytes]   (default demo.bin, 65536)
set -euo pipefail
output="${1:-demo.bin}"
size="${2:-65536}"
perl -e '
    my ($size) = @ARGV;
    my $data = "bsrflash demo image\n";
    $data .= pack("C", ($_ * 7 + ($_ >> 8) * 13) & 0xFF) for length($data) .. $size - 1;
    print substr($data, 0, $size);
' "$size" > "$output"
echo "wrote $size bytes to $output"
