#!/usr/bin/env bash
# check-dll.sh PLUGIN.dll: fails unless the plugin exports exactly plugMain and SetLogCallback,
# imports only DLLs that every Windows machine has, and is stripped (no symbol table, no debug
# sections). A DLL from the compiler's runtime
# (libgcc_s, libstdc++, libwinpthread) would make LoadLibrary fail with error 126 on a user's
# machine while working on a developer's.
set -euo pipefail

dll=${1:?usage: check-dll.sh PLUGIN.dll}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
headers=$("$objdump" -p "$dll")

# The name table of the export directory: "[   0] SetLogCallback" lines after its heading.
exports=$(printf '%s\n' "$headers" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^[[:space:]]*\[/ { print $NF; next } on { on = 0 }' |
    sort | tr '\n' ' ')
imports=$(printf '%s\n' "$headers" | awk '/DLL Name:/ { print $3 }' | sort -u)

status=0
if [ "$exports" != "SetLogCallback plugMain " ]; then
    echo "check-dll: $dll exports '${exports% }', expected exactly plugMain and SetLogCallback" >&2
    status=1
fi
# The C runtime is msvcrt or the universal CRT's api-ms-win-crt-* forwarders.
allowed='^(kernel32|user32|gdi32|opengl32|msvcrt|api-ms-win-crt-[a-z0-9-]+)\.dll$'
while read -r name; do
    [ -n "$name" ] || continue
    if ! printf '%s\n' "$name" | tr '[:upper:]' '[:lower:]' | grep -Eq "$allowed"; then
        echo "check-dll: $dll imports $name, which is not a system DLL" >&2
        status=1
    fi
done <<<"$imports"
debug=$("$objdump" -h "$dll" | awk '$2 ~ /^\.(z)?debug/ { print $2 }' | sort -u | tr '\n' ' ')
if [ -n "$debug" ]; then
    echo "check-dll: $dll is not stripped: ${debug% }" >&2
    status=1
fi
if "$objdump" -f "$dll" | grep -q 'HAS_SYMS'; then
    echo "check-dll: $dll carries a COFF symbol table (not stripped)" >&2
    status=1
fi
if [ $status -eq 0 ]; then
    echo "check-dll: $(basename "$dll") exports plugMain and SetLogCallback; imports $(echo $imports); stripped"
fi
exit $status
