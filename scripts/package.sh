#!/usr/bin/env bash
# Builds the Windows package and makes the two release zips:
#
#   flashmend-<version>-win32.zip      the product: Flashmend.exe, UI.dll,
#       KOB.conf, readme.doc, the KobEnc SDK (KobEnc.dll, kobenc.h,
#       libKobEnc.dll.a) and README.txt. No stand-in: on a user's machine
#       KOB.dll comes from the device's maker and rapi.dll from the system.
#   flashmend-<version>-rehearsal.zip  the same, plus the device simulator as
#       KOB.dll, the stand-in rapi.dll, the scenario library and
#       REHEARSAL.txt: for rehearsing updates and failures without hardware,
#       and the session recorder in recorder/ (with recorder-setup.exe and its
#       README.md) for capturing a field problem, and the makers' checks
#       uicheck.exe and kobcheck.exe.
#
# Every text file in both zips has CR LF line ends (Notepad on Windows 7 and
# 8 shows LF-only text as one line), and every link in the kit's documents
# leads to a file inside the kit.
#
#   scripts/package.sh [--out DIR] [--from PACKAGE_DIR]   (default DIR: dist/)
#
# --from zips a package folder that is already built, without building.
# Prints the paths of the two zips. Environment: FLASHMEND_BUILD_ROOT
# (default build/), FLASHMEND_SKIP_SETUP=1 skips the package check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/dist
package=
while [ $# -gt 0 ]; do
    case $1 in
    --out) [ $# -ge 2 ] || { echo "package.sh: --out needs a folder" >&2; exit 2; }; out=$2; shift 2 ;;
    --from) [ $# -ge 2 ] || { echo "package.sh: --from needs a package folder" >&2; exit 2; }; package=$2; shift 2 ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ -z "$package" ]; then
    build=${FLASHMEND_BUILD_ROOT:-$root/build}/windows
    [ "${FLASHMEND_SKIP_SETUP:-}" = "1" ] || bash scripts/setup.sh >&2
    cmake --preset windows -B "$build" >/dev/null
    cmake --build "$build" -j"${JOBS:-$(nproc)}" --target Flashmend KOB UI rapi KobEnc KOB_recorder recorder_setup uicheck kobcheck >&2
    package=$build/package
fi

# What the product zip holds, from the package folder. Nothing that stands in
# for a library of the device's maker or of the system may be listed here.
product_files=(Flashmend.exe UI.dll KOB.conf readme.doc KobEnc.dll kobenc.h libKobEnc.dll.a)
# What the rehearsal kit adds, from the package folder.
rehearsal_files=(KOB.dll rapi.dll)
# Folders and files the rehearsal kit adds, as SOURCE=NAME-IN-ZIP, SOURCE
# relative to the source tree or absolute. A new rehearsal tool is one more
# line here.
rehearsal_extras=(
    "scenarios=scenarios"
    "standins/SCENARIOS.md=scenarios/SCENARIOS.md"
    # The session recorder is built beside the package folder, never in it:
    # under its own name it would take the simulator's place.
    "$package/../recorder/KOB.dll=recorder/KOB.dll"
    "$package/../recorder/recorder-setup.exe=recorder/recorder-setup.exe"
    "fieldkit/recorder/README.md=recorder/README.md"
    # The checks a maker of UI.dll or of KOB.dll runs on it.
    "$package/../fieldkit/uicheck.exe=uicheck.exe"
    "$package/../fieldkit/kobcheck.exe=kobcheck.exe"
)
# Links of the source tree's documents and where they lead in the kit, as
# FROM=TO; the kit's test checks that every link resolves inside the kit.
kit_links=(
    "../fieldkit/recorder/README.md=../recorder/README.md"
    "../standins/SCENARIOS.md=SCENARIOS.md"
    "../../standins/SCENARIOS.md=../scenarios/SCENARIOS.md"
    "../../scenarios/README.md=../scenarios/README.md"
    "../../docs/release/REHEARSAL.txt=../REHEARSAL.txt"
)
# Names the product zip must never hold, whatever the list above says.
forbidden_in_product=(KOB.dll rapi.dll kob_scenario.ini)

for f in "${product_files[@]}" "${rehearsal_files[@]}"; do
    [ -f "$package/$f" ] || { echo "package.sh: $f is missing from $package" >&2; exit 1; }
done
for f in "${forbidden_in_product[@]}"; do
    for p in "${product_files[@]}"; do
        [ "${p,,}" != "${f,,}" ] || { echo "package.sh: $f must not be in the product zip" >&2; exit 1; }
    done
done

version=$(sed -nE 's/^project\(Flashmend VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
version=${version:-0}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# A text file for Notepad: the version filled in, CR LF line ends.
text_file() { sed "s/@VERSION@/$version/g; s/\$/\r/" "$1" >"$2"; }

# zip_folder NAME: zips $stage/NAME into $out/NAME.zip, written beside the
# final name and renamed, so a failed run leaves no zip that looks complete.
zip_folder() {
    rm -f "$out/$1.zip.partial"
    (cd "$stage" && zip -q -r -X "$out/$1.zip.partial" "$1")
    mv -f "$out/$1.zip.partial" "$out/$1.zip"
    echo "$out/$1.zip"
}

product=flashmend-$version-win32
mkdir "$stage/$product"
for f in "${product_files[@]}"; do cp "$package/$f" "$stage/$product/"; done
text_file docs/release/README.txt "$stage/$product/README.txt"

rehearsal=flashmend-$version-rehearsal
cp -r "$stage/$product" "$stage/$rehearsal"
for f in "${rehearsal_files[@]}"; do cp "$package/$f" "$stage/$rehearsal/"; done
for entry in "${rehearsal_extras[@]}"; do
    from=${entry%%=*} to=${entry#*=}
    [[ $from = /* ]] || from=$root/$from
    [ -e "$from" ] || { echo "package.sh: $from is missing" >&2; exit 1; }
    mkdir -p "$(dirname "$stage/$rehearsal/$to")"
    cp -r "$from" "$stage/$rehearsal/$to"
done
text_file docs/release/REHEARSAL.txt "$stage/$rehearsal/REHEARSAL.txt"

# The kit's documents lead to the kit's own files.
for doc in "$stage/$rehearsal"/scenarios/*.md "$stage/$rehearsal"/recorder/*.md; do
    for link in "${kit_links[@]}"; do
        from=${link%%=*} to=${link#*=}
        sed -i "s|]($from|]($to|g" "$doc"
    done
done

# CR LF in every text file of both folders (grep -I skips binary files);
# lines that have it already keep it.
while IFS= read -r -d '' f; do
    grep -Iq . "$f" && perl -pi -e 's/\r?\n/\r\n/' "$f"
done < <(find "$stage" -type f -print0)

zip_folder "$product"
zip_folder "$rehearsal"
