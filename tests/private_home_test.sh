#!/bin/sh
# private_home_test.sh WRAPPER: private_home.sh gives each run an empty home,
# removes the homes of ended runs and keeps those of a run still going.
set -eu
wrapper=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
base=$work/home
ctl=$work/ctl
mkdir -p "$base/run-999999999/.config" "$ctl" # above any pid: an ended run
fail() {
    echo "FAIL: $*"
    exit 1
}
waitFor() {
    n=0
    while [ ! -e "$1" ]; do
        n=$((n + 1))
        [ "$n" -le 1200 ] || fail "no $1"
        sleep 0.05
    done
}

# A run that writes into its home and keeps going until told to stop (or
# until this script has ended and its folder is gone).
sh "$wrapper" "$base" sh -c 'touch "$HOME/mine"; echo "$HOME" >"$1/a"; \
    while [ -d "$1" ] && [ ! -e "$1/stop" ]; do sleep 0.05; done' sh "$ctl" &
waitFor "$ctl/a"
homeA=$(cat "$ctl/a")
[ ! -e "$base/run-999999999" ] || fail "an ended run's home was kept"

# A second run while the first goes on: its own empty home, the first one's kept.
sh "$wrapper" "$base" sh -c 'echo "$HOME"; ls -A "$HOME"; stat -c %a "$XDG_RUNTIME_DIR"; \
    echo "$XDG_CONFIG_HOME"' >"$ctl/b"
[ "$(sed -n 1p "$ctl/b")" != "$homeA" ] || fail "both runs got one home"
[ "$(sed -n 2p "$ctl/b")" = runtime ] || fail "the second run's home was not empty"
[ "$(sed -n 3p "$ctl/b")" = 700 ] || fail "the runtime folder is not private"
[ "$(sed -n 4p "$ctl/b")" = "$(sed -n 1p "$ctl/b")/.config" ] || fail "configuration outside the home"
[ -e "$homeA/mine" ] || fail "the running test's home was emptied"

# Once the first run has ended, the next run removes its home.
touch "$ctl/stop"
wait
sh "$wrapper" "$base" true
[ ! -e "$homeA" ] || fail "an ended run's home was kept"
echo "private_home: all checks passed"
