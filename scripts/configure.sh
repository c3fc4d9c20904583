#!/usr/bin/env bash
# Configures a build folder with Ninja, which schedules the whole build at
# once (the Makefile generator lets no program of a library's users compile
# before the library's last file is done, so on few cores one core waits):
#   scripts/configure.sh FOLDER [cmake options...]
# A folder that another generator made before is made anew.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
if [ -f "$folder/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$folder/CMakeCache.txt"; then
  rm -rf "$folder"
fi
cmake -G Ninja -S . -B "$folder" "$@" >/dev/null
