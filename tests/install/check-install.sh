#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there, renders the (gzipped) man pages,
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
pages=(man1/bsrflash.1 man1/bsrflash-sim.1 man1/bsrflash-gang.1 man5/bsrflash.fcd.5)
docs=(README.md docs/design.md docs/cables.md docs/benchmarks.md docs/windows.md docs/fuzzing.md)
installed=(bin/bsrflash bin/bsrflash-sim bin/bsrflash-gang "${pages[@]/#/share/man/}"
  "${docs[@]/#/share/doc/bsrflash/}" share/doc/bsrflash/examples/demo.fcd
  share/doc/bsrflash/examples/demo.bsd share/doc/bsrflash/examples/make-demo-image.sh
  share/doc/bsrflash/examples/demo-chain.fcd share/doc/bsrflash/examples/bga2001.fcd
  share/doc/bsrflash/examples/bga2001.bsd share/doc/bsrflash/examples/flash/amd-x16-bottom.fcd
  lib/udev/rules.d/60-bsrflash-ftdi.rules)
# The man pages are installed gzipped (-9n, as Debian's policy asks).
for i in "${!installed[@]}"; do
  case "${installed[$i]}" in share/man/*) installed[$i]="${installed[$i]}.gz" ;; esac
done
for f in "${installed[@]}"; do
  [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
done
[ -x "$prefix/bin/bsrflash" ] || fail "bin/bsrflash is not executable"
[ -x "$prefix/share/doc/bsrflash/examples/make-demo-image.sh" ] || fail "make-demo-image.sh is not executable"
"$prefix/bin/bsrflash" --version | grep -q '^bsrflash ' || fail "the installed bsrflash does not run"

# Every page renders without a warning and holds the sections a reader looks for; man -l reads
# the gzipped file.
for page in "${pages[@]}"; do
  file="$prefix/share/man/$page.gz"
  name="$(basename "$page")"
  gzip -t "$file" || fail "$page.gz is no gzip file"
  text="$(MANWIDTH=80 man -l "$file" 2>"$scratch/$name.err")"
  [ ! -s "$scratch/$name.err" ] || fail "man -l $page.gz: $(cat "$scratch/$name.err")"
  case "$name" in
    *.5) sections=(NAME SYNOPSIS DESCRIPTION EXAMPLES FILES "SEE ALSO" '\[Chain\]' '\[Flash\]' '\[Cable\]'
           '\[Simulator\]' '\[Serial\]') ;;
    *) sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES FILES) ;;
  esac
  for section in "${sections[@]}"; do
    grep -q "^$section" <<<"$text" || fail "$name has no section $section"
  done
  zgrep -q '@BSRFLASH_VERSION@' "$file" && fail "$name has no version"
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
! grep -Eq ' ./usr/share/man/man[0-9]/[^ ]*\.[0-9]$' <<<"$listing" || fail "the package holds a man page that is not gzipped"
[ "$(dpkg-deb -f "${deb[0]}" Package)" = bsrflash ] || fail "the package is not named bsrflash"
echo "installed and packaged:"
echo "$listing"
