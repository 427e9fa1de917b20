#!/usr/bin/env bash
# The main job's script with a recording: made by --record, copied into a
# folder of its own as recorded.ini, and replayed from there with a path
# relative to that folder; the replay's storyboard is named after the
# recording, so two replays never share a folder. Files that hold no
# scenario, and names Windows opens as devices, are refused.
#
#   run_script_test.sh BUILD_ROOT WORK_DIR
set -uo pipefail
build_root=$1 work=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
export FLASHMEND_SKIP_SETUP=1 FLASHMEND_BUILD_ROOT=$build_root

rm -rf "$work" && mkdir -p "$work" || exit 1
recorded=$(bash "$root/scripts/run.sh" --record --silent --scenario model-mismatch --storyboard --out "$work/made" 2>&1 </dev/null)
recording=$(sed -n 's/^recording: \([^ ]*\) .*/\1/p' <<<"$recorded" | head -1)
if [ ! -f "$recording" ]; then
    echo "no recording made: $recorded"
    # What the recorder itself saw, so a failure here says why.
    for log in "$work/made/recorder_journal.log" "$work/made/journal.log"; do
        [ -r "$log" ] && { echo "--- $log"; tr -d '\r' <"$log" | tail -40; }
    done
    exit 1
fi
name=$(basename "$recording" .ini)

mkdir -p "$work/field" && cp "$recording" "$work/field/recorded.ini"
replayed=$(cd "$work/field" && bash "$root/scripts/run.sh" --scenario recorded.ini --storyboard 2>&1 </dev/null)
grep -q "outcome: error (UseKOB = 0)" <<<"$replayed" || fail "the replay did not end as recorded: $replayed"
grep -q "storyboard/replay-$name/index.html" <<<"$replayed" || fail "the storyboard is not named after the recording: $replayed"
page=$root/storyboard/replay-$name/index.html
[ -f "$page" ] || fail "no page $page"
# Recorded silently: the replay shows no welcome screen.
grep -q "welcome (103)" "$page" && fail "the replay of a silent recording showed the welcome screen"
grep -q "arguments: <code>SilentMode</code>" "$page" || fail "the replay did not start in the recorded mode"

# A file that is not a scenario is refused, never played as the healthy
# device; a name Windows opens as a device is never opened (AUX and COM1
# would wait without end, NUL would read as an empty file). Each under a
# time limit, so a hang fails the check rather than the whole test.
mkdir -p "$work/refused"
: >"$work/refused/empty.ini"
printf '# nothing yet\r\n\r\n' >"$work/refused/comments.ini"
# What a disk that filled while the head was written leaves.
head -c 60 "$recording" >"$work/refused/cut-head.ini"
sed -n '/^begun\./,$p' "$recording" >"$work/refused/headless.ini"
for device in nul.ini aux.ini COM1.ini "Lpt2 .ini"; do cp "$recording" "$work/refused/$device"; done
for file in empty.ini comments.ini cut-head.ini headless.ini nul.ini aux.ini COM1.ini "Lpt2 .ini"; do
    before=$(md5sum <"$work/refused/$file")
    said=$(cd "$work/refused" && timeout 120 bash "$root/scripts/run.sh" --scenario "$file" --storyboard --out "$work/refused-out" 2>&1 </dev/null)
    status=$?
    [ $status -eq 124 ] && fail "run.sh hung on $file"
    [ $status -eq 1 ] || fail "run.sh with $file: exit status $status, not 1: $said"
    grep -q "^run.sh: refused: .*$file" <<<"$said" || fail "run.sh with $file did not say it was refused: $said"
    grep -q "outcome: finished" <<<"$said" && fail "run.sh with $file reached the finish screen"
    # Empty files and device names are told at once, before a build or Wine.
    case $file in
    empty.ini | nul.ini | aux.ini | COM1.ini | "Lpt2 .ini")
        grep -q "building the package" <<<"$said" && fail "run.sh went on to build and run with $file: $said" ;;
    esac
    # The storyboard tool refuses it on its own too, before anything runs.
    said=$(timeout 120 wine "$build_root/windows/wizard-driver/bin/storyboard.exe" --package="$build_root/windows/package" \
        --work="$work/refused-work" --out="$work/refused-out" --scenario="$work/refused/$file" 2>&1 </dev/null)
    status=$?
    said=${said//$'\r'/}
    [ "$status" = 1 ] || fail "storyboard.exe with $file: exit status $status, not 1: $said"
    grep -q "^refused: .*$file: " <<<"$said" || fail "storyboard.exe with $file did not say it was refused: $said"
    case $file in
    nul.ini | aux.ini | COM1.ini | "Lpt2 .ini")
        grep -q "device" <<<"$said" || fail "storyboard.exe opened $file rather than refusing its name: $said" ;;
    esac
    [ "$(md5sum <"$work/refused/$file")" = "$before" ] || fail "$file changed"
done

# A second run while another copy of the wizard holds the single instance
# says so and fails, never "cancelled": the first copy is held in its first
# image write until it is ended here.
holder=$work/holder
mkdir -p "$holder" || exit 1
for f in Flashmend.exe KOB.dll UI.dll rapi.dll KOB.conf readme.doc; do cp "$build_root/windows/package/$f" "$holder/" || exit 1; done
printf 'hold.UpdateRadio = 1\r\nholdTimeoutMs = 200000\r\n' >"$holder/kob_scenario.ini"
(cd "$holder" && KOBSIM_NO_MESSAGEBOX=1 KOBSIM_TAG=run-script-holder FLASHMEND_PAUSE_SCALE=0 exec wine Flashmend.exe SilentMode \
    </dev/null >/dev/null 2>&1) &
holder_pid=$!
for _ in $(seq 1200); do
    grep -q $'\theld\tUpdateRadio\t' "$holder/kob_journal.log" 2>/dev/null && break
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.1
done
if grep -q $'\theld\tUpdateRadio\t' "$holder/kob_journal.log" 2>/dev/null; then
    said=$(timeout 120 bash "$root/scripts/run.sh" --storyboard --out "$work/second-copy" 2>&1 </dev/null)
    status=$?
    [ $status -eq 1 ] || fail "a second run while another copy runs: exit status $status, not 1: $said"
    grep -q "outcome: no screen: .*another Flashmend is already running on this desktop" <<<"$said" ||
        fail "a second run while another copy runs did not say so: $said"
    grep -q "cancelled" <<<"$said" && fail "a second run while another copy runs was told as cancelled: $said"
else
    fail "the first copy never reached its held image write: $(cat "$holder/kob_journal.log" 2>/dev/null)"
fi
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null

[ $failures -eq 0 ] && echo "run.sh with a recording: all checks passed"
exit $((failures > 0))
