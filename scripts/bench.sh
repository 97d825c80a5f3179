#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them (pass Google Benchmark flags through).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMI_TESTS=OFF -DORMI_BENCH=ON
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bench/*_bench; do "$b" "$@"; done
