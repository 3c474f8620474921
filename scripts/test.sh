#!/usr/bin/env bash
# Builds bsrflash and runs its tests. With --sanitize: a separate build under AddressSanitizer
# and UndefinedBehaviorSanitizer, optimised lightly (-O1, line tables only) so that it builds and
# its end-to-end runs stay quick; GCC's maybe-uninitialized guesses inside the standard library at
# -O1 are not errors there. With --bare: a separate build that leaves out every cable library
# (libftdi1, libgpiod, libjaylink, libusb-1.0, hidapi) as on a machine without them, where those
# drivers refuse with their message and the tests that need a library skip. It builds everything
# but runs only the tests of the folders whose code depends on which libraries are there (the
# cables, the drivers the programs list, the install); the rest is the same code as the main
# build's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
purpose=test
flags=(-DBSRFLASH_TESTS=ON)
only=()
# Two tests a CPU: most of them spend their time waiting for a child process or a socket. Under
# the sanitizers the programs themselves are slow, and a loaded machine starves the OpenOCD plays
# (its client gives up when the socket fills): one test a CPU there.
tests_per_cpu=2
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  purpose=sanitize
  flags=(-DBSRFLASH_TESTS=ON -DBSRFLASH_SANITIZE=ON -DBSRFLASH_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1 -Wno-maybe-uninitialized")
  tests_per_cpu=1
elif [ "${1:-}" = "--bare" ]; then
  build=build-bare
  flags=(-DBSRFLASH_TESTS=ON -DBSRFLASH_BENCH=OFF -DBSRFLASH_WITHOUT_LIBFTDI=ON -DBSRFLASH_WITHOUT_LIBGPIOD=ON
    -DBSRFLASH_WITHOUT_LIBJAYLINK=ON -DBSRFLASH_WITHOUT_LIBUSB=ON -DBSRFLASH_WITHOUT_HIDAPI=ON)
  only=(-L '^(app|cable|dap|docs|ftdi|gpio|install|jlink|usability)$')
fi
bash scripts/install-deps.sh "$purpose"
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(( $(nproc) * tests_per_cpu ))" "${only[@]}"
