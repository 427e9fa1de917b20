#!/usr/bin/env bash
# The check of a maker's UI.dll, run as a maker runs it: it passes the
# product's own UI.dll, and names the slot, the screen and the control of a
# text too long for its control, and the entry and the screen of a missing
# picture (the stand-in's UI_FAULTS), with exit status 1; a file it cannot
# use gives 2, and so does a library that crashes, throws, hangs or ends the
# process (the faulty libraries of faulty_ui.cpp), with the reason, in
# bounded time and with no crash debugger left behind. It measures in the
# code page the texts are written for, and checks the titles' room.
#
#   uicheck_test.sh UICHECK_EXE PACKAGE_DIR WORK_DIR FAULTY_DIR
set -uo pipefail
uicheck=$1 package=$2 work=$3 faulty=$4
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/a folder with spaces" || exit 1
cp "$package/UI.dll" "$work/a folder with spaces/UI.dll" || exit 1
ui=$(winepath -w "$work/a folder with spaces/UI.dll")

# run NAME [VAR=VALUE...] [-- OPTION...]: the report in $work/NAME.txt, the
# status in $status.
run() {
    local name=$1
    shift
    local vars=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do vars+=("$1"); shift; done
    [ "${1:-}" = "--" ] && shift
    env "${vars[@]}" wine "$uicheck" "$@" "$ui" </dev/null 2>&1 | tr -d '\r' >"$work/$name.txt"
    status=${PIPESTATUS[0]}
}
# The lines that say what was found, without the lines naming the code page
# and the fonts (a font's name is in the system's language).
findings() { grep -av '^uicheck: [A-Z]:\\\|^uicheck: measured as ' "$work/$1.txt"; }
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
# Wine takes the code page from LC_ALL, installed locale or not.
run half-character-932 LC_ALL=ja_JP.UTF-8 UI_FAULTS=half-character
grep -q "system code page 932" "$work/half-character-932.txt" || fail "half-character-932: not run in code page 932"
expect_status half-character-932 1
expect_line half-character-932 "uicheck: 1 problem(s):"
expect_line half-character-932 "problem: readmeButtonText ends in the first byte of a double-byte character: the screen shows half a character"
run half-character-1252 LC_ALL=en_US.UTF-8 UI_FAULTS=half-character
expect_status half-character-1252 0

# Under code page 932 both ways: the system's (LC_ALL sets Wine's), and
# --code-page on a system of 1252.
run half-character-option LC_ALL=en_US.UTF-8 UI_FAULTS=half-character -- --code-page 932
expect_status half-character-option 1
expect_line half-character-option "problem: readmeButtonText ends in the first byte of a double-byte character: the screen shows half a character"

# Texts written for code page 932, checked as a system of 1252 shows them:
# no pass, each text that is no text there named. Measured as code page 932
# shows them, in a Japanese font: the same findings as on a Japanese system
# (whose title, 98 bytes, has no room for its suffix).
run japanese-1252 LC_ALL=en_US.UTF-8 UI_TEXTS=japanese
expect_status japanese-1252 2
expect_line japanese-1252 "uicheck: $ui, system code page 1252, measured in code page 1252"
grep -q "^unusable: welcomeHeading is not text in code page 1252: byte 0x[0-9A-F][0-9A-F] at offset [0-9]* " \
    "$work/japanese-1252.txt" || fail "japanese-1252: welcomeHeading not named as no text in 1252"
run japanese-932 LC_ALL=ja_JP.UTF-8 UI_TEXTS=japanese
expect_status japanese-932 1
grep -q "^problem: titleText (98 bytes) loses its version suffix" "$work/japanese-932.txt" ||
    fail "japanese-932: the title's lost suffix not named"
run japanese-option LC_ALL=en_US.UTF-8 UI_TEXTS=japanese -- --code-page 932
expect_status japanese-option 1
grep -q "^uicheck: measured as a system of code page 932 shows the texts (character set 128), in [A-Za-z]" \
    "$work/japanese-option.txt" || fail "japanese-option: the code page and the font measured in not stated"
