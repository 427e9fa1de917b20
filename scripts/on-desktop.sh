#!/bin/sh
# Runs a command on a Wine desktop of its own, for a test that takes a whole
# desktop (its windows, its pictures of the screen, the prefix's registry):
#
#   sh scripts/on-desktop.sh COMMAND [ARGUMENT...]
#
# Under ctest with the resources file of scripts/wine-env.sh
# (--resource-spec-file "$FLASHMEND_DESKTOP_RESOURCES"), the test gets the desktop
# ctest gave it, <WINEPREFIX>-desktopN with its own display, brought up again
# first should it have gone. Without it, the test runs on the desktop of
# WINEPREFIX and DISPLAY themselves. Either way a desktop serves one command
# at a time, whichever ctest or shell runs it.
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
    echo "on-desktop: needs the Wine environment: source scripts/wine-env.sh first" >&2
    exit 1
fi
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--ready" ]; then
    # The desktop's lock is held (by flock, not by this shell or the command).
    shift
    if [ -n "${FLASHMEND_DESKTOP_ID:-}" ]; then
        desktop=$WINEPREFIX-desktop$FLASHMEND_DESKTOP_ID
        # A command that did not come back (killed at its time-out, or the
        # whole run killed) may have left programs behind on the desktop:
        # they go first, with the desktop's wineserver.
        if [ -e "$desktop.in-use.unfinished" ]; then
            echo "on-desktop: the last command on desktop $FLASHMEND_DESKTOP_ID did not finish; its programs are ended" >&2
            WINEPREFIX=$desktop wineserver -k 2>/dev/null
        fi
        log=$desktop.up.log
        flock -o "$desktop.up-lock" bash "$here/wine-env.sh" desktop "$FLASHMEND_DESKTOP_ID" </dev/null >"$log" 2>&1 ||
            { echo "on-desktop: desktop $FLASHMEND_DESKTOP_ID did not come up:" >&2; cat "$log" >&2; exit 1; }
        read -r n _ <"$desktop.display" || exit 1
        export WINEPREFIX="$desktop" DISPLAY=":$n"
        unset FLASHMEND_DESKTOP_ID
        : >"$desktop.in-use.unfinished"
        "$@"
        status=$?
        rm -f "$desktop.in-use.unfinished"
        exit $status
    fi
    exec "$@"
fi

base=${WINEPREFIX%/}
if [ -n "${CTEST_RESOURCE_GROUP_COUNT:-}" ]; then
    # ctest hands out "id:N,slots:1".
    id=${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}
    id=${id#id:}
    id=${id%%,*}
    case $id in
    '' | *[!0-9]*) echo "on-desktop: ctest gave no desktop ('${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}')" >&2; exit 1 ;;
    esac
    export FLASHMEND_DESKTOP_ID=$id
    exec flock -o "$base-desktop$id.in-use" sh "$0" --ready "$@"
fi
unset FLASHMEND_DESKTOP_ID
exec flock -o "$base.in-use" sh "$0" --ready "$@"
