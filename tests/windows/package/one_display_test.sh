#!/usr/bin/env bash
# The main job's script on a prefix of its own, as a user has it: it starts
# one display for the wizard, never the test suite's side-by-side desktops
# (prefixes <prefix>-desktopN, each with an Xvfb of its own), whatever the
# shell says of FLASHMEND_DESKTOPS.
#
#   one_display_test.sh BUILD_ROOT WORK_DIR
set -uo pipefail
build_root=$1 work=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
prefix=$work/prefix
stop() { WINEPREFIX=$prefix bash "$root/scripts/wine-env.sh" stop >/dev/null 2>&1; }
trap stop EXIT

said=$(env -u DISPLAY CI=true WINEPREFIX="$prefix" FLASHMEND_DESKTOPS=2 FLASHMEND_SKIP_SETUP=1 \
    FLASHMEND_BUILD_ROOT="$build_root" bash "$root/scripts/run.sh" --silent --storyboard --out "$work/out" 2>&1 </dev/null)
status=$?
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
[ $status -eq 0 ] || fail "run.sh: exit status $status: $said"
grep -q "outcome: finished" <<<"$said" || fail "the run did not finish: $said"
[ -r "$prefix.display" ] || fail "run.sh started no display of its own for $prefix"
made=$(ls -d "$prefix"-desktop* 2>/dev/null)
[ -z "$made" ] || fail "run.sh made the test suite's desktops: $made"
[ $failures -eq 0 ] && echo "one_display_test: one display, no desktops"
exit $((failures > 0))
