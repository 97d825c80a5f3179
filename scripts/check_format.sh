#!/usr/bin/env bash
# Checks that the C++ files we write are as clang-format (the repository's
# .clang-format) writes them; lists the files that are not and exits 1.
# Generated tables are left out by name: their generators write them.
#   bash scripts/check_format.sh          check
#   bash scripts/check_format.sh --fix    reformat those files in place
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check_format: clang-format not found" >&2; exit 1; }
generated=(
  'astro/series_*.h'      # tools/ephemeris/convert_series.py
  'util/ayanamsa_table.h' # tools/ayanamsa/make_ayanamsa_table.py
  'atlas/fold_table.h'    # tools/atlas/make_fold_table.js
)
excludes=()
for g in "${generated[@]}"; do excludes+=(":(exclude,glob)$g"); done
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp' "${excludes[@]}")
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format per batch of files; its messages name each file that
# differs ("file:line:col: error: code should be clang-formatted").
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((${#bad[@]})); then
  printf 'check_format: not as clang-format writes it: %s\n' "${bad[@]}" >&2
  echo "check_format: ${#bad[@]} of ${#files[@]} files; bash scripts/check_format.sh --fix reformats them" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files as clang-format writes them"
