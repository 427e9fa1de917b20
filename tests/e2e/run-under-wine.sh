#!/bin/sh
# Runs an end-to-end test program under Wine on a desktop of its own
# (scripts/on-desktop.sh), but only inside the environment of
# scripts/wine-env.sh: without it Wine would make a default prefix in the
# home folder and the programs would have no display.
#
# FLASHMEND_E2E_WORK_ROOT, when set, moves the program's working folders
# (its --work argument) under that folder, so copies of the suite that run
# at the same time from one build keep their runs apart.
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
    echo "end-to-end tests need the Wine environment: source scripts/wine-env.sh first" >&2
    exit 1
fi
program=$1
shift
if [ -n "${FLASHMEND_E2E_WORK_ROOT:-}" ]; then
    for argument; do
        shift
        case $argument in
        --work=*) argument="--work=$FLASHMEND_E2E_WORK_ROOT/$(basename "${argument#--work=}")" ;;
        esac
        set -- "$@" "$argument"
    done
fi
exec sh "$(dirname "$0")/../../scripts/on-desktop.sh" wine "$program" "$@"
