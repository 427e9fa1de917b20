#!/usr/bin/env bash
# The installer a device maker builds (package.sh --msi), under Wine: the
# refusals of a wrong maker's folder; a silent per-machine install into
# Program Files\Tarnwick\Flashmend with its Start menu entry and its row in
# the installed-programs list; the installed wizard run where it is, with
# the stand-ins as the maker's files; an upgrade to a newer (signed)
# version replacing the older one, and no downgrade; a silent removal that
# leaves no file and no registry key of the installer's.
#
#   installer_test.sh PACKAGE_DIR INSTALLED_RUN_EXE WORK_DIR
set -uo pipefail
package=$1 driver=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work" || exit 1
maker=$work/maker
# The throwaway certificate goes whatever happens.
trap 'rm -rf "$work/pki"' EXIT
mkdir -p "$maker" && for f in KOB.dll UI.dll KOB.conf readme.doc; do cp "$package/$f" "$maker/"; done
# Told apart from the product's own UI.dll and KOB.conf: a UI.dll with a few
# bytes after its image (which Windows does not load) and a platform of its
# own.
printf 'maker' >>"$maker/UI.dll"
printf '[PLATFORM]=MK4700\r\n' >"$maker/KOB.conf"
package_sh() { bash "$root/scripts/package.sh" --from "$package" "$@" 2>&1; }

# --- Refusals: each a clear message, and nothing made ------------------------
mkdir -p "$work/lacking" && cp "$maker/KOB.dll" "$maker/KOB.conf" "$work/lacking/"
mkdir -p "$work/program" && cp "$maker"/* "$work/program/" && cp "$package/Flashmend.exe" "$work/program/UI.dll"
# A KOB.dll built for x64: the machine field of its PE header says 0x8664.
mkdir -p "$work/x64" && cp "$maker"/* "$work/x64/"
pe=$(od -An -tu4 -j 60 -N 4 "$work/x64/KOB.dll" | tr -d ' ')
printf '\x64\x86' | dd of="$work/x64/KOB.dll" bs=1 seek=$((pe + 4)) conv=notrunc status=none
refusals=(
    "no such folder|is not a folder|--msi $work/absent"
    "a file, not a folder|is not a folder|--msi $maker/KOB.conf"
    "maker's files lacking|lacks UI.dll readme.doc|--msi $work/lacking"
    "a program as UI.dll|UI.dll is not a 32-bit Windows library|--msi $work/program"
    "a 64-bit KOB.dll|KOB.dll is not a 32-bit Windows library|--msi $work/x64"
    "a version of two numbers|is not three numbers|--msi $maker --msi-version 1.5"
    "a version past the installer's range|is not three numbers|--msi $maker --msi-version 256.0.0"
    "a version without the installer|--msi-version goes with --msi|--msi-version 1.5.0"
)
for row in "${refusals[@]}"; do
    IFS='|' read -r name message options <<<"$row"
    out=$work/refused
    rm -rf "$out"
    # shellcheck disable=SC2086
    said=$(package_sh $options --out "$out")
    status=$?
    [ $status -ne 0 ] || fail "$name: package.sh succeeded"
    grep -qF -- "$message" <<<"$said" || fail "$name: the message lacks '$message': $said"
    [ -z "$(ls -A "$out" 2>/dev/null)" ] || fail "$name: package.sh left $(ls "$out")"
done

# --- Two versions; the newer one signed ---------------------------------------
said=$(package_sh --msi "$maker" --out "$work/v1") || { echo "the installer did not build: $said"; exit 1; }
grep -q "is the device simulator" <<<"$said" || fail "no warning that the maker's KOB.dll is the simulator"
v1=$(echo "$work"/v1/flashmend-*-win32.msi)
version1=$(msiinfo export "$v1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" {print $2}')
# The newer version ships a new read-me of the maker's, to show the files
# are replaced.
cp -r "$maker" "$work/maker2" && printf 'The second edition of the read-me.\r\n' >"$work/maker2/readme.doc"
bash "$here/test_signer.sh" "$work/pki" >/dev/null || { echo "cannot make the test certificate"; exit 1; }
said=$(FLASHMEND_SIGN_PFX=$work/pki/signer.pfx FLASHMEND_SIGN_PASSWORD_FILE=$work/pki/password \
    package_sh --msi "$work/maker2" --msi-version 1.5.0 --out "$work/v2") || { echo "the newer installer did not build: $said"; exit 1; }
v2=$work/v2/flashmend-1.5.0-win32.msi
[ -f "$v2" ] || fail "the newer installer is not named by its version: $(ls "$work/v2")"
said=$(package_sh --msi "$maker" --out "$work/v1again") || fail "the installer did not build a second time: $said"

property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p {print $2}'; }
[ "$(property "$v1" ProductName)" = Flashmend ] || fail "ProductName: $(property "$v1" ProductName)"
[ "$(property "$v1" Manufacturer)" = Tarnwick ] || fail "Manufacturer: $(property "$v1" Manufacturer)"
[ "$(property "$v1" ALLUSERS)" = 1 ] || fail "the installer is not per-machine"
[ "$(property "$v2" ProductVersion)" = 1.5.0 ] || fail "the newer installer's version: $(property "$v2" ProductVersion)"
[ "$(property "$v1" UpgradeCode)" = "$(property "$v2" UpgradeCode)" ] || fail "the upgrade code changed with the version"
code1=$(property "$v1" ProductCode) code2=$(property "$v2" ProductCode)
[ -n "$code1" ] && [ "$code1" != "$code2" ] || fail "both versions have the product code $code1"
[ "$(property "$work"/v1again/*.msi ProductCode)" = "$code1" ] || fail "a rebuild of $version1 has another product code"
# The Start menu entry starts the wizard in its own folder, where it reads
# its files.
shortcut=$(msiinfo export "$v1" Shortcut | tr -d '\r' | awk -F'\t' '$2 == "ProgramMenuFolder" {print $3 "|" $12}')
[ "$shortcut" = "Flashmend|INSTALLDIR" ] || fail "the Start menu entry (name|working folder): '$shortcut'"

# --- Under Wine -----------------------------------------------------------------
c=$(winepath -u 'C:\' 2>/dev/null | tr -d '\r')
installed=$c/Program\ Files/Tarnwick/Flashmend
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The registry's keys under Software, and the files the installer may touch.
keys() {
    local hive
    for hive in HKLM HKCU; do
        wine reg export "$hive\\Software" "$(winepath -w "$work/$hive.reg" | tr -d '\r')" /y >/dev/null 2>&1
        iconv -f UTF-16LE -t UTF-8 "$work/$hive.reg" | tr -d '\r' | grep '^\['
    done | LC_ALL=C sort
}
files() { (cd "$c" && find "Program Files" ProgramData windows/Installer users/*/AppData/Roaming/Microsoft/Windows 2>/dev/null |
    LC_ALL=C sort); }
