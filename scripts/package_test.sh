#!/usr/bin/env bash
# Builds the Debian package from a release build (cpack -G DEB), lints it,
# installs it with dpkg into a scratch root, runs the installed program from
# the installed files (--version, the atlas, a month's events and a picture)
# and removes the package again; nothing outside the scratch root changes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORMI_PACKAGE_BUILD:-build/package}
jobs=${ORMI_JOBS:-$(nproc)}

# Debian's hardening flags, as a package build of its own would use them.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
# ORMI_SOURCE_DATA=OFF: the packaged program must find its data where it is
# installed, never in this checkout.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMI_TESTS=OFF -DORMI_BENCH=OFF \
  -DORMI_SOURCE_DATA=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j "$jobs" --target ormi_natal_calend
rm -f "$build"/ormi-natal-calend_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CPACK_PACKAGE_VERSION:.*=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || version=$(sed -n 's/^CMAKE_PROJECT_VERSION:.*=//p' "$build/CMakeCache.txt")
deb="$build/ormi-natal-calend_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { echo "package_test: $deb was not made" >&2; exit 1; }

fail() { echo "package_test: $*" >&2; exit 1; }

# Lint: no errors (warnings are listed).
lintian --tag-display-limit 0 "$deb" | tee "$build/lintian.txt"
! grep -q '^E:' "$build/lintian.txt" || fail "lintian reports errors"

# What the package holds and declares.
dpkg-deb --contents "$deb" >"$build/contents.txt"
for path in ./usr/bin/ormi_natal_calend ./usr/share/ormi-natal-calend/atlas/towns.nd \
  ./usr/share/ormi-natal-calend/atlas/towns.ndx ./usr/share/ormi-natal-calend/fonts/glyph-map.tsv \
  ./etc/ormi-natal-calend/settings.toml ./lib/systemd/system/ormi-natal-calend.service \
  ./lib/systemd/system/ormi-natal-calend@.service \
  ./lib/systemd/system/ormi-natal-calend-cleanup.service \
  ./lib/systemd/system/ormi-natal-calend-cleanup.timer \
  ./lib/systemd/system/ormi-natal-calend-health@.service \
  ./usr/lib/ormi-natal-calend/ormi-natal-calend-health-check \
  ./usr/lib/sysusers.d/ormi-natal-calend.conf \
  ./usr/share/doc/ormi-natal-calend/ormi-natal-calend.conf.template \
  ./usr/share/man/man1/ormi_natal_calend.1.gz; do
  grep -q " $path\$" "$build/contents.txt" || fail "the package lacks $path"
done
depends=$(dpkg-deb --field "$deb" Depends)
for p in libc6 libfreetype6 libfontconfig1 fonts-liberation2 fonts-dejavu-core fonts-symbola; do
  [[ "$depends" == *"$p"* ]] || fail "Depends lacks $p: $depends"
done

# Install into a scratch root: its own dpkg database; the maintainer
# scripts run outside a chroot with DPKG_ROOT naming the root (the user is
# made in the root's own passwd). The dependencies are this machine's.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc" "$root/tmp"
touch "$root/var/lib/dpkg/status" "$root/etc/passwd" "$root/etc/group" "$root/etc/shadow" \
  "$root/etc/gshadow"
dpkg_root=(dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null)
# dpkg names every dependency the scratch database lacks: kept in a log.
"${dpkg_root[@]}" --install "$deb" >"$build/dpkg-install.log" 2>&1 ||
  { cat "$build/dpkg-install.log"; fail "dpkg --install failed"; }
[[ "$(dpkg-query --root="$root" -W -f='${Status}' ormi-natal-calend)" == "install ok installed" ]] ||
  fail "not installed in the scratch root"
conffiles=$(dpkg-query --root="$root" -W -f='${Conffiles}' ormi-natal-calend)
grep -q '/etc/ormi-natal-calend/settings.toml' <<<"$conffiles" || fail "settings.toml is no conffile"
grep -q '^ormi-calend:' "$root/etc/passwd" || fail "the server's user was not made"
grep -q '^ExecStart=/usr/bin/ormi_natal_calend ' "$root/lib/systemd/system/ormi-natal-calend.service" ||
  fail "the service does not start /usr/bin/ormi_natal_calend"

program="$root/usr/bin/ormi_natal_calend"
out=$("$program" --version)
[[ "$out" == "ormi_natal_calend $version (commit "* ]] || fail "--version printed: $out"
echo "$out"
# The default data folder is the installed one, beside the program's prefix.
# (Read whole first: grep -q stops reading at its match, and under pipefail
# the program's broken pipe would fail the step.)
help=$("$program" --help)
grep -q -- "--data-folder TEXT=$root/usr/share/ormi-natal-calend/atlas" <<<"$help" ||
  fail "--data-folder does not default to the installed atlas"
found=$("$program" atlas find Zurich)
grep -q '"Zurich' <<<"$found" || fail "the installed atlas finds no Zurich"
events=$("$program" --config "$root/etc/ormi-natal-calend/settings.toml" \
  --data-folder "$root/usr/share/ormi-natal-calend/atlas" events \
  --birth-year 1985 --birth-month 7 --birth-day 14 --year 2026 --month 3)
[[ $(grep -c '"kind":"aspect"' <<<"$events") -gt 10 ]] || fail "events: $events"
"$program" render --birth-year 1985 --birth-month 7 --year 2026 --month 3 \
  --output "$root/tmp/m.gif" >/dev/null
[[ "$(head -c 4 "$root/tmp/m.gif")" == "GIF8" ]] || fail "render wrote no GIF"

"${dpkg_root[@]}" --purge ormi-natal-calend >"$build/dpkg-purge.log" 2>&1 ||
  { cat "$build/dpkg-purge.log"; fail "dpkg --purge failed"; }
[[ ! -e "$program" && ! -e "$root/etc/ormi-natal-calend/settings.toml" ]] ||
  fail "purge left the program or its settings"
size=$(stat -c %s "$deb")
echo "package_test: $(basename "$deb") $((size / 1024)) KiB, $(grep -vc '/$' "$build/contents.txt") files: ok"
