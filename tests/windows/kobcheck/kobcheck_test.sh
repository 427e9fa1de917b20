#!/usr/bin/env bash
# The check of a maker's KOB.dll, run as a maker runs it: it passes the
# device simulator (and makes no call that writes the device unless told
# to), names each fault the simulator's scenarios act out, writes a scenario
# that the simulator replays to the same answers, and names the fault of
# each library made to have one. A library it cannot finish checking (a
# crash, hang or exit in DllMain or a call) gives 2 with the reason.
#
#   kobcheck_test.sh KOBCHECK_EXE PACKAGE_DIR LIBRARIES_DIR LACKING_DLL SCENARIOS_DIR WORK_DIR
set -uo pipefail
kobcheck=$1 package=$2 libraries=$3 lacking=$4 scenarios=$5 work=$6
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/a folder with spaces" || exit 1
cd "$work" || exit 1
cp "$package/KOB.dll" "$work/a folder with spaces/KOB.dll" || exit 1
simulator=$(winepath -w "$work/a folder with spaces/KOB.dll")
export KOBSIM_NO_MESSAGEBOX=1 KOBSIM_LOG_DIR=$(winepath -w "$work")

# run NAME LIBRARY [OPTION...]: the report in $work/NAME.txt, the scenario
# in $work/NAME.ini, the status in $status. Environment: prefix the call.
run() {
    local name=$1 library=$2
    shift 2
    wine "$kobcheck" --time-limit 5 --scenario "$name.ini" "$@" "$library" </dev/null 2>&1 | tr -d '\r' >"$work/$name.txt"
    status=${PIPESTATUS[0]}
}
expect() {  # NAME STATUS TEXT: the status, and a line holding TEXT
    [ "$status" -eq "$2" ] || fail "$1: exit status $status, not $2 ($work/$1.txt)"
    grep -qF -- "$3" "$work/$1.txt" || fail "$1: no line with \"$3\" ($work/$1.txt)"
}

# The simulator as it comes: a pass, and only calls that leave the device
# alone (its journal has every call it answered).
run simulator "$simulator"
expect simulator 0 "kobcheck: the library honours the contract in every call made (the calls that write the device were not made"
grep -qF 'version resource: product version 2.3.0.7; the window titles show "D:2307"' "$work/simulator.txt" ||
    fail "simulator: the version and the title's D: not reported"
grep -q "^libraries it links at load time: .*KERNEL32.dll" "$work/simulator.txt" || fail "simulator: its system libraries not named"
# The journal's fields are separated by tabs: number, event, operation, ...
written=$(awk -F'\t' '$2 == "begin" && $3 ~ /^(EnterBL|SendHandle|UpdateRadio|UpdateExtended|UpdateCE|FormatExtended|BackCEMode)$/' kob_journal.log)
[ -z "$written" ] || fail "simulator: calls that change the device were made without --write: $written"
[ "$(awk -F'\t' '$2 == "begin" && $3 == "Initialization"' kob_journal.log | wc -l)" -eq 1 ] ||
    fail "simulator: Initialization did not reach the simulator's journal once"
rm -f kob_journal.log

run simulator-write "$simulator" --write
expect simulator-write 0 "kobcheck: the library honours the contract in every call made"
[ "$(grep -c '^  progress .*, sent, from the thread that called the write$' "$work/simulator-write.txt")" -eq 33 ] ||
    fail "simulator-write: not every one of the 33 progress messages seen as sent from the writing thread"
for call in EnterBL SendHandle UpdateRadio UpdateExtended UpdateCE FormatExtended BackCEMode; do
    grep -q "^call $call" "$work/simulator-write.txt" || fail "simulator-write: $call not called"
done

# The simulator's own faults.
KOBSIM_SCENARIO=$(winepath -w "$scenarios/full-fields.ini") run full-fields "$simulator"
expect full-fields 1 "breach: Initialization left cbText (offset 576, 32 bytes) full to its last byte with no terminator"
[ "$(grep -c '^breach: Initialization left .* full to its last byte' "$work/full-fields.txt")" -eq 15 ] ||
    fail "full-fields: not each of the 15 fields named"
KOBSIM_SCENARIO=$(winepath -w "$scenarios/progress-edges.ini") run progress-edges "$simulator" --write
expect progress-edges 1 "breach: UpdateRadio progress messages 3 (101, 101 as a signed number), 4 (4294967293, -3 as a signed number), 7 (4294967295, -1 as a signed number): carries a value outside 0 to 100"

