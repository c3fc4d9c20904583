#!/usr/bin/env bash
# Runs every benchmark of a build folder; each prints its own ratios.
set -uo pipefail
build=${1:-build/normal}
status=0
for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "-- $(basename "$b")"
  timeout 300 "$b" || { echo "$(basename "$b") exited with $?"; status=1; }
done
exit $status
