# Sourced, not run: `source scripts/wine-env.sh`. Prepares the Wine side of
# the tests and the wizard in the current shell:
#   - WINEPREFIX (a 32-bit prefix of the project's own, created once; an
#     already exported WINEPREFIX is kept, so two checkouts can have one each),
#     WINEARCH=win32, WINEDEBUG=-all;
#   - a virtual desktop in the prefix, so Wine draws window frames and titles;
#   - an Xvfb display when DISPLAY is unset or CI=true;
#   - a persistent wineserver, so a program starts in about a tenth of a second.
# flashmend_wine_down ends the wineserver and the Xvfb; so does running this
# file as `bash scripts/wine-env.sh stop`.

: "${WINEPREFIX:=${HOME:-/root}/.cache/flashmend/wine}"
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG=-all
FLASHMEND_DESKTOP_SIZE=${FLASHMEND_DESKTOP_SIZE:-1024x768}

_flashmend_log() { echo "wine-env: $*" >&2; }

# The display this prefix's Xvfb serves, remembered beside the prefix so a
# second shell shares the display (and the wineserver bound to it) rather than
# starting a rival one.
_flashmend_display_file() { echo "${WINEPREFIX%/}.display"; }

_flashmend_start_xvfb() {
    local state n pid
    state=$(_flashmend_display_file)
    if [ -r "$state" ]; then
        read -r n pid <"$state" || true
        if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null && [ -S "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
    fi
    # Wine processes still bound to a display that is gone would hang or fail.
    wineserver -k 2>/dev/null || true
    for n in $(seq 90 140); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "${FLASHMEND_DESKTOP_SIZE}x24" -nolisten tcp -noreset \
            </dev/null >/dev/null 2>&1 &
        pid=$!
        local tries=0
        while [ ! -S "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null && [ $tries -lt 100 ]; do
            sleep 0.1; tries=$((tries + 1))
        done
        # Two shells starting at once may pick the same number: the socket is
        # ours only when the lock file names our server.
        if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null &&
            [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; then
            disown "$pid" 2>/dev/null || true
            mkdir -p "$(dirname "$state")"
            echo "$n $pid" >"$state"
            export DISPLAY=":$n"
            FLASHMEND_XVFB_PID=$pid
            _flashmend_log "Xvfb on :$n"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
    done
    _flashmend_log "no free display for Xvfb"
    return 1
}

_flashmend_make_prefix() {
    [ -f "$WINEPREFIX/.flashmend-ready" ] && return 0
    _flashmend_log "creating the Wine prefix $WINEPREFIX (once)"
    mkdir -p "$WINEPREFIX"
    # mscoree and mshtml off: otherwise wineboot offers to download Mono and
    # Gecko in a dialog that nobody would answer.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$FLASHMEND_DESKTOP_SIZE" /f \
        </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.flashmend-ready"
}

flashmend_wine_up() {
    if [ -z "${DISPLAY:-}" ] || [ "${CI:-}" = "true" ]; then
        _flashmend_start_xvfb || return 1
    fi
    _flashmend_make_prefix || return 1
    # Exits at once when a server already runs for the prefix; that one is kept.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # The first Wine program of a session starts the system processes (the
    # desktop, services), which outlive it and keep its standard output open:
    # a test runner reading that output would wait for them forever. Start
    # them here, away from any pipe.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot </dev/null >/dev/null 2>&1 || true
}

flashmend_wine_down() {
    local state n pid
    wineserver -k 2>/dev/null || true
    state=$(_flashmend_display_file)
    if [ -r "$state" ]; then
        read -r n pid <"$state" || true
        # Only our own Xvfb: the pid must still be an Xvfb serving that display.
        if [ -n "${pid:-}" ] && grep -q "Xvfb" "/proc/$pid/cmdline" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
        fi
        rm -f "$state"
    fi
    unset FLASHMEND_XVFB_PID
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case "${1:-}" in
    stop) flashmend_wine_down ;;
    *) echo "usage: source scripts/wine-env.sh | bash scripts/wine-env.sh stop" >&2; exit 2 ;;
    esac
else
    flashmend_wine_up
fi