grep -q "^  screen 103, control 1038 (heading font): fits, needs " "$work/japanese-option.txt" ||
    fail "japanese-option: the welcome heading not measured"
diff <(findings japanese-932) <(findings japanese-option) >"$work/japanese.diff" ||
    fail "japanese: --code-page 932 finds otherwise than a system of 932 ($work/japanese.diff)"

# Bytes that are no character of the code page measured, though no control
# character either, make the run unusable rather than measured as the
# placeholder the system would put in their place.
run no-character-932 LC_ALL=en_US.UTF-8 UI_FAULTS=no-character -- --code-page 932
expect_status no-character-932 2
grep -qF "unusable: readmeButtonText is not text in code page 932: bytes 0x85 0x40 at offset 8 are no character of code page 932" \
    "$work/no-character-932.txt" || fail "no-character-932: the two bytes not named"
run no-character-1252 LC_ALL=en_US.UTF-8 UI_FAULTS=no-character
expect_status no-character-1252 0

# A system whose code page is UTF-8: the English texts measure as they are;
# the Japanese set, written for 932, is no UTF-8.
run product-utf8 LC_ALL=en_US.UTF-8 -- --code-page 65001
expect_status product-utf8 0
expect_line product-utf8 "uicheck: $ui, system code page 1252, measured in code page 65001"
run japanese-utf8 LC_ALL=en_US.UTF-8 UI_TEXTS=japanese -- --code-page 65001
expect_status japanese-utf8 2
grep -q "^unusable: welcomeHeading is not text in code page 65001: " "$work/japanese-utf8.txt" ||
    fail "japanese-utf8: welcomeHeading not named as no UTF-8"

# A font without the script's glyphs measures placeholder boxes: unusable.
if [ -z "$(fc-list :lang=zh-cn family 2>/dev/null)" ]; then
    run no-glyphs LC_ALL=en_US.UTF-8 UI_TEXTS=japanese -- --code-page 936
    expect_status no-glyphs 2
    grep -q "^unusable: welcomeHeading on screen 103, control 1038: .* has no glyph for [0-9]* of its characters (the first U+[0-9A-F]*): the measurement is unreliable" \
        "$work/no-glyphs.txt" || fail "no-glyphs: welcomeHeading's missing glyphs not named"
else
    echo "uicheck: the missing-glyph case is left out: this system has a Chinese font"
fi

# A code page it cannot measure in is said, not measured in.
run no-code-page -- --code-page 1
expect_status no-code-page 2
expect_line no-code-page "uicheck: code page 1 is not an ANSI code page this system can measure in"

# The titles: a 99-byte title leaves no room for its version suffix.
run long-title UI_FAULTS=long-title
expect_status long-title 1
expect_line long-title "uicheck: 2 problem(s):"
grep -q "^problem: titleText (99 bytes) loses its version suffix: the title holds 99 bytes, which keep 0 of the suffix's [0-9]*; a title of at most [0-9]* bytes keeps it whole" \
    "$work/long-title.txt" || fail "long-title: the title's lost suffix not named"
grep -q "^problem: titleText is cut to [0-9]* bytes after an error" "$work/long-title.txt" ||
    fail "long-title: the title cut by the error suffix not named"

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
grep -q "^uicheck: cannot load .*: error 193: " "$work/not-a-library.txt" || fail "not-a-library: no reason given"
grep -q "%1" "$work/not-a-library.txt" && fail "not-a-library: the system's message with its insert left in"
cp "$package/rapi.dll" "$work/a folder with spaces/UI.dll"
run no-exports
expect_status no-exports 2
grep -q "does not export GetString and GetPic" "$work/no-exports.txt" || fail "no-exports: the missing exports not named"

# Libraries that fail in their own code. Each gives 2 and the reason, within
# the call limit set here and far within 60 s, and leaves no crash debugger
# (Wine's) running on this prefix.
debugger_left() {
    local pid
    for pid in $(pgrep winedbg); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}
