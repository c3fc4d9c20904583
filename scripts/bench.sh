#!/usr/bin/env bash
# Runs every benchmark of a build folder; each prints its own ratios, which
# nothing here judges. Fails when a benchmark did not run to its end (it
# exits non-zero for that: a step that never finished, a crash, no pty, a
# result checked wrong, or a cost that grows faster than its law allows), or when the folder has no benchmarks at all.
set -uo pipefail
build=${1:-build/normal}
# A home of their own, like the tests: what the toolkit writes stays there.
home=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
export XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
ran=0
for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "-- $(basename "$b")"
  ran=$((ran + 1))
  timeout 300 "$b" || { echo "$(basename "$b") did not run to its end (exit $?)"; status=1; }
done
if [ "$ran" -eq 0 ]; then
  echo "no benchmarks in $build/bench (configure with -DTARNWICK_BUILD_BENCH=ON)"
  status=1
fi
exit $status
