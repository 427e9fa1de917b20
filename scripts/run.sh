#!/usr/bin/env bash
# The main job: builds what is missing and runs Flashmend.exe against the
# simulated device.
#
#   scripts/run.sh [options]
#
# With a display the real wizard opens for you to click through. Without one
# (or with --storyboard) the run is driven to its end by pressing each
# screen's proceed button, and a storyboard is written: one PNG per screen in
# the order shown and an index.html with the device calls beside them.
#
# Options:
#   --scenario NAME|FILE   a scenario of scenarios/ by name (healthy,
#                          image-fails-recovers, ...) or a scenario file, a
#                          relative path taken from the folder you run this
#                          in; default: the simulator's built-in healthy
#                          device, recorded as "healthy". A file that holds
#                          no scenario (empty, only comments, a recording
#                          without its head), that cannot be read, or whose
#                          name Windows takes for a device (nul.ini, AUX,
#                          com1.ini...) is refused; a file's bytes are
#                          never changed. A recording of the
#                          session recorder replays in the mode it was
#                          recorded in (unless a mode option below is given),
#                          with the recorded library's version in the titles,
#                          into storyboard/replay-<recording's name>
#   --normal               no mode: welcome and confirmation screens, even
#                          when the recording was made in another
#   --silent               unattended: no welcome or confirmation screen
#   --stress N             N unattended cycles, announced in a message box
#   --default-error TEXT   only report error 519 with TEXT
#   --texts boundary       UI.dll fills every text slot to its last byte, no
#                          terminator (UI_TEXTS=boundary)
#   --texts german|russian|japanese
#                          UI.dll's texts in that language and its code page
#                          (1252, 1251, 932), the wizard run under a locale of
#                          that language (LC_ALL), which sets Wine's code page;
#                          boundary-japanese fills every slot to its last byte
#                          with Japanese text, under the Japanese locale
#   --pictures marker      UI.dll's marker pictures (UI_PICTURES=marker), where
#                          the stand-in has that mode
#   --ui PATH              a maker's UI.dll in place of the package's; the
#                          storyboard folder also gets uicheck's report on it
#                          (uicheck.txt)
#   --record               run through the session recorder (a KOB.dll of its
#                          own) over the simulator; the recording is kept
#                          beside the storyboard under its own name
#                          (kob_recorded-<date>-<time>-<n>.ini), for --scenario
#   --recorded-pace        replay a recording (--scenario FILE) at the pace
#                          it was recorded at rather than at full speed
#   --storyboard           drive and record even when there is a display
#   --out DIR              storyboard folder (default storyboard/<scenario>)
#   --list                 list the scenarios and exit
#   -h, --help             this text
# --silent, --stress and --default-error are modes of one run: give one.
#
# The outcome history is turned on for the run (the user's policy value in
# the Wine prefix); the storyboard page shows the records it left.
#
# The last line says where the storyboard is and the outcome ("UseKOB" = 1
# finished, 0 error; absent when cancelled or when the recovery gave up),
# or why the wizard showed no screen or ended without an outcome (another
# Flashmend already running on the display, its exit code or crash, the
# display). Exit status: 0 when the run ended by itself with an outcome, 1
# when it showed no screen, ended without an outcome, failed, was refused or
# had to be stopped, 2 for wrong options.
# Environment: FLASHMEND_BUILD_ROOT (default build/), FLASHMEND_SKIP_SETUP=1.
set -uo pipefail
# Paths on the command line are the caller's.
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
# The stand-in's text sets: name, locale, code page, suite (one a line).
text_set_list=$root/standins/ui/text_sets.txt
text_sets=$(awk '!/^#/ && NF { printf "%s%s", sep, $1; sep = ", " }' "$text_set_list")

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; }
fail() { echo "run.sh: $*" >&2; exit 2; }
refuse() { echo "run.sh: refused: $*" >&2; exit 1; }
# Whether Windows opens a file of this name as a device whatever its folder:
# NUL, AUX, CON, PRN, COM1-9, LPT1-9, any case, any extension, blanks or
# dots after.
names_device() {
    local stem=${1##*/}
    stem=${stem%%.*}
    stem=${stem%%:*}
    stem=${stem%"${stem##*[! ]}"}
    [[ ${stem,,} =~ ^(nul|aux|con|prn|com[1-9]|lpt[1-9])$ ]]
}

scenario= silent=0 stress= default_error= have_default_error=0 force_storyboard=0 out= texts= pictures= record=0 pace= ui=
normal=0
while [ $# -gt 0 ]; do
    case $1 in
    --scenario) [ $# -ge 2 ] || fail "--scenario needs a name or a file"; scenario=$2; shift 2 ;;
    --scenario=*) scenario=${1#*=}; shift ;;
    --silent) silent=1; shift ;;
    --normal) normal=1; shift ;;
    --stress) [ $# -ge 2 ] || fail "--stress needs a count"; stress=$2; shift 2 ;;
    --stress=*) stress=${1#*=}; shift ;;
    --default-error) [ $# -ge 2 ] || fail "--default-error needs a text"; default_error=$2; have_default_error=1; shift 2 ;;
    --default-error=*) default_error=${1#*=}; have_default_error=1; shift ;;
    --texts) [ $# -ge 2 ] || fail "--texts needs a name ($text_sets)"; texts=$2; shift 2 ;;
    --texts=*) texts=${1#*=}; shift ;;
    --pictures) [ $# -ge 2 ] || fail "--pictures needs a name (marker)"; pictures=$2; shift 2 ;;
    --pictures=*) pictures=${1#*=}; shift ;;
    --ui) [ $# -ge 2 ] || fail "--ui needs the path of a UI.dll"; ui=$2; shift 2 ;;
    --ui=*) ui=${1#*=}; shift ;;
    --storyboard) force_storyboard=1; shift ;;
    --record) record=1; shift ;;
    --recorded-pace) pace=recorded; shift ;;
    --out) [ $# -ge 2 ] || fail "--out needs a folder"; out=$2; shift 2 ;;
    --out=*) out=${1#*=}; shift ;;
    --list)
        for f in scenarios/*.ini; do
            printf '%-24s %s\n' "$(basename "$f" .ini)" "$(sed -n 's/^description *= *//p' "$f" | head -1)"
        done
        exit 0 ;;
    -h | --help) usage; exit 0 ;;
    *) fail "unknown option '$1' (see --help)" ;;
    esac
