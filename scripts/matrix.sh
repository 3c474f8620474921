#!/usr/bin/env bash
# Runs the whole device matrix (tests/matrix): every usable device of ../shared/bsdl and
# examples/ with an x8 and an x16 flash, in the poll and program modes through the simulated
# cables as docs/design.md says. Builds what it needs in build/ first (as scripts/test.sh does),
# then runs the cases in parallel shards.
#   bash scripts/matrix.sh [--jobs N] [--filter GTEST_FILTER]
# The normal test run holds a few of these cases; this runs all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BSRFLASH_MATRIX_BUILD:-build}
jobs=$(( $(nproc) * 4 ))  # the remote cases spend much of their time waiting
filter='*'
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    *) echo "usage: $0 [--jobs N] [--filter GTEST_FILTER]" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash scripts/install-deps.sh test
  cmake -S . -B "$build" -DBSRFLASH_TESTS=ON
fi
cmake --build "$build" -j "$(nproc)" --target bsrflash bsrflash-sim test_matrix
logs="$build/matrix-logs"
rm -rf "$logs"
mkdir -p "$logs"
start=$(date +%s)
pids=()
for ((shard = 0; shard < jobs; ++shard)); do
  BSRFLASH_FULL_MATRIX=1 GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard \
    "$build/tests/test_matrix" --gtest_filter="$filter" --gtest_brief=1 > "$logs/shard-$shard.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
ran=$(cat "$logs"/shard-*.log | awk '/^\[==========\] [0-9]+ tests? from .* ran/ { n += $2 } END { print n + 0 }')
passed=$(cat "$logs"/shard-*.log | awk '/^\[  PASSED  \] [0-9]+ test/ { n += $4 } END { print n + 0 }')
skipped=$(cat "$logs"/shard-*.log | awk '/^\[  SKIPPED \] [0-9]+ test/ { n += $4 } END { print n + 0 }')
failed=$(cat "$logs"/shard-*.log | sed -n 's/^\[  FAILED  \] \([^ ,]*\).* ([0-9]* ms)$/\1/p' | sort)
echo "Device matrix: $ran cases in $(( $(date +%s) - start )) s on $jobs shards: $passed passed, $skipped skipped; logs in $logs"
if [ -n "$failed" ]; then
  echo "Failed:"
  echo "$failed"
  status=1
fi
exit $status
