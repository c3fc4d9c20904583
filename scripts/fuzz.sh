#!/usr/bin/env bash
# Builds the fuzz targets with clang (build/fuzz) and runs each for the given
# number of seconds (default 60), starting from its committed seed corpus.
# The targets run side by side, as many at once as there are cores
# (FUZZ_JOBS=n sets another number).
# Fails on any finding: a crash, a sanitizer report, a broken check, a hang
# or running out of memory. An input that runs longer than the per-input
# time-out is run once more alone; only a time-out that repeats there is a
# finding (a loaded machine can stretch one input many times over). Each
# target also runs under an outer limit a little above its run time, so a
# target that hangs (libFuzzer's own time-out can deadlock inside the
# sanitizer's allocator) is killed and named in the table.
#
#   scripts/fuzz.sh [seconds-per-target] [target ...]
#
# FUZZ_FORK=n runs n worker processes per target (libFuzzer's -fork mode).
# The corpus grows in a temporary copy only; findings and the log of a failed
# target are kept in a temporary folder whose path is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

# name:max-len:per-input-leak-check. The window targets check for leaks every
# 20000 inputs themselves (a check after each input costs more than the input,
# and the one at exit would also see what the toolkit's teardown lets go of).
all_targets=(
  fuzz_receive_chain:2048:0
  fuzz_rule_image:6600:0
  fuzz_rule_json:8192:0
  fuzz_settings:4096:0
  fuzz_ferrolink:1024:1
)

build=build/fuzz
CC=clang CXX=clang++ bash scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF
names=()
for entry in "${all_targets[@]}"; do names+=("${entry%%:*}"); done
cmake --build "$build" -j"$(nproc)" --target "${names[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:handle_abort=1:malloc_context_size=10
lsan_options=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fork=${FUZZ_FORK:-1}
# Each target takes `fork` cores in the fork mode.
jobs=${FUZZ_JOBS:-$(( $(nproc) / fork ))}
[ "$jobs" -ge 1 ] || jobs=1

# An input of the receive chain that runs in 0.2 s alone took over 2 s on a
# loaded machine: the per-input time-out stands far above any such stretch
# (and slow inputs below it are no artifact).
input_timeout=25
# A target's outer limit: its fuzzing time, one per-input time-out begun at
# its end, and this much for start-up and the final statistics; a target
# still there `kill_grace` seconds after the signal is killed.
limit_grace=30
kill_grace=10

# Runs a command of a target in $work with a home of its own (runtime and data
# folders too: the window targets must not write the user's settings nor
# share a runtime folder with another run), under a limit of `limit` seconds.
run_limited() {
  local work=$1 lsan=$2 limit=$3
  shift 3
  mkdir -p "$work/home/.local/share" "$work/home/runtime"
  chmod 700 "$work/home/runtime"
  (cd "$work" && HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
    XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share \
    XDG_RUNTIME_DIR=$work/home/runtime LSAN_OPTIONS=$lsan \
    timeout --kill-after="$kill_grace" "$limit" "$@")
}

# Runs each input that timed out once more alone, with the same per-input
# time-out; one line each to $work.notes. Fails when one times out again (or
# fails otherwise); an input that passes alone is no finding and goes.
replay_timeouts() {
  local work=$1 lsan=$2 bin=$3 file status=0
  for file in "$work"/artifacts/timeout-*; do
    [ -e "$file" ] || continue
    if run_limited "$work" "$lsan" $((input_timeout + limit_grace)) "$bin" \
      -timeout="$input_timeout" -rss_limit_mb=2560 "$file" >>"$work/replay.log" 2>&1; then
      echo "  time-out of $(basename "$file") did not repeat alone: no finding" >>"$work.notes"
      rm -f "$file"
    else
      echo "  time-out of $(basename "$file") repeated alone (see $work/replay.log)" >>"$work.notes"
      status=1
    fi
  done
  return $status
}

