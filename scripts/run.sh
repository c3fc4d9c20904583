#!/usr/bin/env bash
# Installs what is needed, builds Tarnwick and starts it. The program has a
# build folder of its own (build/app), so that this and scripts/test.sh, which
# builds the tests in build/normal, never change each other's build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BUILD_TESTS=OFF \
  -DTARNWICK_BUILD_BENCH=OFF >/dev/null
cmake --build build/app --target Tarnwick -j"$(nproc)"
exec build/app/app/Tarnwick "$@"
