#!/usr/bin/env bash
# Runs the stress series of stress_memory.exe under Wine and adds, at each of
# its checkpoints, the resident size of Flashmend.exe's Linux process.
#   tests/e2e/path/stress_memory.sh [BUILD_DIR] [CYCLES]
# BUILD_DIR is the windows build (default build/windows); CYCLES defaults to 500.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build/windows}
cycles=${2:-500}
work=$build/stress_memory_work
# shellcheck source=/dev/null
source "$root/scripts/wine-env.sh"
flashmend_wine_up

resident_kb() {
    local dir=$1 proc
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/cwd" 2>/dev/null)" = "$dir" ] || continue
        grep -q 'Flashmend.exe' "$proc/cmdline" 2>/dev/null || continue
        awk '/^VmRSS:/ { print $2 }' "$proc/status"
        return
    done
    echo "?"
}

runner=$(find "$build" -name stress_memory.exe -print -quit)
[ -n "$runner" ] || { echo "no stress_memory.exe under $build: build the windows preset first" >&2; exit 1; }
wine "$runner" --package="$build/package" --work="$work" --cycles="$cycles" |
    while read -r line; do
        case $line in
            cycle*) echo "$line resident-kb $(resident_kb "$work/stress")" ;;
            *) echo "$line" ;;
        esac
    done
