#!/usr/bin/env bash
# Reruns every generator whose output is committed and fails when the output
# differs from the files in the tree: a generated header edited by hand, or
# a table changed without rerunning its generator. The tree is left as it
# was either way (the files are restored from a copy).
#
#   tools/ephemeris/convert_series.py   data/ephemeris/*.txt -> astro/series_*.h
#   tools/ayanamsa/make_ayanamsa_table.py  util/ayanamsa.tsv -> util/ayanamsa_table.h
#   tools/atlas/make_fold_table.js      any-ascii's transliteration -> atlas/fold_table.h
#
# data/ephemeris/chebyshev.bin (tools/ephemeris/fit_chebyshev.cpp, minutes
# of CPU) is rerun by scripts/test.sh after the build; here its JPL input is
# checked against the sha256 of the table the fit was made from.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${ORMI_VERIFY_BUILD:-build/verify-generated}
mkdir -p "$work"
work=$(cd "$work" && pwd)

outputs=(astro/series_*.h util/ayanamsa_table.h atlas/fold_table.h)
untracked_before=$(git status --porcelain --untracked-files=all -- astro util atlas | grep '^??' || true)
saved=$(mktemp -d)
restore() {
  for f in "${outputs[@]}"; do cp -p "$saved/$f" "$f"; done
  rm -rf "$saved"
}
for f in "${outputs[@]}"; do
  mkdir -p "$saved/$(dirname "$f")"
  cp -p "$f" "$saved/$f"
done
trap restore EXIT

python3 tools/ephemeris/convert_series.py >/dev/null
python3 tools/ayanamsa/make_ayanamsa_table.py >/dev/null
# The fold table needs only any-ascii, at the version the atlas builder
# pins; installed once into the work folder rather than the builder's
# whole dependency set.
any_ascii=$(node -p 'require("./tools/atlas/package.json").dependencies["any-ascii"]')
if [[ ! -f "$work/node_modules/any-ascii/package.json" ]] ||
  [[ $(node -p "require('$work/node_modules/any-ascii/package.json').version") != "$any_ascii" ]]; then
  npm install --prefix "$work" --no-save --no-package-lock --no-audit --no-fund \
    "any-ascii@$any_ascii" >/dev/null
fi
NODE_PATH="$work/node_modules" node tools/atlas/make_fold_table.js >/dev/null

status=0
de405=${ORMI_DE405_DIR:-/usr/share/casacore/data/ephemerides/DE405}
if ! (cd "$de405" && sha256sum --quiet -c -) <"data/ephemeris/jpl_sources.sha256"; then
  echo "verify_generated: DE405 in $de405 is not the table chebyshev.bin was fitted to" >&2
  status=1
fi
for f in "${outputs[@]}"; do
  if ! git diff --no-index --exit-code --stat -- "$saved/$f" "$f" >/dev/null; then
    echo "verify_generated: $f differs from what its generator writes:" >&2
    git --no-pager diff --no-index -- "$saved/$f" "$f" | head -40 >&2 || true
    status=1
  fi
done
untracked_after=$(git status --porcelain --untracked-files=all -- astro util atlas | grep '^??' || true)
if [[ "$untracked_after" != "$untracked_before" ]]; then
  echo "verify_generated: a generator wrote files the tree does not have:" >&2
  diff <(echo "$untracked_before") <(echo "$untracked_after") >&2 || true
  status=1
fi
((status == 0)) && echo "verify_generated: every generated file is what its generator writes"
exit $status
