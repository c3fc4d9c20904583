#!/usr/bin/env bash
# Installs what is needed, builds Tarnwick and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/normal -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF >/dev/null
cmake --build build/normal --target Tarnwick -j"$(nproc)"
exec build/normal/app/Tarnwick "$@"
