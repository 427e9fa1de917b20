#!/usr/bin/env bash
# Builds everything and runs every test, on a fresh Debian 12 machine too:
#
#   scripts/test.sh [native] [sanitize] [windows]     (no argument: all three)
#
#   native    g++ build; native unit tests and the benchmarks' smoke runs
#   sanitize  clang with AddressSanitizer and UndefinedBehaviorSanitizer, and
#             the fuzzers
#   windows   MinGW-w64 build of the package; Windows tests and the
#             end-to-end suite under Wine on Xvfb
#
# Environment: FLASHMEND_BUILD_ROOT (default build/) holds the three build
# folders; FLASHMEND_SKIP_SETUP=1 skips the package check; JOBS (default: the
# number of cores) sets build and test parallelism.
# Exit status 0 only when every stage built and every test passed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_root=${FLASHMEND_BUILD_ROOT:-$root/build}
jobs=${JOBS:-$(nproc)}

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(native sanitize windows)
for s in "${stages[@]}"; do
    case $s in
    native | sanitize | windows) ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "test.sh: unknown stage '$s' (native, sanitize, windows)" >&2; exit 2 ;;
    esac
done

if [ "${FLASHMEND_SKIP_SETUP:-}" != "1" ]; then
    bash scripts/setup.sh || { echo "test.sh: set-up failed" >&2; exit 1; }
fi

summary=()
failed=0
total_passed=0
total_failed=0
started=$SECONDS

# ctest closes with "N% tests passed, F tests failed out of T".
count_tests() {
    local line t f
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
    [ -n "$line" ] || return 0
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
    t=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    total_passed=$((total_passed + t - f))
    total_failed=$((total_failed + f))
}

# run_stage NAME PRESET [ctest arguments...]
run_stage() {
    local name=$1 preset=$2 dir="$build_root/$1" t0=$SECONDS log
    shift 2
    log="$dir/test-output.log"
    echo "=== $name: configure and build ($dir)"
    if ! cmake --preset "$preset" -B "$dir" >/dev/null; then
        summary+=("$name: FAILED to configure")
        failed=1
        return
    fi
    if ! cmake --build "$dir" -j"$jobs"; then
        summary+=("$name: FAILED to build")
        failed=1
        return
    fi
    local built=$((SECONDS - t0))
    t0=$SECONDS
    echo "=== $name: tests"
    if ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log"; then
        summary+=("$name: passed (build $built s, tests $((SECONDS - t0)) s)")
    else
        summary+=("$name: FAILED (build $built s, tests $((SECONDS - t0)) s; log $log)")
        failed=1
    fi
    if grep -q 'No tests were found' "$log"; then
        summary+=("$name: ran no test")
        failed=1
    fi
    count_tests "$log"
}

for s in "${stages[@]}"; do
    case $s in
    native) run_stage native native ;;
    sanitize) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_stage sanitize native-sanitize ;;
    windows)
        # shellcheck source=scripts/wine-env.sh
        if source scripts/wine-env.sh; then
            run_stage windows windows
        else
            summary+=("windows: FAILED to prepare Wine and the display")
            failed=1
        fi
        ;;
    esac
done

echo
echo "=== summary ($((SECONDS - started)) s)"
for line in "${summary[@]}"; do echo "  $line"; done
if [ $failed -eq 0 ]; then
    echo "test.sh: all stages passed"
else
    echo "test.sh: FAILED"
fi
echo "tests: $total_passed passed, $total_failed failed"
exit $failed
