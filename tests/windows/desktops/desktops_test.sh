#!/usr/bin/env bash
# The desktops the Windows tests run on side by side (scripts/wine-env.sh,
# scripts/on-desktop.sh), tried on the desktop ctest gives this test:
#   - a command runs in that desktop's prefix and on its display, and holds
#     the desktop while it runs; without ctest's allocation, the base's;
#   - a desktop whose display has gone comes up again before the command;
#   - programs left behind by a command that never finished are ended
#     before the next command;
#   - a desktop's prefix made for another Wine is made afresh: its
#     libraries are links to the base's, its registry a copy of its own.
#
#   desktops_test.sh SOURCE_ROOT
set -uo pipefail
root=$1
on_desktop=$root/scripts/on-desktop.sh
base=${WINEPREFIX%/}
id=${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}
id=${id#id:}
id=${id%%,*}
case $id in
'' | *[!0-9]*) echo "run me under ctest with the desktops' resources file (got '${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}')"; exit 1 ;;
esac
desktop=$base-desktop$id
scratch=$(mktemp -d)
trap 'exec 7>&-; rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The display and the Xvfb serving it, as the desktop's state file says.
display_of() { read -r n pid <"$1.display" && echo ":$n $pid"; }

# 1. Where a command runs, and that it holds its desktop meanwhile.
seen=$(sh "$on_desktop" sh -c 'echo "$WINEPREFIX $DISPLAY"; flock -n "$1" true && echo free || echo held' \
    - "$desktop.in-use")
read -r n _ < <(display_of "$desktop")
[ "$seen" = "$desktop :${n#:}"$'\n'"held" ] || fail "on desktop $id the command saw: $seen"
seen=$(env -u CTEST_RESOURCE_GROUP_COUNT -u CTEST_RESOURCE_GROUP_0 -u CTEST_RESOURCE_GROUP_0_DESKTOPS \
    sh "$on_desktop" sh -c 'echo "$WINEPREFIX $DISPLAY"; flock -n "$1" true && echo free || echo held' - "$base.in-use")
[ "$seen" = "$base $DISPLAY"$'\n'"held" ] || fail "without an allocation the command saw: $seen"

# 2. The display's Xvfb gone: a new one, and Wine works on it. (The state
# file is made to name a process that has ended, which is what the bring-up
# sees when Xvfb has died; the Xvfb itself is ended afterwards, since one
# that is not our child cannot be waited for.)
read -r old_display old_pid < <(display_of "$desktop")
grep -q Xvfb "/proc/$old_pid/cmdline" || fail "desktop $id has no Xvfb of its own"
true &
ended=$!
wait "$ended"
echo "${old_display#:} $ended" >"$desktop.display"
seen=$(sh "$on_desktop" sh -c 'echo "$DISPLAY"; wine cmd /c echo wine here </dev/null | tr -d "\r"')
kill "$old_pid"
read -r new_display new_pid < <(display_of "$desktop")
[ "$new_display" != "$old_display" ] && grep -q Xvfb "/proc/$new_pid/cmdline" || fail "no new Xvfb for desktop $id"
[ "$seen" = "$new_display"$'\n'"wine here" ] || fail "after its Xvfb had gone, desktop $id gave: $seen"

# 3. A command killed on the desktop, a program of it still running there.
mkfifo "$scratch/in" "$scratch/alive"
exec 7<>"$scratch/in" # the program's input: open, silent
# Ends when the last writer of "alive", the program, has ended; the time
# limit only bounds the wait should it never end.
timeout 60 cat "$scratch/alive" >/dev/null &
watcher=$!
sh "$on_desktop" sh -c "wine cmd <'$scratch/in' >/dev/null 2>&1 9>'$scratch/alive' & kill -9 \$PPID" 2>/dev/null
[ -e "$desktop.in-use.unfinished" ] || fail "a killed command left no mark on desktop $id"
sh "$on_desktop" true 2>"$scratch/err" || fail "the command after a killed one failed: $(cat "$scratch/err")"
grep -q "did not finish" "$scratch/err" || fail "the command after a killed one said: $(cat "$scratch/err")"
wait "$watcher" || fail "the program left behind on desktop $id still runs"
[ -e "$desktop.in-use.unfinished" ] && fail "the mark stayed after a command that finished"

# 4. The prefix made for another Wine: made afresh from the base.
# Replaced, not written over: should it be a link, the base keeps its own.
rm -f "$desktop/.update-timestamp" && echo 0 >"$desktop/.update-timestamp"
touch "$desktop/left-from-before"
sh "$on_desktop" true || fail "desktop $id did not come up from a stale prefix"
[ -e "$desktop/left-from-before" ] && fail "the stale prefix of desktop $id was kept"
cmp -s "$base/.update-timestamp" "$desktop/.update-timestamp" || fail "desktop $id has another update stamp than the base"
library=drive_c/windows/system32/user32.dll
[ "$(stat -c %i "$base/$library")" = "$(stat -c %i "$desktop/$library")" ] ||
    fail "desktop $id has a copy of $library, not a link"
[ "$(stat -c %i "$base/system.reg")" != "$(stat -c %i "$desktop/system.reg")" ] ||
    fail "desktop $id shares the base's registry"
seen=$(sh "$on_desktop" sh -c 'wine cmd /c echo wine here </dev/null | tr -d "\r"')
[ "$seen" = "wine here" ] || fail "Wine in the remade prefix of desktop $id gave: $seen"

[ $failed -eq 0 ] && echo "desktops: all checks passed on desktop $id"
exit $failed