limit=5
faulty_case() {
    local name=$1 reason=$2
    mkdir -p "$work/$name"
    local library=$work/$name/UI.dll
    [ -f "$library" ] || cp "$faulty/$name/UI.dll" "$library" || exit 1
    local started=$SECONDS
    env wine "$uicheck" --time-limit $limit "$(winepath -w "$library")" </dev/null 2>&1 | tr -d '\r' >"$work/$name.txt"
    status=${PIPESTATUS[0]}
    took=$((SECONDS - started))
    expect_status "$name" 2
    grep -qE "^uicheck: (cannot check .*UI\.dll: )?($reason)\$" "$work/$name.txt" ||
        fail "$name: not the reason \"$reason\" ($work/$name.txt)"
    [ $took -le 60 ] || fail "$name: took $took s"
    debugger_left && fail "$name: the crash debugger was started"
}
faulty_case dllmain-hangs "DllMain did not return within $limit s"
faulty_case writes-null \
    "GetString raised 0xC0000005 \(an access violation\) at UI\.dll\+0x[0-9A-F]+, writing address 0x00000000"
faulty_case throws "GetString called abort\(\): a C\+\+ exception that nothing caught, .*"
faulty_case overflows-stack "GetString raised 0xC00000FD \(a stack overflow\) at UI\.dll\+0x[0-9A-F]+"
faulty_case writes-past-table "GetString raised 0xC0000005 \(an access violation\) at .*, writing address 0x[0-9A-F]+"
faulty_case exits "the library ended the process during GetString \(exit status 0\)"
# Wine's loader catches a fault in DllMain and fails the load; Windows's
# leaves it to the process's handlers.
faulty_case dllmain-writes-null "DllMain raised 0xC0000005 \(an access violation\) at UI\.dll\+0x[0-9A-F]+, writing address 0x00000000|cannot load .*UI\.dll: error 998: .* \(its DllMain failed or faulted\)"
# Its own filter, which passes the fault on to the system's: still ours.
faulty_case replaces-filter \
    "GetString raised 0xC0000005 \(an access violation\) at UI\.dll\+0x[0-9A-F]+, writing address 0x00000000"
# A process it left behind holds the pipe, and must neither hold up the
# check nor outlive it.
faulty_case leaves-process "the library ended the process during GetString \(exit status 0\)"
[ $took -lt $limit ] || fail "leaves-process: waited for the call limit"
for pid in $(pgrep rundll32); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
        fail "leaves-process: the library's process outlived the check"
done
# A write just past the table, into the bytes the library must leave alone,
# is a problem, not a fault.
mkdir -p "$work/writes-just-past"
cp "$faulty/writes-just-past/UI.dll" "$work/writes-just-past/UI.dll" || exit 1
env wine "$uicheck" "$(winepath -w "$work/writes-just-past/UI.dll")" </dev/null 2>&1 | tr -d '\r' >"$work/writes-just-past.txt"
status=${PIPESTATUS[0]}
expect_status writes-just-past 1
expect_line writes-just-past "problem: GetString wrote past the end of the text table"
# An export directory that points outside the image (the library's own,
# otherwise sound: it is a problem report, exit 1, before the patch).
mkdir -p "$work/bad-exports"
cp "$faulty/none/UI.dll" "$work/bad-exports/UI.dll" || exit 1
env wine "$uicheck" "$(winepath -w "$work/bad-exports/UI.dll")" </dev/null >"$work/bad-exports-sound.txt" 2>&1
status=$?
expect_status bad-exports-sound 1
pe=$(od -An -tu4 -j60 -N4 "$work/bad-exports/UI.dll" | tr -d ' ')
# PE32: the optional header follows the 24-byte file header, and the export
# directory is the first entry of its data directories, 96 bytes in.
printf '\x00\x00\xff\x7f' | dd of="$work/bad-exports/UI.dll" bs=1 seek=$((pe + 24 + 96)) conv=notrunc status=none
faulty_case bad-exports "(.*GetProcAddress.* raised 0xC0000005 .*|.* does not export GetString and GetPic: .*)"

[ $failures -eq 0 ] && echo "uicheck: all checks passed"
exit $((failures > 0))
