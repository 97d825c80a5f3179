#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
build=${ORMI_TEST_BUILD:-build/test}
# The atlas builder's own format tests need node alone, no npm packages.
if command -v node >/dev/null; then
  (cd tools/atlas && node --test)
else
  echo "node not found: skipping the atlas builder's tests"
fi
# Generated files are what their generators write (before the build, which
# compiles them).
bash scripts/verify_generated.sh
# The C++ files we write are as clang-format writes them.
bash scripts/check_format.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMI_SANITIZE=ON -DORMI_TESTS=ON \
  -DORMI_WERROR=ON
# Each folder includes only the folders its CMake target depends on.
python3 scripts/check_layers.py "$build/ormi_layers.tsv"
# Our types and members are named by one scheme (.clang-tidy).
bash scripts/check_naming.sh "$build"
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The built-in Chebyshev fits are what their generator writes from DE405 and
# the series, byte for byte (a minute or two on six threads, so here, where
# the build has the generator, rather than in verify_generated.sh).
fits=$(mktemp)
"$build/astro/ormi_fit_ephemeris" "$fits" /usr/share/casacore/data/ephemerides/DE405 >/dev/null
if ! cmp -s "$fits" data/ephemeris/chebyshev.bin; then
  echo "data/ephemeris/chebyshev.bin differs from what ormi_fit_ephemeris writes" >&2
  rm -f "$fits"
  exit 1
fi
rm -f "$fits"
# The tests that run threads (sessions, requests, calculations and caches in
# parallel; CTest label "threads", set with THREAD_TESTS in each folder's
# CMakeLists.txt) once more under ThreadSanitizer, in a build of their own.
tsan=${ORMI_TSAN_BUILD:-build/tsan}
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMI_TSAN=ON -DORMI_TESTS=ON
cmake --build "$tsan" -j "$(nproc)" --target ormi_thread_tests
# Each labelled executable runs whole, as a visitor's server does: its
# first test then starts the HTTP library's threads cold only once. The
# idle-clients test measures the server against a one-second bound, which
# ThreadSanitizer's slow thread start-up alone can exceed; it runs in the
# main build above.
mapfile -t thread_tests < <(ctest --test-dir "$tsan" -L threads --show-only=json-v1 |
  python3 -c 'import json, sys
print("\n".join(sorted({t["command"][0] for t in json.load(sys.stdin)["tests"]})))')
((${#thread_tests[@]})) || { echo "no tests carry the label threads" >&2; exit 1; }
for t in "${thread_tests[@]}"; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$t" --gtest_brief=1 \
    --gtest_filter=-*IdleAndSlowClients*:*ManySlowClients*
done
# The Debian package: built from a release build, linted, installed into a
# scratch root and run from the installed files.
bash scripts/package_test.sh
# Every fuzz target for a few seconds from its seeds, built with clang in
# build/fuzz (scripts/fuzz.sh runs them as long as asked).
ORMI_FUZZ_RUNS=500000 bash scripts/fuzz.sh 3
# The web page in headless Chromium. The browser and node talk to the server
# on the loopback address only, so no proxy setting applies to them.
binary="$(cd "$build" && pwd)/web/ormi_natal_calend"
(
  cd web/browser_test
  npm ci --no-audit --no-fund
  env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
    ORMI_BINARY="$binary" node --test --test-concurrency=1
)
# A short hostile soak: sessions typing hostile texts and walking the atlas
# lists against the sanitizer-built server; any answer but the page, an
# alert or a whole picture fails (bench/README.md has the long one).
"$build/bench/load_tool" --server "$binary" --mix hostile --sessions 8 --seconds 15 \
  --calculations 100000 --warmup 0 --json /dev/null
