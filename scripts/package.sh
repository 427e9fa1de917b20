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
# Both hold the policy template (Flashmend.admx, en-US/Flashmend.adml).
# Every text file in both zips has CR LF line ends (Notepad on Windows 7 and
# 8 shows LF-only text as one line), and every link in the kit's documents
# leads to a file inside the kit.
#
#   scripts/package.sh [--out DIR] [--from PACKAGE_DIR]   (default DIR: dist/)
#                      [--msi MAKER_DIR [--msi-version X.Y.Z]]
#
# --from zips a package folder that is already built, without building.
# --msi also makes flashmend-<its version>-win32.msi, a per-machine Windows
# Installer package of the wizard with the device maker's KOB.dll, UI.dll,
# KOB.conf and readme.doc from MAKER_DIR; --msi-version gives it a version
# of its own (default: the product's), raised to ship new maker's files.
# Every run writes SHA256SUMS beside what it made, and prints the paths.
#
# Signing: when FLASHMEND_SIGN_PFX names a PKCS#12 file, every program and
# library of both zips (ours; the maker's files are the maker's to sign) and
# the installer get an Authenticode signature before anything is packed. The
# password is read from the file FLASHMEND_SIGN_PASSWORD_FILE names, by
# osslsigncode itself, never from the command line or the environment;
# FLASHMEND_SIGN_TIMESTAMP_URL, when set, is an RFC 3161 time-stamp server.
# A run that cannot sign everything leaves nothing new in DIR.
#
# Environment: FLASHMEND_BUILD_ROOT (default build/), FLASHMEND_SKIP_SETUP=1
# skips the package check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/dist
package=
maker=
msi_version=
while [ $# -gt 0 ]; do
    case $1 in
    --out) [ $# -ge 2 ] || { echo "package.sh: --out needs a folder" >&2; exit 2; }; out=$2; shift 2 ;;
    --from) [ $# -ge 2 ] || { echo "package.sh: --from needs a package folder" >&2; exit 2; }; package=$2; shift 2 ;;
    --msi) [ $# -ge 2 ] || { echo "package.sh: --msi needs the folder of the maker's files" >&2; exit 2; }; maker=$2; shift 2 ;;
    --msi-version) [ $# -ge 2 ] || { echo "package.sh: --msi-version needs a version" >&2; exit 2; }; msi_version=$2; shift 2 ;;
    -h | --help) sed -n '2,39p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done
[ -z "$msi_version" ] || [ -n "$maker" ] || { echo "package.sh: --msi-version goes with --msi" >&2; exit 2; }

