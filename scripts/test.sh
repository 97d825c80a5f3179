#!/usr/bin/env bash
# Installs what is missing, then runs every check and test: the source checks,
# the AddressSanitizer/UBSan build and its tests (with the benchmarks
# compiled, so they keep building), the thread tests under ThreadSanitizer,
# the fuzz targets (clang), the Debian package, the page in a browser and a
# short hostile soak.
#
# The four builds are independent, so they run side by side, each with a
# share of the cores, and each build's tests start as soon as that build is
# done; the browser tests and the soak use the sanitizer build's binaries
# while its unit tests run (nothing rebuilds them meanwhile). With ccache
# installed (scripts/deps.sh test installs it) every compiler call goes
# through it, so a second run recompiles only what changed.
#
# Each step's output goes to build/logs/<step>.log (ORMI_TEST_LOGS); a
# failing step's log is printed whole at the end, then every step's result
# and time. Any failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

export build=${ORMI_TEST_BUILD:-build/test}
export tsan=${ORMI_TSAN_BUILD:-build/tsan}
logs=${ORMI_TEST_LOGS:-build/logs}
jobs=${ORMI_JOBS:-$(nproc)}
# The sanitizer build is the largest and the browser tests wait for it:
# three quarters of the cores; the other three builds a quarter each. They
# end first, and the sanitizer build then has the machine nearly alone.
export asan_jobs=$(((3 * jobs + 3) / 4)) other_jobs=$(((jobs + 3) / 4)) jobs
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi
rm -rf "$logs"
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)
run_start=$EPOCHREALTIME

