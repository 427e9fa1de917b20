#!/usr/bin/env bash
# The check of a maker's UI.dll, run as a maker runs it: it passes the
# product's own UI.dll, and names the slot, the screen and the control of a
# text too long for its control, and the entry and the screen of a missing
# picture (the stand-in's UI_FAULTS), with exit status 1; a file it cannot
# use gives 2.
#
#   uicheck_test.sh UICHECK_EXE PACKAGE_DIR WORK_DIR
set -uo pipefail
uicheck=$1 package=$2 work=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/a folder with spaces" || exit 1
cp "$package/UI.dll" "$work/a folder with spaces/UI.dll" || exit 1
ui=$(winepath -w "$work/a folder with spaces/UI.dll")

# run NAME [VAR=VALUE...]: the report in $work/NAME.txt, the status in $status.
run() {
    local name=$1
    shift
    env "$@" wine "$uicheck" "$ui" </dev/null 2>&1 | tr -d '\r' >"$work/$name.txt"
    status=${PIPESTATUS[0]}
}
expect_status() { [ "$status" -eq "$2" ] || fail "$1: exit status $status, not $2 ($work/$1.txt)"; }
expect_line() { grep -qxF -- "$2" "$work/$1.txt" || fail "$1: no line \"$2\" ($work/$1.txt)"; }

run product
expect_status product 0
expect_line product "uicheck: every text fits its controls and every picture is there"
grep -q "^slot welcomeHeading (offset 1350, 100 bytes): present, " "$work/product.txt" ||
    fail "product: no report of welcomeHeading"
# As many as the text table's slot list and the screen catalogue hold.
src=$(cd "$(dirname "$0")/../../.." && pwd)
slots=$(grep -cE '^[[:space:]]+X\([A-Za-z0-9]+\)' "$src/contracts/text_table_slots.h")
paintings=$(awk '/constexpr Painting k[A-Za-z0-9]+\[\] = \{/ { on = 1 }
                 on { n += gsub(/\{"/, "") } on && /\};/ { on = 0 } END { print n + 0 }' \
    "$src/updater/screenkit/plain/screen_catalogue.h")
[ "$slots" -gt 0 ] && [ "$paintings" -gt 0 ] || fail "cannot count the slots ($slots) and the paintings ($paintings)"
[ "$(grep -c '^slot ' "$work/product.txt")" -eq "$slots" ] || fail "product: not every one of the $slots slots reported"
[ "$(grep -c '^painting of ' "$work/product.txt")" -eq "$paintings" ] ||
    fail "product: not every one of the $paintings paintings reported"

run long-text UI_FAULTS=long-text
expect_status long-text 1
expect_line long-text "uicheck: 1 problem(s):"
heading=$(awk '$2 == "IDC_WELCOME_HEADING" { print $3 }' "$src/updater/resources/screen_ids.h")
grep -q "^problem: welcomeHeading on screen 103, control $heading does not fit (more lines than the control holds): " \
    "$work/long-text.txt" || fail "long-text: the problem does not name welcomeHeading, 103 and $heading"

run missing-picture UI_FAULTS=missing-picture
expect_status missing-picture 1
expect_line missing-picture "uicheck: 1 problem(s):"
expect_line missing-picture "problem: pictureRecoveryStep2 is missing: screen 303b shows no picture"
expect_line missing-picture "picture 6 pictureRecoveryStep2: MISSING"

run both UI_FAULTS=missing-picture,long-text
expect_status both 1
expect_line both "uicheck: 2 problem(s):"

# A text that ends in a lead byte is half a character only where the code
# page makes it one: in 932, not in 1252.
# Wine takes the code page from LANG only where the system has that locale.
run half-character-932 LANG=ja_JP.UTF-8 UI_FAULTS=half-character
if grep -q "system code page 932" "$work/half-character-932.txt"; then
    expect_status half-character-932 1
    expect_line half-character-932 "uicheck: 1 problem(s):"
    expect_line half-character-932 "problem: readmeButtonText ends in the first byte of a double-byte character: the screen shows half a character"
else
    echo "uicheck: the code page 932 case is left out: this system has no ja_JP.UTF-8 locale"
fi
run half-character-1252 LANG=en_US.UTF-8 UI_FAULTS=half-character
expect_status half-character-1252 0

# Every slot full to its last byte: reported as such, and far too long.
run boundary UI_TEXTS=boundary
expect_status boundary 1
grep -q "^slot titleText (offset 14206, 100 bytes): present, full to its last byte without a terminator" \
    "$work/boundary.txt" || fail "boundary: titleText not reported full"
grep -q "^problem: cancelButtonText on screen 103, button 2 (cancel) does not fit (too wide)" "$work/boundary.txt" ||
    fail "boundary: the cancel button's text not reported too wide"

# What it cannot use at all.
cp "$package/KOB.conf" "$work/a folder with spaces/UI.dll"
run not-a-library
expect_status not-a-library 2
grep -q "^uicheck: cannot load " "$work/not-a-library.txt" || fail "not-a-library: no reason given"
cp "$package/rapi.dll" "$work/a folder with spaces/UI.dll"
run no-exports
expect_status no-exports 2
grep -q "does not export GetString and GetPic" "$work/no-exports.txt" || fail "no-exports: the missing exports not named"

[ $failures -eq 0 ] && echo "uicheck: all checks passed"
exit $((failures > 0))