# What the check wrote replays in the simulator to the same answers; a call
# that never returned in it is held, and the watchdog ends the check.
KOBSIM_SCENARIO=$(winepath -w "$work/full-fields.ini") run full-fields-replayed "$simulator"
expect full-fields-replayed 1 "breach: Initialization left cbText (offset 576, 32 bytes) full to its last byte with no terminator"
KOBSIM_SCENARIO=$(winepath -w "$work/simulator-write.ini") run write-replayed "$simulator" --write
expect write-replayed 0 "kobcheck: the library honours the contract in every call made"
grep -v '^result.IsBL.1 ' "$work/simulator.ini" >"$work/isbl-never-returned.ini"
KOBSIM_SCENARIO=$(winepath -w "$work/isbl-never-returned.ini") run never-returns "$simulator"
expect never-returns 2 "IsBL with CheckAC from a second thread at the same time did not return within 5 s"
grep -q '^begun.IsBL.1 = ' "$work/never-returns.ini" && ! grep -q '^result.IsBL.1 ' "$work/never-returns.ini" ||
    fail "never-returns: the scenario does not show IsBL begun and never returned"

# Libraries made to fail in one way each: NAME STATUS TEXT [OPTION].
while IFS='|' read -r name want text option; do
    [ -n "$name" ] || continue
    run "$name" "$(winepath -w "$libraries/KOB.$name.dll")" $option
    expect "$name" "$want" "$text"
done <<'CASES'
healthy|0|kobcheck: the library honours the contract in every call made|
unversioned|1|breach: the library has no version resource|
dllmain-crashes|2|DllMain|
dllmain-hangs|2|DllMain did not return within 5 s|
dllmain-exits|2|the library ended the process during DllMain|
init-crashes|2|Initialization raised 0xC0000005 (an access violation)|
init-hangs|2|Initialization did not return within 5 s|
init-exits|2|the library ended the process during Initialization|
init-overruns|1|breach: Initialization wrote past the 608 bytes of the session record (4 of the 256 bytes after it changed|
stdcall|1|breach: IsBL returned with the stack pointer 4 bytes higher than at the call: it removed its own arguments (__stdcall)|
ebx-lost|1|breach: UpdateWhatImage did not keep EBX|
posted|1|breach: UpdateRadio progress messages 1, 2, 3: posted, not sent|--write
other-thread|1|breach: UpdateRadio progress messages 1, 2, 3: sent from another thread than the one that called UpdateRadio|--write
thread-bound|2|IsBL with CheckAC from a second thread at the same time raised 0xC0000005|
CASES
grep -q "^kobcheck: cannot load .*KOB.dllmain-crashes.dll\|^kobcheck: cannot complete the check of .*KOB.dllmain-crashes.dll: DllMain raised" \
    "$work/dllmain-crashes.txt" || fail "dllmain-crashes: the fault in DllMain not given as the reason"
grep -q "^call Initialization" "$work/init-crashes.txt" && fail "init-crashes: a call that crashed reported as returned"

# Files it cannot use, and one lacking an operation.
run lacking "$(winepath -w "$lacking")"
expect lacking 1 "breach: the library does not export BackCEMode; Flashmend.exe imports it under that name"
cp "$package/KOB.conf" "$work/not-a-library.dll"
run not-a-library "$(winepath -w "$work/not-a-library.dll")"
expect not-a-library 2 "it is not a Windows program or library"
# The healthy library made 64-bit in its file header, and with its export
# directory pointing outside the file.
patch() {  # FILE OFFSET_FROM_PE_HEADER BYTES(hex, little-endian)
    python3 - "$@" <<'PY'
import sys
path, offset, value = sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3])
data = bytearray(open(path, 'rb').read())
pe = int.from_bytes(data[0x3C:0x40], 'little')
data[pe + offset:pe + offset + len(value)] = value
open(path, 'wb').write(data)
PY
}
cp "$libraries/KOB.healthy.dll" "$work/sixty-four.dll" && patch "$work/sixty-four.dll" 4 6486
run sixty-four "$(winepath -w "$work/sixty-four.dll")"
expect sixty-four 2 "it is built for x64 (64-bit), and Flashmend.exe is a 32-bit (i386) program that cannot load it"
cp "$libraries/KOB.healthy.dll" "$work/exports-outside.dll" && patch "$work/exports-outside.dll" $((24 + 96)) 00FFFF7F
run exports-outside "$(winepath -w "$work/exports-outside.dll")"
expect exports-outside 2 "its export directory (0x7FFFFF00) lies outside the file"
run unwritable "$simulator" --scenario 'no such folder\kobcheck.ini'
expect unwritable 2 "kobcheck: cannot write the scenario"
mkdir -p "$work/unnamed" "$work/a directory.ini"
run directory "$simulator" --scenario "a directory.ini"
expect directory 2 "kobcheck: cannot write the scenario"
# Without --scenario each run writes a scenario of its own beside the others.
(cd "$work/unnamed" && for n in 1 2; do wine "$kobcheck" "$simulator" </dev/null >/dev/null 2>&1; done)
[ "$(find "$work/unnamed" -name 'kobcheck_KOB_*.ini' | wc -l)" -eq 2 ] ||
    fail "two runs without --scenario did not leave two scenarios: $(ls "$work/unnamed")"

[ $failures -eq 0 ] && echo "kobcheck: all checks passed"
exit $((failures > 0))