# The verdict of a target's run from its exit status and its artifacts.
judge_run() {
  local work=$1 lsan=$2 bin=$3 rc=$4 limit=$5 others timeouts
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    echo "HUNG, killed at its limit of ${limit}s"
    return
  fi
  others=$(find "$work/artifacts" -mindepth 1 ! -name 'timeout-*' -print -quit)
  timeouts=$(find "$work/artifacts" -mindepth 1 -name 'timeout-*' -print -quit)
  # Anything but a time-out (libFuzzer's exit status 70) is a finding: a
  # crash, a leak, running out of memory, a stray file.
  if [ -n "$others" ] || { [ "$rc" != 0 ] && [ "$rc" != 70 ]; } \
    || { [ "$rc" = 70 ] && [ -z "$timeouts" ]; }; then
    echo FAILED
  elif replay_timeouts "$work" "$lsan" "$bin"; then
    echo ok
  else
    echo FAILED
  fi
}

# Runs one target; its line of the table goes to $work.summary, and the
# folder is removed when the run found nothing.
run_target() {
  local name=$1 max_len=$2 leaks=$3 work=$4
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -r "fuzz/corpus/$name/." "$work/corpus/"
  local args=(-max_total_time="$seconds" -timeout="$input_timeout" -report_slow_units="$input_timeout"
        -rss_limit_mb=2560 -max_len="$max_len" -detect_leaks="$leaks" -print_final_stats=1
        -artifact_prefix="$work/artifacts/")
  [ "$fork" -gt 1 ] && args+=(-fork="$fork")
  local started result rc=0 bin=$PWD/$build/fuzz/$name lsan=$lsan_options
  local limit=$((seconds + input_timeout + limit_grace))
  started=$(date +%s)
  [ "$leaks" = 0 ] && lsan=$lsan:leak_check_at_exit=0
  run_limited "$work" "$lsan" "$limit" "$bin" "${args[@]}" "$work/corpus" >"$work/log" 2>&1 || rc=$?
  result=$(judge_run "$work" "$lsan" "$bin" "$rc" "$limit")
  local runs speed last cov ft corpus
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -1 || true)
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -1 || true)
  last=$(grep -E '(cov|ft): [0-9]+' "$work/log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  corpus=$(ls "$work/corpus" | wc -l)
  # The fork mode prints no final statistics: its status lines begin with the count.
  [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$work/log" | tail -1 | tr -d '#' || true)
  [ -n "$speed" ] || speed=$(grep -oE 'exec/s:? [0-9]+' "$work/log" | tail -1 | grep -oE '[0-9]+$' || true)
  printf '%-20s %12s %10s %8s %8s %8s  %s (%ss)\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" \
    "${ft:-?}" "$corpus" "$result" "$(($(date +%s) - started))" >"$work.summary"
  if [ -f "$work.notes" ]; then cat "$work.notes" >>"$work.summary" && rm -f "$work.notes"; fi
  if [ "$result" = ok ]; then
    rm -rf "$work"
  else
    {
      echo "---- $name: last lines of the log ($work/log)"
      tail -40 "$work/log"
      echo "---- findings kept in $work/artifacts:"
      ls -l "$work/artifacts"
    } >>"$work.summary"
  fi
}

works=()
running=0
for entry in "${all_targets[@]}"; do
  IFS=: read -r name max_len leaks <<<"$entry"
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then
    continue
  fi
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-$name.XXXXXX")
  run_target "$name" "$max_len" "$leaks" "$work" &
  works+=("$work")
  running=$((running + 1))
done

wait
status=0
printf '%-20s %12s %10s %8s %8s %8s  %s\n' target executions exec/s cov ft corpus result
for work in "${works[@]}"; do
  # A target that left no line at all did not run to its end either.
  if [ ! -s "$work.summary" ]; then
    echo "$work: no result"
    status=1
    continue
  fi
  head -1 "$work.summary" | grep -q '  ok (' || status=1
  cat "$work.summary"
  rm -f "$work.summary"
done
exit $status
