#!/usr/bin/env bash
# Runs the end-to-end suite N times in a row (default 20) against a fresh
# build of the windows preset, and says how many runs passed. Every run's
# ctest output is kept in the build folder, and a failed run's working
# folders beside it (<build>/e2e-repeat-<i>.work); the first failing run is
# named.
#
#   scripts/e2e-repeat.sh [N] [ctest arguments, e.g. -R entry]
#
# FLASHMEND_BUILD_ROOT as for scripts/test.sh; the programs run side by side
# on the desktops of scripts/wine-env.sh (FLASHMEND_DESKTOPS), as there.
set -uo pipefail
cd "$(dirname "$0")/.."
count=${1:-20}
shift || true
case $count in
'' | *[!0-9]*) echo "usage: scripts/e2e-repeat.sh [N] [ctest arguments]" >&2; exit 2 ;;
esac
dir=${FLASHMEND_BUILD_ROOT:-$(pwd)/build}/windows

cmake --preset windows -B "$dir" >/dev/null && cmake --build "$dir" -j"${JOBS:-$(nproc)}" >/dev/null ||
    { echo "e2e-repeat: the windows build failed" >&2; exit 1; }
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh || exit 1

passed=0
first_failure=
for i in $(seq 1 "$count"); do
    log="$dir/e2e-repeat-$i.log"
    work="$dir/e2e-repeat-$i.work"
    rm -rf "$work"
    t0=$SECONDS
    if FLASHMEND_E2E_WORK_ROOT=$work ctest --test-dir "$dir" -L e2e --output-on-failure --resource-spec-file "$FLASHMEND_DESKTOP_RESOURCES" \
        -j$((FLASHMEND_DESKTOP_COUNT + 1)) "$@" >"$log" 2>&1 && ! grep -q 'No tests were found' "$log"; then
        passed=$((passed + 1))
        rm -rf "$work"
        echo "run $i: passed ($((SECONDS - t0)) s)"
    else
        echo "run $i: FAILED ($((SECONDS - t0)) s), see $log"
        [ -n "$first_failure" ] || first_failure=$log
    fi
done
echo "e2e-repeat: $passed of $count runs passed${first_failure:+; first failure in $first_failure}"
[ "$passed" -eq "$count" ]
