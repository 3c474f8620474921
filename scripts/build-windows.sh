#!/usr/bin/env bash
# Cross-builds bsrflash for 64-bit Windows with MinGW-w64, runs the Windows test suite under Wine
# (headless, in a throwaway Wine prefix) and packs the programs with the README, docs/ and the examples
# into build-win/bsrflash-<version>-win64.zip. --no-tests builds and packs only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-win
run_tests=1
[ "${1:-}" = "--no-tests" ] && run_tests=0

packages=(cmake make g++-mingw-w64-x86-64-posix googletest unzip)
[ $run_tests -eq 1 ] && packages+=(wine wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# Wine: no display, no debug chatter, no Mono or Gecko installer, a prefix of its own that goes
# when the script ends.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
if [ $run_tests -eq 1 ]; then
  WINEPREFIX=$(mktemp -d /tmp/bsrflash-wine.XXXXXX)
  export WINEPREFIX
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
  # One wine server for the whole run: left to itself it stops a few seconds after the last
  # program ends, and a test program starting just then loses its connection to it.
  wineserver -p
  wineboot --init >/dev/null 2>&1 || true
  # The null graphics driver: nothing asks for a display.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
fi

# GoogleTest from Debian's sources, built with the cross compiler once.
gtest=$build/googletest
if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$gtest/install" >/dev/null
  cmake --build "$gtest/build" -j "$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi

tests=ON
[ $run_tests -eq 1 ] || tests=OFF
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBSRFLASH_BENCH=OFF -DBSRFLASH_TESTS=$tests -DGTest_DIR="$gtest/install/lib/cmake/GTest"
cmake --build "$build" -j "$jobs"
if [ $run_tests -eq 1 ]; then
  # Wine now and then fails to start a test program at all (no output, status 127, a client
  # error): such a test gets one more run. The same tests run without a second chance on Linux.
  ctest --test-dir "$build" --output-on-failure -j 2 --repeat until-pass:2
fi

# The zip, made by CPack from the install rules: the programs, the README with docs/ and the
# examples in one folder. Its listing is checked.
version=$(sed -n 's/^project(bsrflash VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zipfile=$build/bsrflash-$version-win64.zip
rm -rf "$build/package" "$zipfile"
(cd "$build" && cpack -G ZIP -B "$build/package" >"$build/cpack.log" 2>&1) ||
  { cat "$build/cpack.log"; echo "cpack failed"; exit 1; }
mv "$build/package/bsrflash-$version-win64.zip" "$zipfile"
listing=$(unzip -Z1 "$zipfile")
top=bsrflash-$version-win64
for f in bsrflash.exe bsrflash-sim.exe bsrflash-gang.exe README.md docs/cables.md docs/windows.md examples/demo.fcd \
    examples/demo.bsd examples/make-demo-image.sh \
    examples/flash/amd-x16-bottom.fcd; do
  grep -qx "$top/$f" <<<"$listing" || { echo "the zip lacks $top/$f"; exit 1; }
done
if [ $run_tests -eq 1 ]; then
  # The zip's programs as unpacked: bsrflash-sim.exe starts, and the demo board runs from another
  # folder (its FCD file finds the BSDL file beside it).
  unpacked=$build/unpacked
  rm -rf "$unpacked"
  mkdir -p "$unpacked/elsewhere"
  unzip -q "$zipfile" -d "$unpacked"
  (cd "$unpacked/elsewhere" && wine "../$top/bsrflash-sim.exe" --help >sim.txt 2>&1) ||
    { cat "$unpacked/elsewhere/sim.txt"; echo "the zip's bsrflash-sim.exe does not run"; exit 1; }
  grep -q '^Usage: bsrflash-sim' "$unpacked/elsewhere/sim.txt" || { echo "the zip's bsrflash-sim.exe printed no usage"; exit 1; }
  (cd "$unpacked/elsewhere" && wine "../$top/bsrflash.exe" T -c "../$top/examples/demo.fcd" >t.txt 2>&1) ||
    { cat "$unpacked/elsewhere/t.txt"; echo "the zip's demo board does not run from another folder"; exit 1; }
  grep -q 'SUCCESS' "$unpacked/elsewhere/t.txt" || { echo "the zip's demo board test did not succeed"; exit 1; }
  rm -rf "$unpacked"
fi
echo "Windows package: $zipfile"
