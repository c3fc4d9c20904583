#!/usr/bin/env bash
# Formats the project's C++ sources in place; with --check, only reports the
# files that differ from the format and fails if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files checked"
else
  clang-format -i "${files[@]}"
fi
