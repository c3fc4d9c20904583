#!/usr/bin/env bash
# Ferrolink on Windows, checked from Linux:
#  1. cross-builds the 32-bit Ferrolink.dll with mingw-w64 and checks that its
#     export table holds exactly the twelve decorated names at their ordinals,
#     that it carries its version resource and needs no non-system DLL;
#  2. links a C client made from ferrolink.h against the import library and
#     checks that it imports the twelve decorated names from Ferrolink.dll;
#  3. builds the library for 64-bit Windows and runs the case table under
#     wine64 on a COM port mapped to a pty, against the libmodbus test slave,
#     comparing with the results the Linux build is held to. When Wine cannot
#     start here, this step says so and is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/ferrolink-win32
status=0

cmake -S modbuslib -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/modbuslib/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target Ferrolink
dll="$build/Ferrolink.dll"
implib="$build/Ferrolink.dll.a"
[ -f "$dll" ] && [ -f "$implib" ] || { echo "no $dll or $implib"; exit 1; }

names=(_Ferrolink_Close@4 _Ferrolink_Open@12 _Ferrolink_Read_Bits@16
  _Ferrolink_Read_Input_Bits@16 _Ferrolink_Read_Input_Registers@16
  _Ferrolink_Read_Registers@16 _Ferrolink_Set_Slave@12 _Ferrolink_Write_Bit@12
  _Ferrolink_Write_Bits@16 _Ferrolink_Write_Read@24 _Ferrolink_Write_Register@12
  _Ferrolink_Write_Registers@16)
expected=$(for i in "${!names[@]}"; do echo "$((i + 1)) ${names[$i]}"; done)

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

# A client as a Windows user builds it: ferrolink.h and the import library.
client="$build/link_client.exe"
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Wpedantic -Werror -Imodbuslib \
  tests/modbuslib/windows/link_client.c "$implib" -o "$client"
# The client's imports from Ferrolink.dll: "vma hint name" lines after the
# DLL's name, up to the next blank line.
imported=$(i686-w64-mingw32-objdump -p "$client" | awk '
  /DLL Name: / { inDll = ($3 == "Ferrolink.dll"); next }
  inDll && /^[[:space:]]*$/ { inDll = 0 }
  inDll && /Member-Name/ { next }
  inDll && NF >= 3 { print $NF }' | sort)
if [ "$imported" != "$(printf '%s\n' "${names[@]}" | sort)" ]; then
  echo "A client linked against Ferrolink.dll.a does not import the twelve names:"
  diff <(printf '%s\n' "${names[@]}" | sort) <(echo "$imported") || true
  status=1
else
  echo "A C client links against Ferrolink.dll.a and imports the twelve decorated names"
fi

# The 64-bit library under Wine. Returns non-zero on a real failure only.
wine_step() {
  local wine wineserver
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  if [ ! -x "$wine" ]; then
    echo "Wine step skipped: wine64 is not installed"
    return 0
  fi
  local win64=build/ferrolink-win64 native=build/normal
  cmake -S modbuslib -B "$win64" -DCMAKE_TOOLCHAIN_FILE="$PWD/modbuslib/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$win64" -j"$(nproc)" --target Ferrolink
  x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static \
    -Imodbuslib -Itests/modbuslib tests/modbuslib/windows/wine_case_client.cpp \
    tests/modbuslib/ferrolink_cases.cpp -o "$win64/wine_case_client.exe"
  # The slave's side runs natively, from the project's normal build.
  if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=ON >/dev/null
  fi
  cmake --build "$native" -j"$(nproc)" --target wine_case_peer

  wine_tmp=$(mktemp -d "${TMPDIR:-/tmp}/ferrolink-wine-XXXXXX")
  local tmp=$wine_tmp
  # A console program needs no display, and nothing may wait for input or
  # offer to install Mono or Gecko.
  export WINEPREFIX="$tmp/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # wineboot writes desktop menus and MIME entries into the home folder.
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
  mkdir -p "$HOME"
  unset DISPLAY WAYLAND_DISPLAY
  wine_server=$wineserver
  trap wine_cleanup EXIT
  local started=$SECONDS
  if ! timeout 180 "$wine" wineboot -i </dev/null >"$tmp/wineboot.log" 2>&1; then
    echo "Wine step skipped: wine64 cannot start here ($(grep . "$tmp/wineboot.log" | tail -n 1 || true))"
    return 0
  fi
  local prefixTime=$((SECONDS - started))
  cp "$win64/Ferrolink.dll" "$tmp/"
  cp "$win64/wine_case_client.exe" "$tmp/"
  local rc=0
  started=$SECONDS
  timeout 300 "$native/tests/modbuslib/wine_case_peer" "$wine" "$tmp/wine_case_client.exe" \
    </dev/null 2>"$tmp/peer.log" || rc=$?
  local runTime=$((SECONDS - started))
  if [ $rc -ne 0 ]; then
    echo "Wine run failed ($rc); its messages:"
    # Wine's server lists its objects when the line hangs up; leave those out.
    grep -v '^0x\|^    [0-9a-f]\{4\}: ' "$tmp/peer.log" | tail -n 40 || true
  fi
  echo "Wine step: prefix made in ${prefixTime} s, cases run in ${runTime} s"
  return $rc
}

# Ends the prefix's Wine server and removes the prefix.
wine_tmp=""
wine_server=""
wine_cleanup() {
  if [ -n "$wine_tmp" ]; then
    [ -n "$wine_server" ] && "$wine_server" -k 2>/dev/null || true
    rm -rf "$wine_tmp"
  fi
}

wine_step || status=1
exit $status
