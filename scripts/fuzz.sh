#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build/fuzz) and runs each
# for the given seconds (default 60), starting from its committed seeds in
# fuzz/corpus/<name>/. New inputs go to build/fuzz/corpus/<name>/, findings
# to build/fuzz/findings/, each target's output to build/fuzz/logs/.
#
#   scripts/fuzz.sh [seconds] [target...]    e.g. scripts/fuzz.sh 600 month
#
# ORMI_FUZZ_RUNS bounds the inputs per target as well and starts each from
# its seeds alone, so the test script's short runs stay short however much
# earlier runs found. ORMI_JOBS: the build's parallel jobs (default: every
# core). Exits non-zero when any target finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${ORMI_FUZZ_BUILD:-build/fuzz}
jobs=${ORMI_JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: scripts/deps.sh test installs it" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORMI_FUZZ=ON -DORMI_TESTS=OFF -DORMI_BENCH=OFF >/dev/null
cmake --build "$build" --target ormi_fuzzers -j "$jobs"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
printf '%-14s %10s %12s  %s\n' target exec/s inputs result
for name in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$name"
  [[ -x "$binary" ]] || { echo "no fuzz target $name" >&2; exit 1; }
  corpus="$build/corpus/$name"
  log="$build/logs/$name.log"
  args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
        -artifact_prefix="$build/findings/$name-")
  if [[ -n "${ORMI_FUZZ_RUNS:-}" ]]; then
    # A fixed seed: the short runs of the test command try the same inputs
    # every time, so a finding there is one that this tree always has.
    args+=(-runs="$ORMI_FUZZ_RUNS" -seed=1)
    corpus="$build/short-corpus/$name"
    rm -rf "$corpus"
  fi
  mkdir -p "$corpus"
  result=ok
  "$binary" "${args[@]}" "$corpus" "fuzz/corpus/$name" >"$log" 2>&1 || result=FAILED
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  printf '%-14s %10s %12s  %s\n' "$name" "${speed:--}" "${runs:--}" "$result"
  if [[ $result != ok ]]; then
    failed+=("$name")
    tail -n 40 "$log" >&2
  fi
done
if ((${#failed[@]})); then
  echo "fuzz targets with findings: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
