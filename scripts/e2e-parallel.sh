#!/usr/bin/env bash
# Runs COPIES copies of the end-to-end suite at the same time, each RUNS
# times in a row, and says how many runs of each copy passed. Each copy has
# a Wine prefix of its own (<WINEPREFIX>-copy<i>), and so its own Xvfb
# display, wineserver, registry and c:\ drive, and its own working folders
# (FLASHMEND_E2E_WORK_ROOT); all share one build of the windows preset.
#
#   scripts/e2e-parallel.sh [COPIES] [RUNS] [ctest arguments, e.g. -R path]
#
# Defaults: 4 copies, 10 runs. FLASHMEND_BUILD_ROOT as for scripts/test.sh;
# each run's ctest output is kept in <build>/parallel/copy<i>/run-<n>.log,
# and a failed run's working folders in run-<n>.work beside it.
# Each copy runs its programs side by side on desktops of its own
# (scripts/wine-env.sh): FLASHMEND_DESKTOPS of them, by default the cores
# shared among the copies, at least 2.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
copies=${1:-4}
runs=${2:-10}
shift 2 2>/dev/null || shift $#
for n in "$copies" "$runs"; do
    case $n in
    '' | *[!0-9]* | 0) echo "usage: scripts/e2e-parallel.sh [COPIES] [RUNS] [ctest arguments]" >&2; exit 2 ;;
    esac
done
dir=${FLASHMEND_BUILD_ROOT:-$(pwd)/build}/windows
base_prefix=${WINEPREFIX:-${HOME:-/root}/.cache/flashmend/wine}
out=$dir/parallel
cores=$(nproc)
export FLASHMEND_DESKTOPS=${FLASHMEND_DESKTOPS:-$(((cores + 1) / copies > 2 ? (cores + 1) / copies : 2))}

cmake --preset windows -B "$dir" >/dev/null && cmake --build "$dir" -j"${JOBS:-$(nproc)}" >/dev/null ||
    { echo "e2e-parallel: the windows build failed" >&2; exit 1; }
rm -rf "$out"

# copy I: RUNS runs in its own prefix, display and folders.
run_copy() {
    local i=$1 copy_dir=$out/copy$1 passed=0 run log t0
    shift
    mkdir -p "$copy_dir"
    (
        export WINEPREFIX=$base_prefix-copy$i
        export FLASHMEND_E2E_WORK_ROOT=$copy_dir/work
        unset DISPLAY
        # shellcheck source=scripts/wine-env.sh
        source scripts/wine-env.sh 2>"$copy_dir/wine-env.log" || { echo "copy $i: no Wine environment"; exit 1; }
        echo "copy $i: $WINEPREFIX on $DISPLAY" >"$copy_dir/setting"
        for run in $(seq 1 "$runs"); do
            log=$copy_dir/run-$run.log
            t0=$SECONDS
            if ctest --test-dir "$dir" -L e2e --output-on-failure --resource-spec-file "$FLASHMEND_DESKTOP_RESOURCES" \
                -j$((FLASHMEND_DESKTOP_COUNT + 1)) "$@" >"$log" 2>&1 &&
                ! grep -q 'No tests were found' "$log"; then
                passed=$((passed + 1))
                echo "copy $i run $run: passed ($((SECONDS - t0)) s)"
            else
                mv "$FLASHMEND_E2E_WORK_ROOT" "$copy_dir/run-$run.work"
                echo "copy $i run $run: FAILED ($((SECONDS - t0)) s), see $log and $copy_dir/run-$run.work"
            fi
        done
        echo "$passed" >"$copy_dir/passed"
        flashmend_wine_down
    )
}

started=$SECONDS
for i in $(seq 1 "$copies"); do
    run_copy "$i" "$@" &
done
wait

total=0
for i in $(seq 1 "$copies"); do
    p=$(cat "$out/copy$i/passed" 2>/dev/null || echo 0)
    echo "copy $i: $p of $runs runs passed ($(sed 's/^copy [0-9]*: //' "$out/copy$i/setting" 2>/dev/null))"
    total=$((total + p))
done
echo "e2e-parallel: $total of $((copies * runs)) runs passed in $((SECONDS - started)) s"
[ "$total" -eq $((copies * runs)) ]