version=$(sed -nE 's/^project\(Flashmend VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
version=${version:-0}

# What the maker gives for the installer, checked before anything is built.
maker_files=(KOB.dll UI.dll KOB.conf readme.doc)
# A 32-bit Windows library (PE, machine i386, DLL flag): a 64-bit KOB.dll or
# an executable under that name would install, and the wizard would not start.
is_win32_dll() {
    local pe
    [ "$(head -c 2 "$1" | od -An -c | tr -d ' ')" = "MZ" ] || return 1
    pe=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
    [ -n "$pe" ] && [ "$(od -An -c -j "$pe" -N 4 "$1" | tr -d ' ')" = 'PE\0\0' ] || return 1
    [ "$(od -An -tx2 -j $((pe + 4)) -N 2 "$1" | tr -d ' ')" = 014c ] || return 1
    [ $(( 0x$(od -An -tx2 -j $((pe + 22)) -N 2 "$1" | tr -d ' ') & 0x2000 )) -ne 0 ]
}
if [ -n "$maker" ]; then
    [ -d "$maker" ] || { echo "package.sh: --msi $maker is not a folder (it must hold ${maker_files[*]})" >&2; exit 1; }
    maker=$(cd "$maker" && pwd)
    lacking=()
    for f in "${maker_files[@]}"; do [ -f "$maker/$f" ] || lacking+=("$f"); done
    [ ${#lacking[@]} -eq 0 ] ||
        { echo "package.sh: $maker lacks ${lacking[*]} (the installer needs the maker's ${maker_files[*]})" >&2; exit 1; }
    for f in KOB.dll UI.dll; do
        is_win32_dll "$maker/$f" || { echo "package.sh: $maker/$f is not a 32-bit Windows library" >&2; exit 1; }
    done
    # The simulator's version resource names it (UTF-16).
    if LC_ALL=C grep -qaP "$(printf 'device simulator' | sed 's/./&\\x00/g')" "$maker/KOB.dll"; then
        echo "package.sh: warning: $maker/KOB.dll is the device simulator; the installer will update no device" >&2
    fi
    msi_version=${msi_version:-$version}
    if ! [[ $msi_version =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,5})$ ]] || [ "${BASH_REMATCH[1]}" -gt 255 ] ||
        [ "${BASH_REMATCH[2]}" -gt 255 ] || [ "${BASH_REMATCH[3]}" -gt 65535 ]; then
        echo "package.sh: the installer's version '$msi_version' is not three numbers up to 255.255.65535" >&2
        exit 2
    fi
    command -v wixl >/dev/null || { echo "package.sh: --msi needs wixl (Debian package wixl; scripts/setup.sh installs it)" >&2; exit 1; }
fi

# The signing settings, checked before anything is built. The password file's
# content is never read here: osslsigncode reads it.
sign=
if [ -n "${FLASHMEND_SIGN_PFX:-}" ]; then
    [ -f "$FLASHMEND_SIGN_PFX" ] && [ -r "$FLASHMEND_SIGN_PFX" ] ||
        { echo "package.sh: FLASHMEND_SIGN_PFX names $FLASHMEND_SIGN_PFX, which is not a readable file" >&2; exit 1; }
    [ -n "${FLASHMEND_SIGN_PASSWORD_FILE:-}" ] ||
        { echo "package.sh: FLASHMEND_SIGN_PASSWORD_FILE must name the file that holds the certificate's password" >&2; exit 1; }
    [ -f "$FLASHMEND_SIGN_PASSWORD_FILE" ] && [ -r "$FLASHMEND_SIGN_PASSWORD_FILE" ] ||
        { echo "package.sh: FLASHMEND_SIGN_PASSWORD_FILE names $FLASHMEND_SIGN_PASSWORD_FILE, which is not a readable file" >&2; exit 1; }
    command -v osslsigncode >/dev/null ||
        { echo "package.sh: signing needs osslsigncode (Debian package osslsigncode; scripts/setup.sh installs it)" >&2; exit 1; }
    sign=1
elif [ -n "${FLASHMEND_SIGN_PASSWORD_FILE:-}${FLASHMEND_SIGN_TIMESTAMP_URL:-}" ]; then
    echo "package.sh: FLASHMEND_SIGN_PASSWORD_FILE or FLASHMEND_SIGN_TIMESTAMP_URL is set but FLASHMEND_SIGN_PFX is not" >&2
    exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
# One run at a time per output folder: two would write the same files.
exec 9>"$out/.package.lock"
flock 9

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
# The policy template, from the source tree, as SOURCE=NAME-IN-ZIP.
product_extras=(
    "release/Flashmend.admx=Flashmend.admx"
    "release/en-US/Flashmend.adml=en-US/Flashmend.adml"
)
# What the installer takes from the product (the product's own texts,
# KOB.conf and read-me give way to the maker's files).
msi_product_files=(Flashmend.exe KobEnc.dll kobenc.h libKobEnc.dll.a README.txt Flashmend.admx en-US/Flashmend.adml)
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

stage=$(mktemp -d)
made=()
# Whatever ends the run early takes its half-made files with it.
trap 'rm -rf "$stage" "$out/SHA256SUMS.partial"; for f in "${made[@]}"; do rm -f "$out/$f.partial" "$out/$f.partial.signed"; done' EXIT
trap 'exit 1' INT TERM HUP

# A text file for Notepad: the version filled in, CR LF line ends.
text_file() { sed "s/@VERSION@/$version/g; s/\$/\r/" "$1" >"$2"; }

# copy_entries DEST SOURCE=NAME...: each SOURCE (relative to the source tree
# or absolute) to DEST/NAME.
copy_entries() {
    local dest=$1 entry from to
    shift
    for entry in "$@"; do
        from=${entry%%=*} to=${entry#*=}
        [[ $from = /* ]] || from=$root/$from
        [ -e "$from" ] || { echo "package.sh: $from is missing" >&2; exit 1; }
        mkdir -p "$(dirname "$dest/$to")"
        cp -r "$from" "$dest/$to"
    done
}

# zip_folder NAME: zips $stage/NAME into $out/NAME.zip.partial; the run's
# files get their final names together at the end, so a failed run leaves
# no zip that looks complete.
zip_folder() {
    made+=("$1.zip")
    rm -f "$out/$1.zip.partial"
    (cd "$stage" && zip -q -r -X "$out/$1.zip.partial" "$1")
}

# sign_file FILE: an Authenticode signature (SHA-256) in place. osslsigncode
# writes a new file; it replaces the old one only when signing succeeded.
sign_file() {
    local args=(sign -pkcs12 "$FLASHMEND_SIGN_PFX" -readpass "$FLASHMEND_SIGN_PASSWORD_FILE" -h sha256
        -n "Flashmend $version")
    [ -z "${FLASHMEND_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$FLASHMEND_SIGN_TIMESTAMP_URL")
    local said
    # A time-stamp server that never answers must not hold the release up.
    if ! said=$(timeout --foreground 300 osslsigncode "${args[@]}" -in "$1" -out "$1.signed" 2>&1) || [ ! -s "$1.signed" ]; then
        echo "package.sh: cannot sign ${1#"$stage"/} with $FLASHMEND_SIGN_PFX (a wrong password, a file that is not PKCS#12, or no time stamp):" >&2
        echo "$said" | grep -v '^Succeeded$' >&2
        rm -f "$1.signed"
        exit 1
    fi
    mv -f "$1.signed" "$1"
}

product=flashmend-$version-win32
mkdir "$stage/$product"
for f in "${product_files[@]}"; do cp "$package/$f" "$stage/$product/"; done
copy_entries "$stage/$product" "${product_extras[@]}"
text_file docs/release/README.txt "$stage/$product/README.txt"

rehearsal=flashmend-$version-rehearsal
cp -r "$stage/$product" "$stage/$rehearsal"
for f in "${rehearsal_files[@]}"; do cp "$package/$f" "$stage/$rehearsal/"; done
copy_entries "$stage/$rehearsal" "${rehearsal_extras[@]}"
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

# Every program and library, signed before anything is packed.
if [ -n "$sign" ]; then
    while IFS= read -r -d '' f; do
        sign_file "$f"
    done < <(find "$stage/$product" "$stage/$rehearsal" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
fi

if [ -n "$maker" ]; then
    msi=flashmend-$msi_version-win32.msi
    made+=("$msi")
    mkdir "$stage/msi"
    for f in "${msi_product_files[@]}"; do
        mkdir -p "$(dirname "$stage/msi/$f")" && cp "$stage/$product/$f" "$stage/msi/$f"
    done
    for f in "${maker_files[@]}"; do cp "$maker/$f" "$stage/msi/"; done
    # The same version always gives the same product code (a name-based
    # UUID under the upgrade code), and every other version another one.
    upgrade_code=$(sed -nE 's/.*UpgradeCode="\{([0-9A-Fa-f-]+)\}".*/\1/p' release/Flashmend.wxs)
    product_code=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), "Flashmend " + sys.argv[2])).upper())' \
        "$upgrade_code" "$msi_version")
    rm -f "$out/$msi.partial"
    if ! said=$(cd "$stage/msi" && wixl -a x86 -D Version="$msi_version" -D ProductCode="{$product_code}" \
        -o "$out/$msi.partial" "$root/release/Flashmend.wxs" 2>&1); then
        echo "package.sh: wixl could not make the installer:" >&2
        echo "$said" >&2
        exit 1
    fi
    [ -z "$sign" ] || sign_file "$out/$msi.partial"
fi

zip_folder "$product"
zip_folder "$rehearsal"

# Everything made, under its final name, and the checksums of it all.
for f in "${made[@]}"; do mv -f "$out/$f.partial" "$out/$f"; done
(cd "$out" && sha256sum -- "${made[@]}" >SHA256SUMS.partial && mv -f SHA256SUMS.partial SHA256SUMS)
made=()
for f in "$product.zip" "$rehearsal.zip" ${maker:+"$msi"} SHA256SUMS; do echo "$out/$f"; done
