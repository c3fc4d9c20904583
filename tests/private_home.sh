#!/bin/sh
# private_home.sh FOLDER PROGRAM [ARG...]: runs PROGRAM (exec, so that CTest's
# time-out and exit code reach it directly) with a home of its own,
# FOLDER/run-<pid>, empty when it starts. The homes of this test's earlier
# runs are removed first, unless their process is still running: a second
# ctest in the same build tree leaves the first one's homes alone.
set -eu
base=$1
shift
mkdir -p "$base"
for old in "$base"/run-*; do
    [ -e "$old" ] || continue
    pid=${old##*/run-}
    if [ "$pid" != "$$" ] && [ -d "/proc/$pid" ]; then
        continue
    fi
    rm -rf "$old" 2>/dev/null || true
done
home=$base/run-$$
rm -rf "$home"
# The toolkit wants its runtime folder private to the user.
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
HOME=$home
XDG_CONFIG_HOME=$home/.config
XDG_CACHE_HOME=$home/.cache
XDG_DATA_HOME=$home/.local/share
XDG_RUNTIME_DIR=$home/runtime
export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
exec "$@"
