#!/usr/bin/env bash
# Runs the README's commands on the demo boards in a scratch folder, in the order the README
# gives them: every line of its ```sh blocks (the own-board steps, on a copy of the demo board,
# and one example per command) must succeed. The ```bash blocks build and install (they need the
# build itself, or root); of those and of the quick start, the scripts named must exist and parse.
#   readme-commands.sh <source-dir> <build-dir> <scratch-dir>
set -euo pipefail
source="$1"
build="$2"
scratch="$3"
fail() { echo "FAIL: $*"; exit 1; }
readme="$source/README.md"

rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$source/examples" "$scratch/examples"
cd "$scratch"
# The README's commands name the programs as installed; these are the built ones.
export PATH="$build:$PATH"

# The lines of the fenced blocks of one kind, with the block's first line number.
blocks() {
  awk -v kind="$1" '
    /^ *```/ { if (inside) { inside = 0; next } if ($0 ~ "```" kind "$") { inside = 1; next } }
    inside { sub(/^ +/, ""); print NR ": " $0 }' "$readme"
}

ran=0
while IFS= read -r numbered; do
  line="${numbered#*: }"
  [ -n "$line" ] || continue
  echo "README line ${numbered%%:*}: $line"
  # A line that sets PATH for the reader keeps the built programs first.
  if ! (eval "$line") >"$scratch/out.txt" 2>&1; then
    cat "$scratch/out.txt"
    fail "README line ${numbered%%:*} failed: $line"
  fi
  ran=$((ran + 1))
done < <(blocks sh)
[ "$ran" -ge 10 ] || fail "only $ran README commands found in \`\`\`sh blocks"

# The quick start and the build blocks: the scripts they name are there and parse.
scripts="$(grep -o 'bash scripts/[a-z-]*\.sh' "$readme" | sort -u | cut -d' ' -f2)"
[ -n "$scripts" ] || fail "the README names no script"
for script in $scripts; do
  [ -f "$source/$script" ] || fail "the README names $script, which does not exist"
  bash -n "$source/$script" || fail "$script does not parse"
done
grep -q '^    bash scripts/demo.sh$' "$readme" || fail "the README's quick start lost bash scripts/demo.sh"
grep -q '^    bash scripts/test.sh$' "$readme" || fail "the README's quick start lost bash scripts/test.sh"
# Every file the README links to exists.
for link in $(grep -o '](\([^)#]*\))' "$readme" | sed 's/^](\(.*\))$/\1/' | sort -u); do
  [ -e "$source/$link" ] || fail "the README links to $link, which does not exist"
done
echo "ran $ran README commands"