# The steps' own commands, each run by `step` in a bash of its own with
# errexit on.
atlas_tool_tests() {
  # The atlas builder's own format tests need node alone, no npm packages.
  if command -v node >/dev/null; then
    cd tools/atlas && node --test
  else
    echo "node not found: skipping the atlas builder's tests"
  fi
}
asan_configure() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMI_SANITIZE=ON \
    -DORMI_TESTS=ON -DORMI_BENCH=ON -DORMI_WERROR=ON
  # The generated headers the sources include, for the naming check,
  # which reads the sources while the build runs.
  cmake --build "$build" --target ormi_generated_headers
}
asan_tests() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}
# The tests that run threads (sessions, requests, calculations and caches in
# parallel; CTest label "threads", set with THREAD_TESTS in each folder's
# CMakeLists.txt) once more under ThreadSanitizer, in a build of their own.
tsan_build() {
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMI_TSAN=ON -DORMI_TESTS=ON
  cmake --build "$tsan" -j "$other_jobs" --target ormi_thread_tests
}
tsan_tests() {
  # Each labelled executable runs whole, as a visitor's server does: its
  # first test then starts the HTTP library's threads cold only once. The
  # idle-clients test measures the server against a one-second bound, which
  # ThreadSanitizer's slow thread start-up alone can exceed; it runs in the
  # sanitizer build's tests.
  local thread_tests
  mapfile -t thread_tests < <(ctest --test-dir "$tsan" -L threads --show-only=json-v1 |
    python3 -c 'import json, sys
print("\n".join(sorted({t["command"][0] for t in json.load(sys.stdin)["tests"]})))')
  ((${#thread_tests[@]})) || { echo "no tests carry the label threads" >&2; exit 1; }
  for t in "${thread_tests[@]}"; do
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$t" --gtest_brief=1 \
      --gtest_filter=-*IdleAndSlowClients*:*ManySlowClients*
  done
}
# The web page in headless Chromium. The browser and node talk to the server
# on the loopback address only, so no proxy setting applies to them.
browser_tests() {
  local binary
  binary="$(cd "$build" && pwd)/web/ormi_natal_calend"
  cd web/browser_test
  npm ci --no-audit --no-fund
  env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
    ORMI_BINARY="$binary" node --test --test-concurrency=1
}
# A short hostile soak: sessions typing hostile texts and walking the atlas
# lists against the sanitizer-built server; any answer but the page, an
# alert or a whole picture fails (bench/README.md has the long one).
soak() {
  "$build/bench/load_tool" --server "$build/web/ormi_natal_calend" --mix hostile --sessions 8 \
    --seconds 15 --calculations 100000 --warmup 0 --json /dev/null
}
# The built-in Chebyshev fits are what their generator writes from DE405 and
# the series, byte for byte (a minute or two on six threads, so here, where
# the build has the generator, rather than in verify_generated.sh).
fits_check() {
  local fits
  fits=$(mktemp)
  "$build/astro/ormi_fit_ephemeris" "$fits" /usr/share/casacore/data/ephemerides/DE405
  if ! cmp -s "$fits" data/ephemeris/chebyshev.bin; then
    echo "data/ephemeris/chebyshev.bin differs from what ormi_fit_ephemeris writes" >&2
    rm -f "$fits"
    exit 1
  fi
  rm -f "$fits"
}
export -f atlas_tool_tests asan_configure asan_tests tsan_build tsan_tests browser_tests soak \
  fits_check

# step NAME COMMAND...: runs the command with its output in NAME.log and
# records its result and seconds in NAME.status; fails when the command does.
step() {
  local name=$1 start=$EPOCHREALTIME status=ok
  shift
  echo "start  $name"
  bash -euo pipefail -c '"$@"' "$name" "$@" >"$logs/$name.log" 2>&1 </dev/null || status=FAILED
  local seconds
  seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
  echo "$status $seconds" >"$logs/$name.status"
  printf '%-6s %s (%s s)\n' "$status" "$name" "$seconds"
  [[ $status == ok ]]
}

# The generators' check comes first, alone: it rewrites the generated
# headers in place (and restores them), which no build may see.
steps=(generated)
step generated bash scripts/verify_generated.sh || true

# Four build lanes side by side, and the source checks; a lane's steps run
# in order and a lane stops at its first failure (its later steps are then
# reported as not run).
steps+=(asan-configure layers naming asan-build asan-tests browser soak fits)
lane_asan() {
  step asan-configure asan_configure || return 0
  # Each folder includes only the folders its CMake target depends on.
  step layers python3 scripts/check_layers.py "$build/ormi_layers.tsv" || true
  # Our types and members are named by one scheme (.clang-tidy).
  step naming bash scripts/check_naming.sh "$build" &
  local naming=$!
  if step asan-build cmake --build "$build" -j "$asan_jobs"; then
    step browser browser_tests &
    local browser=$!
    step soak soak &
    local soak=$!
    step fits fits_check &
    local fits=$!
    step asan-tests asan_tests || true
    wait "$browser" || true
    wait "$soak" || true
    wait "$fits" || true
  fi
  wait "$naming" || true
}
steps+=(tsan-build tsan-tests)
lane_tsan() { step tsan-build tsan_build && step tsan-tests tsan_tests || true; }
# Every fuzz target for a few seconds from its seeds, built with clang in
# build/fuzz (scripts/fuzz.sh runs them as long as asked).
steps+=(fuzz)
lane_fuzz() { step fuzz env ORMI_JOBS="$other_jobs" ORMI_FUZZ_RUNS=500000 bash scripts/fuzz.sh 3 || true; }
# The Debian package: built from a release build, linted, installed into a
# scratch root and run from the installed files.
steps+=(package)
lane_package() { step package env ORMI_JOBS="$other_jobs" bash scripts/package_test.sh || true; }

# The checks that only read the sources, beside the builds.
steps+=(atlas-tool-tests format)
lane_sources() {
  step atlas-tool-tests atlas_tool_tests || true
  step format bash scripts/check_format.sh || true
}

lanes=()
for lane in lane_asan lane_tsan lane_fuzz lane_package lane_sources; do
  "$lane" &
  lanes+=($!)
done
for pid in "${lanes[@]}"; do wait "$pid" || true; done

# The logs of the failed steps, then every step's result and time.
failed=0
for name in "${steps[@]}"; do
  if [[ -f "$logs/$name.status" && $(cut -d' ' -f1 "$logs/$name.status") != ok ]]; then
    printf '\n===== %s failed: %s =====\n' "$name" "$logs/$name.log"
    cat "$logs/$name.log"
  fi
done
echo
printf '%-18s %-8s %8s\n' step result seconds
for name in "${steps[@]}"; do
  if [[ -f "$logs/$name.status" ]]; then
    read -r status seconds <"$logs/$name.status"
  else
    status="not run" seconds=-
  fi
  [[ $status == ok ]] || failed=1
  printf '%-18s %-8s %8s\n' "$name" "$status" "$seconds"
done
total=$(awk -v a="$run_start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
printf '%-18s %-8s %8s\n' total "$( ((failed)) && echo FAILED || echo ok)" "$total"
exit "$failed"
