#!/usr/bin/env bash
# Installs the Debian 12 packages the program needs; with "test", also those
# the tests, benchmarks and fuzz targets (clang and its libFuzzer runtime)
# need. Installs only what is missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  libcli11-dev nlohmann-json3-dev libboost-dev libsodium-dev
  libfreetype-dev libfontconfig-dev libgif-dev
  fonts-liberation2 fonts-dejavu-core fonts-symbola
  tzdata
)
if [[ "${1:-}" == "test" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
    libswe-dev swe-basic-data libcctz-dev casacore-data-jpl-de405
    chromium nginx python3-icalendar python3-prometheus-client poppler-utils calcurse khal
    vdirsyncer
    clang libclang-rt-14-dev
    clang-format clang-tidy dpkg-dev lintian
    ccache
  )
  # The page's browser tests run on Node.js with npm. A machine that already
  # has them (from another source) keeps its own: Debian's would clash.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