done

modes=$((silent + (${#stress} > 0 ? 1 : 0) + have_default_error + normal))
[ $modes -le 1 ] || fail "--normal, --silent, --stress and --default-error are modes of one run: give one"
if [ -n "$stress" ]; then
    # The program reads at most seven characters of the count.
    [[ $stress =~ ^[0-9]{1,7}$ ]] || fail "--stress needs a count of 0 to 9999999 (0: until a pass fails)"
fi
# A setting UI.dll does not know would quietly give its normal texts.
# Wine takes the ANSI code page from the locale named in LC_ALL; the set-up
# generates the list's locales, so that Wine also reads the arguments as UTF-8.
if [ -n "$texts" ]; then
    texts_locale=$(awk -v name="$texts" '!/^#/ && $1 == name { print $2; found = 1 } END { exit !found }' \
        "$text_set_list") || fail "--texts takes $text_sets"
    [ "$texts_locale" = - ] || export LC_ALL=$texts_locale
fi
case $pictures in '' | marker) ;; *) fail "--pictures takes marker" ;; esac
if [ -n "$ui" ]; then
    [[ $ui = /* ]] || ui=$caller/$ui
    [ -f "$ui" ] || fail "--ui: no file '$ui'"
    ui=$(cd "$(dirname "$ui")" && pwd)/$(basename "$ui")
fi
args=
[ $silent -eq 1 ] && args="SilentMode"
[ -n "$stress" ] && args="STRESSTEST $stress"
# The program takes everything after the keyword as the text, blank included.
[ $have_default_error -eq 1 ] && args="DefaultError $default_error"

scenario_file= name=healthy
if [ -n "$scenario" ]; then
    given=$scenario
    [[ $given = /* ]] || given=$caller/$given
    if [ -f "$given" ]; then
        scenario_file=$(cd "$(dirname "$given")" && pwd)/$(basename "$given")
    elif [ -f "scenarios/$scenario.ini" ]; then
        scenario_file=$root/scenarios/$scenario.ini
    elif [ -f "scenarios/$scenario" ]; then
        scenario_file=$root/scenarios/$scenario
    else
        fail "no scenario '$scenario': give a file or one of: $(cd scenarios && ls *.ini | sed 's/\.ini$//' | tr '\n' ' ')"
    fi
    # A scenario is never changed nor run in place of another: an empty or
    # unreadable file, or one named as a device, is refused here, one without
    # a scenario in it (only comments, a recording without its head) by the
    # storyboard tool.
    [ -r "$scenario_file" ] || refuse "cannot read the scenario $scenario_file"
    [ -s "$scenario_file" ] || refuse "the scenario $scenario_file is empty (0 bytes): it holds no scenario"
    # Windows would open the device of that name, not the file (NUL reads
    # as nothing, AUX and COM1 wait for a device).
    names_device "$scenario_file" &&
        refuse "$(basename "$scenario_file") is a device's name on Windows, which the wizard would open in place of the file: give a copy of it under another name"
    name=$(basename "$scenario_file" .ini)
    # A recording names itself; two replays never share a folder.
    recorded_name=$(tr '\r' '\n' <"$scenario_file" | sed -n 's/^[[:space:]]*recorded\.file[[:space:]]*=[[:space:]]*//p' | head -1)
    [ -n "$recorded_name" ] && name=replay-$(printf '%s' "$recorded_name" | tr -c 'A-Za-z0-9._-' '_')
fi
[ $silent -eq 1 ] && name+="-silent"
[ -n "$stress" ] && name+="-stress$stress"
[ $have_default_error -eq 1 ] && name+="-default-error"
[ -n "$texts" ] && name+="-texts-$texts"
[ -n "$pictures" ] && name+="-pictures-$pictures"
[ -n "$ui" ] && name+="-ui"
[ $record -eq 1 ] && name+="-record"

interactive=0
if [ $force_storyboard -eq 0 ] && [ -n "${DISPLAY:-}" ] && [ "${CI:-}" != "true" ]; then
    interactive=1
fi

if [ "${FLASHMEND_SKIP_SETUP:-}" != "1" ]; then
    bash scripts/setup.sh >&2 || { echo "run.sh: set-up failed" >&2; exit 1; }
fi
build=${FLASHMEND_BUILD_ROOT:-$root/build}/windows
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset windows -B "$build" >/dev/null || { echo "run.sh: configuring the windows build failed" >&2; exit 1; }
fi
echo "run.sh: building the package" >&2
# Only what a run needs, so that a broken test elsewhere cannot stop it.
targets=(Flashmend KOB UI rapi storyboard)
[ $record -eq 1 ] && targets+=(KOB_recorder)
[ -n "$ui" ] && targets+=(uicheck)
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null ||
    { echo "run.sh: the build failed (run: cmake --build $build)" >&2; exit 1; }

# One display serves the run: none of the test suite's side-by-side desktops.
# shellcheck source=scripts/wine-env.sh
FLASHMEND_DESKTOPS=0 source scripts/wine-env.sh || { echo "run.sh: Wine or the display could not be prepared" >&2; exit 1; }

tool=$build/wizard-driver/bin/storyboard.exe
# A work folder of this run's own: two runs at once (a replay beside a
# recording, two replays of one file) never share the program's folder.
mkdir -p "$build/run" || fail "cannot create $build/run"
work=$(mktemp -d "$build/run/$name.XXXXXX") || fail "cannot create a work folder in $build/run"
common=(--package="$build/package" --work="$work" --name="$name")
# Without a mode option a recording starts in the mode it was recorded in.
[ $modes -eq 1 ] && common+=(--args="$args")
[ -n "$scenario_file" ] && common+=(--scenario="$scenario_file")
[ -n "$texts" ] && common+=(--texts="$texts")
[ -n "$pictures" ] && common+=(--pictures="$pictures")
[ $record -eq 1 ] && common+=(--recorder="$build/recorder/KOB.dll")
[ -n "$pace" ] && common+=(--pace="$pace")
[ -n "$ui" ] && common+=(--ui="$ui")

if [ $interactive -eq 1 ]; then
    echo "run.sh: the wizard opens on $DISPLAY (scenario: $name)" >&2
    result=$(wine "$tool" --interactive "${common[@]}" | tr -d '\r')
    status=$?
    sed -n 's/^refused: /run.sh: refused: /p' <<<"$result" >&2
    outcome=${result##*outcome: }
    echo "run.sh: $name: outcome $outcome"
    [ $record -eq 1 ] && echo "recordings: $work/$name/kob_recorded-*.ini (replay: --scenario FILE)"
    exit $status
fi

[ -n "$out" ] && [[ $out != /* ]] && out=$caller/$out
out=${out:-$root/storyboard/$name}
mkdir -p "$out" || fail "cannot create $out"
out=$(cd "$out" && pwd)
# Recordings in the folder stay: a capture is never thrown away.
rm -f "$out"/*.bmp "$out"/*.png "$out"/index.html "$out"/journal.log "$out"/recorder_journal.log
echo "run.sh: driving the wizard (scenario: $name)" >&2
result=$(wine "$tool" "${common[@]}" --out="$out" | tr -d '\r')
status=$?
# The run's folder goes once every recording it holds is in $out too; a
# capture that did not reach $out keeps the folder, and it is named.
leftover=0
for made in "$work"/*/kob_recorded-*.ini; do
    [ -e "$made" ] || continue
    cmp -s "$made" "$out/$(basename "$made")" || leftover=1
done
if [ $leftover -eq 0 ]; then rm -rf "$work"; else echo "run.sh: the run's folder stays, with its recordings: $work" >&2; fi
outcome=$(sed -n 's/^outcome: //p' <<<"$result")
if [ "$outcome" = refused ]; then
    sed -n 's/^refused: /run.sh: refused: /p' <<<"$result" >&2
    exit 1
fi
echo "$result" | sed '/^outcome:/d; /^recording:/d' >&2
for bmp in "$out"/*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
case $outcome in
finished) registry="UseKOB = 1" ;;
error) registry="UseKOB = 0" ;;
cancelled | "gave up" | "no screen: "* | "ended without an outcome: "*) registry="UseKOB absent" ;;
hung:*) registry="the wizard waits without end, as it did" ;;
*) registry="stopped" ;;
esac
screens=$(ls "$out"/*.png 2>/dev/null | wc -l)
if [ -n "$ui" ]; then
    wine "$build/fieldkit/uicheck.exe" "$(winepath -w "$ui" 2>/dev/null)" </dev/null 2>&1 | tr -d '\r' >"$out/uicheck.txt"
    echo "$(grep '^uicheck: ' "$out/uicheck.txt" | tail -1) (report: $out/uicheck.txt)"
fi
if [ $record -eq 1 ]; then
    recordings=$(sed -n 's/^recording: //p' <<<"$result")
    [ -n "$recordings" ] || echo "run.sh: the recorder left no recording" >&2
    for r in $recordings; do echo "recording: $out/$r (replay: --scenario $out/$r)"; done
fi
echo "storyboard: $out/index.html ($screens screens); outcome: ${outcome:-unknown} ($registry)"
exit $status
