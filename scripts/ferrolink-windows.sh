#!/usr/bin/env bash
# Cross-builds the 32-bit Ferrolink.dll with mingw-w64 and checks that its
# export table holds exactly the twelve decorated names at their ordinals,
# that it carries its version resource and needs no non-system DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/ferrolink-win32

cmake -S modbuslib -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/modbuslib/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target Ferrolink
dll="$build/Ferrolink.dll"
[ -f "$dll" ] || { echo "no $dll"; exit 1; }

expected=$(cat <<'LIST'
1 _Ferrolink_Close@4
2 _Ferrolink_Open@12
3 _Ferrolink_Read_Bits@16
4 _Ferrolink_Read_Input_Bits@16
5 _Ferrolink_Read_Input_Registers@16
6 _Ferrolink_Read_Registers@16
7 _Ferrolink_Set_Slave@12
8 _Ferrolink_Write_Bit@12
9 _Ferrolink_Write_Bits@16
10 _Ferrolink_Write_Read@24
11 _Ferrolink_Write_Register@12
12 _Ferrolink_Write_Registers@16
LIST
)

dump=$(i686-w64-mingw32-objdump -p "$dll")
# "[Ordinal/Name Pointer] Table" lists "[index] name"; the ordinal is the
# table's ordinal base plus the index.
actual=$(awk '
  /Ordinal Base/ { base = $NF }
  /\[Ordinal\/Name Pointer\] Table/ { inTable = 1; next }
  inTable && /^[[:space:]]*$/ { inTable = 0 }
  inTable && match($0, /\[ *[0-9]+\]/) {
    idx = substr($0, RSTART + 1, RLENGTH - 2) + 0
    name = substr($0, RSTART + RLENGTH); sub(/^[[:space:]]+/, "", name)
    print idx + base, name
  }' <<<"$dump" | sort -n)

status=0
if [ "$actual" != "$expected" ]; then
  echo "Ferrolink.dll export table differs from the twelve expected names and ordinals:"
  diff <(echo "$expected") <(echo "$actual") || true
  status=1
else
  echo "Ferrolink.dll exports: twelve names at ordinals 1-12, as expected"
fi

if ! grep -q 'DLL Name: WS2_32.dll' <<<"$dump"; then
  echo "Ferrolink.dll does not import WS2_32.dll (socket start-up missing)"
  status=1
fi
extra=$(grep 'DLL Name:' <<<"$dump" | grep -viE 'DLL Name: (KERNEL32|msvcrt|WS2_32|USER32|ADVAPI32)\.dll' || true)
if [ -n "$extra" ]; then
  echo "Ferrolink.dll needs non-system DLLs:"; echo "$extra"
  status=1
fi

# The version resource: its strings are UTF-16 in the file.
for text in Ferrolink.dll 1.0.0.1 OriginalFilename InternalName; do
  if ! strings -el "$dll" | grep -qx "$text"; then
    echo "Ferrolink.dll version resource lacks \"$text\""
    status=1
  fi
done
[ $status -eq 0 ] && echo "Ferrolink.dll: export table and version resource checked"
exit $status
