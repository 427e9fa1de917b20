#!/bin/sh
# Runs an end-to-end test program under Wine, but only inside the
# environment of scripts/wine-env.sh: without it Wine would make a default
# prefix in the home folder and the programs would have no display.
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
    echo "end-to-end tests need the Wine environment: source scripts/wine-env.sh first" >&2
    exit 1
fi
exec wine "$@"
