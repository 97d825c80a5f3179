#!/usr/bin/env bash
# Checks the names of our types and members against .clang-tidy's scheme
# (T-prefixed types, private and protected members PascalCase_), reading
# the compile commands of a configured build.
#   bash scripts/check_naming.sh [build folder, default build/test]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
command -v run-clang-tidy >/dev/null || { echo "check_naming: run-clang-tidy not found" >&2; exit 1; }
[[ -f "$build/compile_commands.json" ]] || { echo "check_naming: no $build/compile_commands.json (configure first)" >&2; exit 1; }
folders='astro|atlas|bench|calendar|fuzz|month|platform|search|text|tools|util|web'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Only the naming check runs (the file's Checks) and the compiler's own
# warnings are off (-w): gcc's flags and -Werror do not count here.
run-clang-tidy -p "$build" -j "$(nproc)" -quiet -extra-arg=-w "$PWD/($folders)/" >"$log" 2>&1 || true
mapfile -t bad < <(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ': (warning|error): ' | sort -u)
if ((${#bad[@]})); then
  printf '%s\n' "${bad[@]}" >&2
  echo "check_naming: ${#bad[@]} names off the scheme (see .clang-tidy)" >&2
  exit 1
fi
echo "check_naming: every type and member named by the scheme"