# What Windows Installer makes for itself at its first install in a system
# and keeps for every later package: its registry containers (no product,
# component or upgrade code below them) and its empty cache folder.
installer_own_keys='^\[HKEY_LOCAL_MACHINE\\Software\\(Classes\\Installer(\\(Features|Products|UpgradeCodes))?|Microsoft\\Windows\\CurrentVersion\\Installer(\\UpgradeCodes|\\UserData(\\S-1-5-18(\\Components|\\Products)?)?)?)\]$'
# left BEFORE AFTER [ALLOWED]: the lines AFTER has and BEFORE had not (but
# those ALLOWED matches), and the lines BEFORE had and AFTER has not.
left() {
    LC_ALL=C comm -13 "$1" "$2" | { [ -n "${3:-}" ] && grep -vE "$3" || cat; }
    LC_ALL=C comm -23 "$1" "$2" | sed 's/^/gone: /'
}
start_menu_entry() { find "$c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$c"/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs -maxdepth 1 -name Flashmend.lnk 2>/dev/null; }
entry() { wine reg query "$uninstall\\$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v v="$2" '$1 == v {$1 = ""; $2 = ""; sub(/^ +/, ""); print}'; }
msiexec() { wine msiexec "$@" </dev/null >/dev/null 2>&1; }
run_installed() {
    local result
    mkdir -p "$work/run-$1" "$work/remote-api" && cp "$package/rapi.dll" "$work/remote-api/"
    result=$(wine "$driver" "$installed" "$work/run-$1" "$work/remote-api" </dev/null 2>&1 | tr -d '\r')
    grep -qx 'outcome: finished' <<<"$result" || fail "$1: the installed wizard did not finish: $result"
    grep -q 'Initialization' "$work/run-$1/kob_journal.log" 2>/dev/null ||
        fail "$1: the installed wizard did not use the maker's KOB.dll"
}

# A copy left by an earlier run of this test goes first.
for code in "$code1" "$code2"; do msiexec /x "$code" /qn; done
keys >"$work/keys-before"
files >"$work/files-before"

msiexec /i "$(winepath -w "$v1" | tr -d '\r')" /qn || fail "msiexec /i of $version1 failed"
got=$(cd "$installed" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$got" = "Flashmend.admx Flashmend.exe KOB.conf KOB.dll KobEnc.dll README.txt UI.dll en-US/Flashmend.adml kobenc.h libKobEnc.dll.a readme.doc " ] ||
    fail "installed into Program Files\\Tarnwick\\Flashmend: '$got'"
for f in KOB.dll UI.dll KOB.conf readme.doc; do
    cmp -s "$installed/$f" "$maker/$f" || fail "the installed $f is not the maker's"
done
[ -n "$(start_menu_entry)" ] || fail "no Start menu entry"
[ "$(entry "$code1" DisplayName)" = Flashmend ] || fail "installed programs: name '$(entry "$code1" DisplayName)'"
[ "$(entry "$code1" DisplayVersion)" = "$version1" ] || fail "installed programs: version '$(entry "$code1" DisplayVersion)'"
[ "$(entry "$code1" Publisher)" = Tarnwick ] || fail "installed programs: publisher '$(entry "$code1" Publisher)'"
run_installed "$version1"

msiexec /i "$(winepath -w "$v2" | tr -d '\r')" /qn || fail "msiexec /i of 1.5.0 (the upgrade) failed"
[ -z "$(entry "$code1" DisplayName)" ] || fail "the upgrade left $version1 in the installed programs"
[ "$(entry "$code2" DisplayVersion)" = 1.5.0 ] || fail "after the upgrade: version '$(entry "$code2" DisplayVersion)'"
cmp -s "$installed/readme.doc" "$work/maker2/readme.doc" || fail "the upgrade did not replace readme.doc"
osslsigncode verify -CAfile "$work/pki/ca.pem" -in "$installed/Flashmend.exe" >/dev/null 2>&1 ||
    fail "the upgraded Flashmend.exe is not the signed one"
run_installed 1.5.0

msiexec /i "$(winepath -w "$v1" | tr -d '\r')" /qn && fail "the older version installed over the newer"
[ "$(entry "$code2" DisplayVersion)" = 1.5.0 ] || fail "the refused downgrade changed the installed version"

msiexec /x "$code2" /qn || fail "msiexec /x failed"
[ ! -e "$c/Program Files/Tarnwick" ] || fail "removal left $(cd "$c/Program Files" && find Tarnwick)"
[ -z "$(start_menu_entry)" ] || fail "removal left the Start menu entry"
# The wizard's runs left their outcome in HKCU Software\Tarnwick, as every
# run does; the installer itself has nothing there.
wine reg delete 'HKCU\Software\Tarnwick' /v UseKOB /f >/dev/null 2>&1
keys | grep -vxF '[HKEY_CURRENT_USER\Software\Tarnwick]' >"$work/keys-after"
grep -vxF '[HKEY_CURRENT_USER\Software\Tarnwick]' "$work/keys-before" >"$work/keys-before-own"
left "$work/keys-before-own" "$work/keys-after" "$installer_own_keys" >"$work/keys-left"
[ ! -s "$work/keys-left" ] || fail "removal left registry keys: $(cat "$work/keys-left")"
files >"$work/files-after"
cache=
[ -n "$(ls -A "$c/windows/Installer" 2>/dev/null)" ] || cache='^windows/Installer$'
left "$work/files-before" "$work/files-after" "$cache" >"$work/files-left"
[ ! -s "$work/files-left" ] || fail "removal left files: $(cat "$work/files-left")"

[ $failures -eq 0 ] && echo "package installer: all checks passed"
exit $((failures > 0))
