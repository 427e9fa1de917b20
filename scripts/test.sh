#!/usr/bin/env bash
# Builds everything and runs every test, on a fresh Debian 12 machine too:
#
#   scripts/test.sh [native] [sanitize] [windows]     (no argument: all three)
#
#   native    g++ build; native unit tests and the benchmarks' smoke runs
#   sanitize  clang with AddressSanitizer and UndefinedBehaviorSanitizer, and
#             the fuzzers
#   windows   MinGW-w64 build of the package; Windows tests and the
#             end-to-end suite under Wine on Xvfb, on several desktops at once
#             (scripts/wine-env.sh)
#
# The stages run side by side, the windows stage (the longest) ahead of the
# others in the processor's queue, and the Wine prefix and desktops are made
# while the package builds. With one stage its output streams here; with
# more each stage writes it to <build>/<stage>/stage-output.log, and the log
# of a stage that failed is printed at the end.
#
# Environment: FLASHMEND_BUILD_ROOT (default build/) holds the three build
# folders; FLASHMEND_SKIP_SETUP=1 skips the package check; JOBS (default: the
# number of cores) sets each stage's build and test parallelism;
# FLASHMEND_DESKTOPS the number of Wine desktops (scripts/wine-env.sh).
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

started=$SECONDS
mkdir -p "$build_root" || exit 1

# stage_body NAME PRESET [ctest arguments...]: configures, builds, tests.
# Writes one summary line to <dir>/stage-summary; exit status 0 when all
# passed.
stage_body() {
    local name=$1 preset=$2 dir="$build_root/$1" t0=$SECONDS log built
    shift 2
    log="$dir/test-output.log"
    mkdir -p "$dir"
    rm -f "$log"
    local wine_up=
    if [ "$name" = windows ]; then
        bash scripts/wine-env.sh up </dev/null >"$dir/wine-env.log" 2>&1 &
        wine_up=$!
    fi
    echo "=== $name: configure and build ($dir)"
    if ! cmake --preset "$preset" -B "$dir" >/dev/null; then
        echo "$name: FAILED to configure" >"$dir/stage-summary"
        return 1
    fi
    if ! cmake --build "$dir" -j"$jobs"; then
        echo "$name: FAILED to build" >"$dir/stage-summary"
        return 1
    fi
    built=$((SECONDS - t0))
    t0=$SECONDS
    if [ "$name" = windows ]; then
        # The prefix and the desktops were being made while the build ran.
        wait "$wine_up"
        # shellcheck source=scripts/wine-env.sh
        if ! source scripts/wine-env.sh; then
            echo "windows: FAILED to prepare Wine and the display (log $dir/wine-env.log)" >"$dir/stage-summary"
            return 1
        fi
        # Every desktop busy, and room for a test that needs none.
        local test_jobs=$((FLASHMEND_DESKTOP_COUNT + 1 > jobs ? FLASHMEND_DESKTOP_COUNT + 1 : jobs))
        set -- "$@" --resource-spec-file "$FLASHMEND_DESKTOP_RESOURCES" -j"$test_jobs"
    else
        set -- "$@" -j"$jobs"
    fi
    echo "=== $name: tests"
    local status=0
    ctest --test-dir "$dir" --output-on-failure "$@" 2>&1 | tee "$log" || status=1
    if [ $status -eq 0 ]; then
        echo "$name: passed (build $built s, tests $((SECONDS - t0)) s)" >"$dir/stage-summary"
    else
        echo "$name: FAILED (build $built s, tests $((SECONDS - t0)) s; log $log)" >"$dir/stage-summary"
    fi
    if grep -q 'No tests were found' "$log"; then
        echo "$name: ran no test" >>"$dir/stage-summary"
        status=1
    fi
    return $status
}

run_stage() {
    case $1 in
    native) stage_body native native ;;
    sanitize) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 stage_body sanitize native-sanitize ;;
    windows) stage_body windows windows ;;
    esac
}

for s in "${stages[@]}"; do rm -f "$build_root/$s/stage-summary"; done

declare -A pid=()
if [ ${#stages[@]} -eq 1 ]; then
    run_stage "${stages[0]}"
else
    for s in "${stages[@]}"; do
        mkdir -p "$build_root/$s"
        echo "=== $s: started (output in $build_root/$s/stage-output.log)"
        if [ "$s" = windows ]; then
            run_stage "$s" >"$build_root/$s/stage-output.log" 2>&1 &
        else
            # Behind the windows stage, whose build and tests are the longest
            # path, in the processor's queue.
            (renice -n 5 -p $BASHPID >/dev/null; run_stage "$s") >"$build_root/$s/stage-output.log" 2>&1 &
        fi
        pid[$s]=$!
    done
    for s in "${stages[@]}"; do
        wait "${pid[$s]}"
        echo "=== $(head -1 "$build_root/$s/stage-summary" 2>/dev/null || echo "$s: FAILED (no summary)") [$((SECONDS - started)) s]"
    done
fi

summary=()
failed=0
total_passed=0
total_failed=0

# ctest closes with "N% tests passed, F tests failed out of T".
count_tests() {
    local line t f
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" 2>/dev/null | tail -1)
    [ -n "$line" ] || return 0
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
    t=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    total_passed=$((total_passed + t - f))
    total_failed=$((total_failed + f))
}

for s in "${stages[@]}"; do
    file=$build_root/$s/stage-summary
    if [ -r "$file" ]; then
        while IFS= read -r line; do summary+=("$line"); done <"$file"
    else
        summary+=("$s: FAILED (no summary)")
    fi
    grep -qE '^[a-z]+: passed' "$file" 2>/dev/null && ! grep -q 'ran no test' "$file" || failed=1
    count_tests "$build_root/$s/test-output.log"
done

if [ ${#stages[@]} -gt 1 ] && [ $failed -ne 0 ]; then
    for s in "${stages[@]}"; do
        grep -qE '^[a-z]+: passed' "$build_root/$s/stage-summary" 2>/dev/null &&
            ! grep -q 'ran no test' "$build_root/$s/stage-summary" && continue
        echo
        echo "=== $s: output"
        cat "$build_root/$s/stage-output.log"
    done
fi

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
