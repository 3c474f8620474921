#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed demo boards from a folder of
# their own, as the README shows: the example FCD files find their BSDL files beside them, the
# simulated boards keep their files in the working folder, and the installed folder stays as it
# was. The flash image (the chip's own view) is compared with the data file.
#   check-installed-demo.sh <build-dir> <scratch-dir>
set -euo pipefail
build="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch/elsewhere"
fail() { echo "FAIL: $*"; exit 1; }

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
bin="$prefix/bin/bsrflash"
examples="$prefix/share/doc/bsrflash/examples"
before=$(cd "$examples" && find . | sort)

cd "$scratch/elsewhere"
run() {
  "$bin" "$@" >out.txt || fail "bsrflash $*: status $? after $(tail -5 out.txt)"
  grep -q '^>>> SUCCESS <<<$' out.txt || fail "bsrflash $*: no SUCCESS"
}
bash "$examples/make-demo-image.sh" demo.bin >/dev/null
run T -c "$examples/demo.fcd"
grep -qx "Parse BSDL file $examples/demo.bsd ... OK" out.txt || fail "demo.fcd did not find its BSDL beside it"
run A -v -c "$examples/demo.fcd" -f demo.bin
run R -c "$examples/demo.fcd" -f back.bin -l 65536
cmp demo.bin back.bin || fail "R did not give demo.bin back"
[ -f sim-flash.bin ] && [ -f sim-board.log ] || fail "the demo board's files are not in the working folder"
# The demo's data bus is wired byte-swapped: the chip holds each word's bytes the other way round.
dd if=sim-flash.bin bs=65536 count=1 conv=swab status=none | cmp - demo.bin ||
  fail "the flash image does not hold demo.bin byte-swapped"
run T -c "$examples/demo-chain.fcd"
run A -v -c "$examples/bga2001.fcd" -f demo.bin
cmp <(head -c 65536 sim-bga-flash.bin) demo.bin || fail "the BGA board's image does not hold demo.bin"
run A -v -c "$examples/flash/intel-x16.fcd" -f demo.bin -s 0x10000
[ -f intel-x16.bin ] || fail "the Intel template's image is not in the working folder"

after=$(cd "$examples" && find . | sort)
[ "$before" = "$after" ] || fail "the runs changed the installed examples folder: $(diff <(echo "$before") <(echo "$after"))"
echo "the installed demo boards ran from $scratch/elsewhere"
