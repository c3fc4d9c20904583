#!/usr/bin/env bash
# Installs what is needed, then builds and runs the whole test suite twice:
# a normal build and one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
# The tests mostly wait (ptys, the converter's reply time-outs), so several run
# per core; the heaviest take more than one of ctest's slots (tests/CMakeLists.txt).
test_jobs=$((jobs * 4))
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== format"
bash scripts/format.sh --check

# Every option that decides what is built is named, so that a build folder
# configured otherwise before (by hand, or an older script) gets it right.
echo "== normal build"
bash scripts/configure.sh build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=ON \
  -DTARNWICK_SANITIZE=OFF -DTARNWICK_BUILD_TESTS=ON -DTARNWICK_BUILD_BENCH=ON -DTARNWICK_FUZZ=OFF
cmake --build build/normal -j"$jobs"

# The normal suite mostly waits, so it runs beside clang-tidy, in a process
# group of its own; its report follows clang-tidy's, and a finding of
# clang-tidy ends the run (and the suite) before it.
suite_log=$(mktemp)
setsid bash -c 'cd build/normal && exec ctest --output-on-failure --no-tests=error -j"$1"' _ \
  "$test_jobs" >"$suite_log" 2>&1 &
suite_pid=$!
trap 'kill -TERM -- "-$suite_pid" 2>/dev/null || true; rm -f "$suite_log"' EXIT

echo "== static analysis (clang-tidy)"
bash scripts/tidy.sh build/normal -j "$jobs"

echo "== normal tests"
# A build without tests fails here instead of passing on nothing.
suite_status=0
wait "$suite_pid" || suite_status=$?
cat "$suite_log"
trap - EXIT
rm -f "$suite_log"
[ "$suite_status" -eq 0 ] || exit "$suite_status"

echo "== sanitizer build (address, undefined)"
bash scripts/configure.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_WERROR=ON \
  -DTARNWICK_BUILD_TESTS=ON -DTARNWICK_BUILD_BENCH=OFF -DTARNWICK_FUZZ=OFF
cmake --build build/asan -j"$jobs"
(cd build/asan && ctest --output-on-failure --no-tests=error -j"$test_jobs")

echo "== fuzzing (clang, libFuzzer with address and undefined sanitizers)"
fuzz_started=$(date +%s)
bash scripts/fuzz.sh "${TARNWICK_FUZZ_SECONDS:-60}"
echo "fuzzing took $(($(date +%s) - fuzz_started)) s"

if [ -f scripts/ferrolink-windows.sh ]; then
  echo "== Ferrolink.dll (Windows cross builds, client link check, cases under Wine)"
  bash scripts/ferrolink-windows.sh
fi

if [ -f scripts/bench.sh ]; then
  # A ratio is never judged; a benchmark fails on a wrong result, a broken
  # growth law, or not running to its end.
  echo "== benchmarks (ratios are printed, never judged)"
  bash scripts/bench.sh build/normal
fi
