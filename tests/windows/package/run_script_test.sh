#!/usr/bin/env bash
# The main job's script with a recording: made by --record, copied into a
# folder of its own as recorded.ini, and replayed from there with a path
# relative to that folder; the replay's storyboard is named after the
# recording, so two replays never share a folder.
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
[ -f "$recording" ] || { echo "no recording made: $recorded"; exit 1; }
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

[ $failures -eq 0 ] && echo "run.sh with a recording: all checks passed"
exit $((failures > 0))
