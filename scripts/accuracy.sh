#!/usr/bin/env bash
# Builds the accuracy and oracle tests and prints the figures they measure
# (docs/accuracy.md explains them): positions against Swiss Ephemeris, house
# cusps, the month's events against root finding, Moon phase changes, the
# atlas against the tz database, Delta T by both rules against the reference's,
# and the stations' bounds.
# Exits non-zero when a test fails. ORMI_ACCURACY_BUILD names the build
# folder (default build/accuracy); ORMI_ATLAS_TZ_PAIRS asks the atlas test for
# more random pairs than its 5,000.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
build=${ORMI_ACCURACY_BUILD:-build/accuracy}
tests=(
  astro/astro_ephemeris_accuracy_test
  astro/astro_precise_accuracy_test
  astro/astro_houses_test
  month/month_month_events_oracle_test
  month/month_stations_oracle_test
  util/util_delta_t_test
  calendar/calendar_month_phases_oracle_test
  atlas/atlas_atlas_tz_test
)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMI_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target ormi_natal_calend "${tests[@]##*/}"

status=0
for t in "${tests[@]}"; do
  echo "== ${t##*/}"
  # The test's own figure lines, without the test runner's progress lines.
  if ! "$build/$t" --gtest_brief=1 >"$build/${t##*/}.out" 2>&1; then
    status=1
    echo "FAILED (whole output in $build/${t##*/}.out)"
  fi
  grep -v -e '^\[' -e '^Running main()' "$build/${t##*/}.out" || true
done

# The program's Delta T (ephemeris minus universal time) on 1 January of a
# few years by each rule, from the chart command's two moments (centuries).
echo "== Delta T used by the program, seconds: observed rule, classic rule"
for year in 1800 1850 1900 1950 1980 1981 2000 2010 2020 2025 2030 2050; do
  for rule in observed classic; do
    "$build/web/ormi_natal_calend" chart --ut "$year-01-01T00:00:00Z" --delta-t "$rule" \
      --latitude-deg 0 --longitude-deg 0 |
      awk '/"moment":/ { m = $2 } /"ephemeris_moment":/ { e = $2 }
        END { printf " %7.1f", (e - m) * 36525 * 86400 }'
  done | sed "s/^/$year/"
  echo
done
exit "$status"
