#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there, renders the man pages,
# then builds the Debian package and checks its contents.
#   check-install.sh <build-dir> <scratch-dir>
# Exits 77 (skipped) where man or dpkg-deb is missing.
set -euo pipefail
build="$1"
scratch="$2"
command -v man >/dev/null && command -v dpkg-deb >/dev/null || { echo "man or dpkg-deb missing"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAIL: $*"; exit 1; }

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
installed=(bin/bsrflash bin/bsrflash-sim bin/bsrflash-gang share/man/man1/bsrflash.1 share/man/man1/bsrflash-sim.1
  share/man/man1/bsrflash-gang.1
  share/doc/bsrflash/README.md share/doc/bsrflash/examples/demo.fcd
  share/doc/bsrflash/examples/demo.bsd share/doc/bsrflash/examples/make-demo-image.sh
  share/doc/bsrflash/examples/demo-chain.fcd share/doc/bsrflash/examples/bga2001.fcd
  share/doc/bsrflash/examples/bga2001.bsd share/doc/bsrflash/examples/flash/amd-x16-bottom.fcd
  lib/udev/rules.d/60-bsrflash-ftdi.rules)
for f in "${installed[@]}"; do
  [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
done
[ -x "$prefix/bin/bsrflash" ] || fail "bin/bsrflash is not executable"
[ -x "$prefix/share/doc/bsrflash/examples/make-demo-image.sh" ] || fail "make-demo-image.sh is not executable"
"$prefix/bin/bsrflash" --version | grep -q '^bsrflash ' || fail "the installed bsrflash does not run"

# Both pages render without a warning and hold the sections a reader looks for.
for page in bsrflash bsrflash-sim bsrflash-gang; do
  text="$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>"$scratch/$page.err")"
  [ ! -s "$scratch/$page.err" ] || fail "man -l $page.1: $(cat "$scratch/$page.err")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES FILES; do
    grep -q "^$section" <<<"$text" || fail "$page(1) has no section $section"
  done
  grep -q '@BSRFLASH_VERSION@' "$prefix/share/man/man1/$page.1" && fail "$page.1 has no version"
done

# The Debian package holds the same files below /usr.
(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$scratch/cpack.log")"
deb=("$scratch"/package/*.deb)
[ -f "${deb[0]}" ] || fail "cpack made no .deb"
listing="$(dpkg-deb -c "${deb[0]}")"
for f in "${installed[@]}"; do
  grep -q " ./usr/$f\$" <<<"$listing" || fail "the package lacks /usr/$f"
done
[ "$(dpkg-deb -f "${deb[0]}" Package)" = bsrflash ] || fail "the package is not named bsrflash"
echo "installed and packaged:"
echo "$listing"
