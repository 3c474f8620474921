#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for one purpose:
#
#   bash scripts/install-deps.sh [demo|test|sanitize|fuzz|bench|all ...]     (default: test)
#
#   demo      the build tools (CMake, a C++ compiler, make, pkg-config; libftdi1, libjaylink,
#             libusb-1.0 and hidapi for the USB cables, libgpiod for the GPIO cable)
#   test      the build tools, GoogleTest, OpenOCD (its interop test) and man (the man-page check)
#   sanitize  as test (the sanitizer runtimes come with g++)
#   fuzz      the build tools, clang and its sanitizer and libFuzzer runtimes
#   bench     the build tools
#   all       every one of these
#
# Only packages that are missing are installed. When another package manager holds the lock,
# the script waits for it, for at most BSRFLASH_APT_WAIT seconds (default 600).
set -euo pipefail

build=(cmake g++ make pkg-config libftdi1-dev libgpiod-dev libjaylink-dev libusb-1.0-0-dev libhidapi-dev)
purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(test)
packages=()
for purpose in "${purposes[@]}"; do
  case "$purpose" in
    demo | bench) packages+=("${build[@]}") ;;
    test | sanitize) packages+=("${build[@]}" libgtest-dev libgmock-dev openocd man-db) ;;
    fuzz) packages+=("${build[@]}" clang libclang-rt-dev) ;;
    all) packages+=("${build[@]}" libgtest-dev libgmock-dev openocd man-db clang libclang-rt-dev) ;;
    *)
      echo "install-deps.sh: unknown purpose '$purpose' (demo, test, sanitize, fuzz, bench, all)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
wait_limit="${BSRFLASH_APT_WAIT:-600}"
deadline=$((SECONDS + wait_limit))

# Runs apt-get; while its failure is a lock another process holds, waits and tries again until
# the deadline. apt itself waits for the dpkg lock too (DPkg::Lock::Timeout).
apt_get() {
  local log status
  log="$(mktemp)"
  while true; do
    status=0
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=60 "$@" 2>&1 | tee "$log" ||
      status=$?
    [ "$status" -eq 0 ] && break
    if grep -qiE 'could not get lock|unable to lock|is another process using it' "$log" &&
      [ $SECONDS -lt $deadline ]; then
      echo "install-deps.sh: the package lock is held by another process; waiting ..." >&2
      sleep 10
      continue
    fi
    rm -f "$log"
    echo "install-deps.sh: apt-get $* failed" >&2
    return 1
  done
  rm -f "$log"
}

apt_get update
apt_get install -y "${missing[@]}"
