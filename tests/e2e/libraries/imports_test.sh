#!/usr/bin/env bash
# The libraries each file links at load time (its import table): the program
# may name KOB.dll, UI.dll and rapi.dll, which it finds beside itself by
# design, and otherwise only KnownDLLs, which Windows always takes from the
# system folder; every other system library is loaded at run time from the
# system folder. A library that loads into the program's process (the
# stand-ins, the recorder) or into a caller's (KobEnc.dll) names KnownDLLs
# only.
#
#   imports_test.sh PROGRAM [LIBRARY...]
set -uo pipefail
objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump) || { echo "no objdump"; exit 1; }

# The KnownDLLs of Windows 7 to 11 that a program of this kind might link
# (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs).
known="advapi32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
psapi.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll ws2_32.dll"
outside="kob.dll ui.dll rapi.dll"

failures=0
check() {
    local file=$1 allowed=$2 names name
    [ -f "$file" ] || { echo "FAILED: no $file"; failures=$((failures + 1)); return; }
    names=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
    [ -n "$names" ] || { echo "FAILED: $file names no library at all (objdump output changed?)"; failures=$((failures + 1)); }
    for name in $names; do
        if ! grep -qxF "$name" <<<"$(tr ' ' '\n' <<<"$allowed")"; then
            echo "FAILED: $(basename "$file") links $name at load time; a library of that name beside the program would be loaded instead"
            failures=$((failures + 1))
        fi
    done
}

program=$1
shift
check "$program" "$(echo $known $outside)"
for library; do check "$library" "$(echo $known)"; done
[ $failures -eq 0 ] && echo "imports: every file links only what it may"
exit $((failures > 0))
