#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the project's own C++ sources
# and fails on any finding. Uses the compile commands of a finished build, so
# that the generated headers (ui_*.h, moc) exist:
#   scripts/tidy.sh [build folder, default build/normal] [-j jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=build/normal
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
  -j) jobs=$2; shift 2 ;;
  -j*) jobs=${1#-j}; shift ;;
  *) build=$1; shift ;;
  esac
done

db=$build/compile_commands.json
if [ ! -f "$db" ]; then
  echo "tidy: $db not found; build $build first" >&2
  exit 2
fi

# gcc's precompiled headers mean nothing to clang: the files are checked with
# the headers they include themselves.
tidy_db=$(mktemp -d)
trap 'rm -rf "$tidy_db"' EXIT
sed -e 's# -Winvalid-pch##g' -e 's# -include [^ ]*/cmake_pch\.hxx##g' "$db" >"$tidy_db/compile_commands.json"

# The tracked sources that the build compiles (Windows-only files are not in it).
declare -A compiled
while IFS= read -r f; do
  compiled[$f]=1
done < <(sed -n 's/^ *"file": *"\(.*\)",\{0,1\}$/\1/p' "$db")
files=()
while IFS= read -r f; do
  if [ -n "${compiled[$root/$f]:-}" ]; then files+=("$f"); fi
done < <(git ls-files '*.cpp')

# Headers of the project's own folders only: not the generated ones in build folders.
folders=$(git ls-files '*.h' | cut -d/ -f1 | sort -u | paste -sd'|')
header_filter="^$root/($folders)/"

echo "tidy: ${#files[@]} files, $jobs jobs"
status=0
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c '
  out=$(clang-tidy -p "$1" --quiet --warnings-as-errors="*" --header-filter="$2" "$3" 2>&1) && exit 0
  printf "%s\n" "$out" | grep -v "^[0-9]* warnings\? generated\.$"
  exit 1' _ "$tidy_db" "$header_filter" {} || status=1
if [ $status -ne 0 ]; then
  echo "tidy: findings above (${SECONDS} s)" >&2
  exit 1
fi
echo "tidy: no findings (${SECONDS} s)"
