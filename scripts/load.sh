#!/usr/bin/env bash
# Builds the server and the load tool optimised, then runs the tool against a
# server it starts itself on a free port (or against --url when given). The
# tool's flags pass through, e.g.:
#   scripts/load.sh --sessions 1,2,4,8,16,64 --calculations 40
#   scripts/load.sh --idle-sessions 1000 --session-timeout 5
#   scripts/load.sh --workers 4 --mix realistic --json load.jsonl
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMI_TESTS=OFF -DORMI_BENCH=ON
cmake --build build/bench -j "$(nproc)" --target load_tool ormi_natal_calend
target=(--server build/bench/web/ormi_natal_calend)
for arg in "$@"; do
  [[ "$arg" == --url || "$arg" == --url=* ]] && target=()
done
exec build/bench/bench/load_tool "${target[@]}" "$@"
