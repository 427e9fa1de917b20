# Sourced, not run: `source scripts/wine-env.sh`. Prepares the Wine side of
# the tests and the wizard in the current shell:
#   - WINEPREFIX (a 32-bit prefix of the project's own, created once; an
#     already exported WINEPREFIX is kept, so two checkouts can have one each),
#     WINEARCH=win32, WINEDEBUG=-all;
#   - a virtual desktop in the prefix, so Wine draws window frames and titles;
#   - an Xvfb display when DISPLAY is unset or CI=true;
#   - a persistent wineserver, so a program starts in about a tenth of a second;
#   - FLASHMEND_DESKTOPS further desktops, <WINEPREFIX>-desktop1, -desktop2...
#     (default: one more than the cores, at most 8; 0: none, for a shell that
#     runs one program, as scripts/run.sh does), each a prefix of its own
#     with its own Xvfb and persistent wineserver, so tests that take a whole
#     desktop run side by side; FLASHMEND_DESKTOP_RESOURCES names ctest's
#     resources file that lists them (ctest's option for it takes the path), and
#     scripts/on-desktop.sh runs a test on the desktop ctest gave it.
# flashmend_wine_down ends the wineservers and the Xvfbs of the prefix and its
# desktops; so does running this file as `bash scripts/wine-env.sh stop`.
# `bash scripts/wine-env.sh up` prepares everything without a shell to keep.

: "${WINEPREFIX:=${HOME:-/root}/.cache/flashmend/wine}"
WINEPREFIX=${WINEPREFIX%/}
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG=-all
FLASHMEND_DESKTOP_SIZE=${FLASHMEND_DESKTOP_SIZE:-1024x768}
_flashmend_script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-env.sh

_flashmend_log() { echo "wine-env: $*" >&2; }

# The display this prefix's Xvfb serves, remembered beside the prefix so a
# second shell shares the display (and the wineserver bound to it) rather than
# starting a rival one.
_flashmend_display_file() { echo "${WINEPREFIX}.display"; }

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
    # Every prefix and desktop of every checkout has a display: a wide range.
    for n in $(seq 90 599); do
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

# Two shells preparing one new prefix would run two wineboots in it: the
# second waits. The lock is a file descriptor that Wine's processes inherit,
# so it lasts until the last of them has ended (wineserver -w).
_flashmend_make_prefix() {
    [ -f "$WINEPREFIX/.flashmend-ready" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")" || return 1
    { flock 8 && _flashmend_make_prefix_locked; } 8>"$WINEPREFIX.make-lock"
}

_flashmend_make_prefix_locked() {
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

_flashmend_desktop_count() {
    local cores
    cores=$(nproc 2>/dev/null || echo 1)
    local count=${FLASHMEND_DESKTOPS:-$((cores + 1 > 8 ? 8 : cores + 1))}
    case $count in
    '' | *[!0-9]* | 0) _flashmend_log "FLASHMEND_DESKTOPS must be a number from 1: '$count'"; return 1 ;;
    esac
    echo "$count"
}

# A desktop's prefix is a copy of the base prefix: the libraries (nearly all
# of its 600 MB) as hard links, which Wine only reads; everything else, the
# registry above all, as copies of its own. A copy made for an older Wine
# (the base's update stamp differs) is made afresh, never updated in place,
# since an update would write through the links into the base.
_flashmend_copy_prefix() {
    local base=$1 target=$2 tmp
    if [ -f "$target/.flashmend-ready" ] && cmp -s "$base/.update-timestamp" "$target/.update-timestamp"; then
        return 0
    fi
    WINEPREFIX=$target wineserver -k 2>/dev/null || true
    rm -rf "$target" "$target".new.*
    tmp=$target.new.$$
    mkdir -p "$tmp" &&
        tar -C "$base" --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/winsxs -cf - . |
        tar -C "$tmp" -xf - &&
        cp -al "$base/drive_c/windows/system32" "$base/drive_c/windows/winsxs" "$tmp/drive_c/windows/" &&
        mv -T "$tmp" "$target" || { rm -rf "$tmp"; return 1; }
}

# Desktop N of the base prefix, in a shell of its own: run under flock, whose
# lock no daemon started here may inherit.
_flashmend_desktop_up() {
    local base=$WINEPREFIX
    export WINEPREFIX=$base-desktop$1
    unset DISPLAY
    _flashmend_copy_prefix "$base" "$WINEPREFIX" || { _flashmend_log "could not copy $base to $WINEPREFIX"; return 1; }
    _flashmend_start_xvfb || return 1
    wineserver -p </dev/null >/dev/null 2>&1 || true
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot </dev/null >/dev/null 2>&1 || true
}

# Brings up desktops 1..count side by side and writes the resources file.
flashmend_desktops_up() {
    local count i failed=0 resources pids=()
    count=$(_flashmend_desktop_count) || return 1
    for i in $(seq 1 "$count"); do
        flock -o "$WINEPREFIX-desktop$i.up-lock" bash "$_flashmend_script" desktop "$i" </dev/null &
        pids+=($!)
    done
    for i in "${pids[@]}"; do wait "$i" || failed=1; done
    [ $failed -eq 0 ] || { _flashmend_log "a desktop did not come up"; return 1; }
    resources=$WINEPREFIX.desktops.json
    {
        printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktops": ['
        for i in $(seq 1 "$count"); do
            printf '%s{"id": "%s", "slots": 1}' "$([ "$i" -gt 1 ] && echo ', ')" "$i"
        done
        printf ']}]}\n'
    } >"$resources.$$" && mv -f "$resources.$$" "$resources" || return 1
    export FLASHMEND_DESKTOP_RESOURCES=$resources FLASHMEND_DESKTOP_COUNT=$count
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
    # A desktop is one already (a command that scripts/on-desktop.sh runs
    # sourcing this file again): it gets no desktops of its own.
    case $WINEPREFIX in *-desktop[0-9]*) return 0 ;; esac
    [ "${FLASHMEND_DESKTOPS:-}" = 0 ] && return 0
    flashmend_desktops_up
}

# Ends the wineserver of the current prefix and its Xvfb, if ours.
_flashmend_prefix_down() {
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
}

flashmend_wine_down() {
    local desktop base=$WINEPREFIX
    for desktop in "$base"-desktop[0-9]*; do
        case ${desktop#"$base"-desktop} in *[!0-9]*) continue ;; esac
        [ -d "$desktop" ] && (WINEPREFIX=$desktop _flashmend_prefix_down)
    done
    _flashmend_prefix_down
    unset FLASHMEND_XVFB_PID
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case "${1:-}" in
    stop) flashmend_wine_down ;;
    up) flashmend_wine_up ;;
    desktop)
        case ${2:-} in
        '' | *[!0-9]*) echo "usage: bash scripts/wine-env.sh desktop N" >&2; exit 2 ;;
        esac
        _flashmend_desktop_up "$2"
        ;;
    *) echo "usage: source scripts/wine-env.sh | bash scripts/wine-env.sh up|stop|desktop N" >&2; exit 2 ;;
    esac
else
    flashmend_wine_up
fi
