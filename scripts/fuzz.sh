#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ and runs each for the given number of seconds, all at once. Fails when a fuzzer
# finds a crash, a hang, a leak or a sanitizer report, or stops early.
#
#   bash scripts/fuzz.sh [seconds] [target ...]      (default: 60 seconds, every target)
#
# Seeds come from examples/, tests/badinput/data/, tests/fuzz/seeds/ (the forms of the later
# editions: BIDIR, weak and OBSERVE_ONLY cells, statements out of order, CRLF), an SFDP table
# written here and the vendor
# BSDL files in ../shared/bsdl when that folder exists (read in place, never copied into the
# project). What a fuzzer learns
# stays in build-fuzz/corpus/<target> for the next run; logs are in build-fuzz/logs/, and any
# finding is written to build-fuzz/findings/<target>/.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
seconds="${1:-60}"
shift || true
all_targets=(fuzz_options fuzz_ini fuzz_fcd fuzz_normalise fuzz_bsdl fuzz_parse fuzz_setup fuzz_board fuzz_sfdp)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

bash scripts/install-deps.sh fuzz
build="$repo/build-fuzz"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBSRFLASH_FUZZ=ON -DBSRFLASH_SANITIZE=ON -DBSRFLASH_TESTS=OFF -DBSRFLASH_BENCH=OFF >/dev/null
# At most six compile jobs: the machine is shared.
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

shared_bsdl="$repo/../shared/bsdl"
[ -d "$shared_bsdl" ] || shared_bsdl=""
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{options,ini,fcd,bsdl,setup,sfdp} "$build/logs"

# BSDL and FCD files of the project itself.
shopt -s nullglob
project_bsdl=(examples/*.bsd tests/badinput/data/*.bsd tests/fuzz/seeds/*.bsd)
project_fcd=(examples/*.fcd examples/flash/*.fcd tests/badinput/data/*.fcd)
for f in "${project_bsdl[@]}"; do cp "$f" "$seeds/bsdl/$(basename "$f")"; done
for f in "${project_fcd[@]}"; do cp "$f" "$seeds/fcd/$(basename "$f")"; done

# Command lines: the arguments after the program name, separated by NUL bytes.
n=0
for line in "R" "w -v -f data.bin -s 4096 -l 256" "E -d -c board.fcd -s 0x100 -l -1" \
  "T -C x.fcd -F y.bin -S -5 -L 2147483648" "a -c" "V -debug" "X -v -v -d -l"; do
  n=$((n + 1))
  printf '%s' "$line" | tr ' ' '\0' >"$seeds/options/cmd$n"
done

# INI lookups: a capacity byte, a "section/key" line, then an FCD file.
n=0
for f in "${project_fcd[@]}"; do
  for lookup in "Flash/WriteCmd" "Chain/Device" "Cable/Driver" "flash/a0"; do
    n=$((n + 1))
    { printf '\x48%s\n' "$lookup"; cat "$f"; } >"$seeds/ini/lookup$n"
  done
done

# Setup: an FCD file, the marker line, a BSDL file. Every project pair, and the vendor files
# behind the test board's FCD file.
marker='%%BSDL%%'
n=0
for fcd in "${project_fcd[@]}"; do
  for bsd in "${project_bsdl[@]}"; do
    n=$((n + 1))
    { cat "$fcd"; printf '\n%s\n' "$marker"; cat "$bsd"; } >"$seeds/setup/pair$n"
  done
done
if [ -n "$shared_bsdl" ]; then
  for bsd in "$shared_bsdl"/*.bsd; do
    n=$((n + 1))
    { cat tests/badinput/data/board.fcd; printf '\n%s\n' "$marker"; cat "$bsd"; } >"$seeds/setup/pair$n"
  done
fi

# SFDP spaces: the header, one parameter header and the 9-DWORD basic table of a 4 MiB quad part
# of the first JESD216 revision, at 0x30.
{
  printf 'SFDP\x00\x01\x00\xff\x00\x00\x01\x09\x30\x00\x00\xff'
  for _ in $(seq 16 47); do printf '\xff'; done
  printf '\xe5\x20\xf9\xff\xff\xff\xff\x01\x44\xeb\x08\x6b\x08\x3b\x42\xbb\xfe\xff\xff\xff'
  printf '\xff\xff\x00\xff\xff\xff\x40\xeb\x0c\x20\x0f\x52\x10\xd8\x00\xff'
} >"$seeds/sfdp/first-revision"

seed_dirs() {
  case "$1" in
    fuzz_options) echo "$seeds/options" ;;
    fuzz_ini) echo "$seeds/ini" ;;
    fuzz_fcd) echo "$seeds/fcd" ;;
    fuzz_normalise | fuzz_bsdl | fuzz_parse) echo "$seeds/bsdl" $shared_bsdl ;;
    fuzz_setup | fuzz_board) echo "$seeds/setup" ;;
    fuzz_sfdp) echo "$seeds/sfdp" ;;
  esac
}
dict_of() {
  case "$1" in
    fuzz_options) echo "$repo/tests/fuzz/options.dict" ;;
    fuzz_ini | fuzz_fcd) echo "$repo/tests/fuzz/fcd.dict" ;;
    *) echo "$repo/tests/fuzz/bsdl.dict" ;;
  esac
}

echo "Fuzzing ${#targets[@]} targets for $seconds s each ..."
pids=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings" "$build/run/$t"
  # shellcheck disable=SC2046
  (cd "$build/run/$t" && exec "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -dict="$(dict_of "$t")" \
    -artifact_prefix="$findings/" "$corpus" $(seed_dirs "$t")) >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
passed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  findings=("$build/findings/$t"/*)
  cov="$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$build/logs/$t.log" | tail -1 || true)"
  runs="$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$build/logs/$t.log" | grep -Eo '[0-9]+$' || true)"
  if [ "$status" -ne 0 ] || [ ${#findings[@]} -gt 0 ]; then
    failed=1
    echo "FAIL $t (exit $status): ${cov:-no coverage line}; see $build/logs/$t.log"
    for f in "${findings[@]}"; do echo "     finding: $f"; done
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|check failed)' "$build/logs/$t.log" | head -5 || true
  else
    echo "ok   $t: ${cov:-no coverage line}, ${runs:-?} runs"
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $((${#targets[@]} - passed)) failed"
exit "$failed"
