#!/usr/bin/env bash
# Installs what is missing, builds the program optimised, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMI_TESTS=OFF
cmake --build build/release -j "$(nproc)"
exec build/release/web/ormi_natal_calend "$@"
