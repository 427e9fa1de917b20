#!/usr/bin/env bash
# A signed release, made with a throwaway certificate: every PE file of both
# zips and of the installer verifies as signed by it (the maker's files as
# the maker gave them), each keeps the version resources it had unsigned,
# SHA256SUMS checks, and the password shows nowhere. A wrong password, a
# missing certificate or an unreachable time-stamp server is a clear error
# that leaves the folder's earlier release exactly as it was.
#
#   signing_test.sh PACKAGE_DIR WORK_DIR
set -uo pipefail
package=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work" || exit 1
pki=$work/pki
# The throwaway certificate goes whatever happens.
trap 'rm -rf "$pki"' EXIT
bash "$here/test_signer.sh" "$pki" || { echo "cannot make the test certificate"; exit 1; }
password=$(cat "$pki/password")
# The stand-ins as a device maker's files.
maker=$work/maker
mkdir -p "$maker" && for f in KOB.dll UI.dll KOB.conf readme.doc; do cp "$package/$f" "$maker/"; done

package_sh() { bash "$root/scripts/package.sh" --from "$package" --msi "$maker" "$@" 2>&1; }
# osslsigncode as package.sh finds it, noting every command line it is given.
real=$(command -v osslsigncode) || { echo "osslsigncode is not installed"; exit 1; }
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\nexec "%s" "$@"\n' "$work/signing-commands" "$real" >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"
export PATH="$work/bin:$PATH"

unsigned=$(package_sh --out "$work/unsigned") || { echo "the unsigned release failed: $unsigned"; exit 1; }
said=$(FLASHMEND_SIGN_PFX=$pki/signer.pfx FLASHMEND_SIGN_PASSWORD_FILE=$pki/password package_sh --out "$work/signed")
status=$?
[ $status -eq 0 ] || { echo "the signed release failed: $said"; exit 1; }
grep -qF -- "$password" <<<"$said" && fail "package.sh printed the password"
# The password reaches osslsigncode through its file, never as an argument.
grep -q -- "-readpass $pki/password" "$work/signing-commands" || fail "osslsigncode was not given the password file"
grep -qF -- "$password" "$work/signing-commands" && fail "the password was on osslsigncode's command line"

# The PE files in a folder, by their first bytes, whatever their names.
pe_files() { (cd "$1" && find . -type f -print0 | while IFS= read -r -d '' f; do
    [ "$(head -c 2 "$f")" = MZ ] && echo "${f#./}"; done | sort); }
verify() { osslsigncode verify -CAfile "$pki/ca.pem" -in "$1" 2>&1; }
signed_by_test_signer() { local v; v=$(verify "$1") && grep -q 'Flashmend test signer' <<<"$v"; }

for kind in win32.zip rehearsal.zip; do
    for side in unsigned signed; do
        mkdir -p "$work/open/$side-$kind" && unzip -q "$work/$side"/*-"$kind" -d "$work/open/$side-$kind"
    done
    signed_dir=$work/open/signed-$kind unsigned_dir=$work/open/unsigned-$kind
    files=$(pe_files "$signed_dir")
    [ "$files" = "$(pe_files "$unsigned_dir")" ] || fail "$kind: signing changed which files are programs"
    [ "$(wc -l <<<"$files")" -ge 3 ] || fail "$kind holds only these PE files: $files"
    while IFS= read -r f; do
        signed_by_test_signer "$signed_dir/$f" || fail "$kind: $f is not signed by the test certificate: $(verify "$signed_dir/$f")"
        signed_by_test_signer "$unsigned_dir/$f" && fail "$kind: $f is signed in the unsigned release"
        before=$(python3 "$here/pe_resources.py" "$unsigned_dir/$f") after=$(python3 "$here/pe_resources.py" "$signed_dir/$f")
        # Not every file has one (KobEnc.dll has none); the wizard must.
        [ -n "$before" ] || [[ $f != */Flashmend.exe ]] || fail "$kind: $f has no version resource to keep"
        [ "$before" = "$after" ] || fail "$kind: signing changed the version resources of $f"
    done <<<"$files"
done

# The installer: signed as a whole; inside, our programs signed and the
# maker's libraries byte for byte as the maker gave them.
msi=$(echo "$work/signed"/*.msi)
signed_by_test_signer "$msi" || fail "the installer is not signed by the test certificate: $(verify "$msi")"
mkdir -p "$work/open/msi" && (cd "$work/open/msi" && msiextract "$msi" >/dev/null) || fail "msiextract failed"
for f in Flashmend.exe KobEnc.dll; do
    inside=$(find "$work/open/msi" -name "$f" | head -1)
    [ -n "$inside" ] && signed_by_test_signer "$inside" || fail "the installer's $f is not signed"
done
for f in KOB.dll UI.dll; do
    inside=$(find "$work/open/msi" -name "$f" | head -1)
    [ -n "$inside" ] && cmp -s "$inside" "$maker/$f" || fail "the installer's $f is not the maker's own"
done

# The checksum list: exactly what the run made, each file right.
(cd "$work/signed" && sha256sum -c --strict SHA256SUMS >/dev/null) || fail "sha256sum -c SHA256SUMS fails"
listed=$(awk '{print $2}' "$work/signed/SHA256SUMS" | sort | tr '\n' ' ')
made=$(cd "$work/signed" && ls | grep -vx SHA256SUMS | sort | tr '\n' ' ')
[ "$listed" = "$made" ] || fail "SHA256SUMS lists '$listed', the folder holds '$made'"

# Refusals, each into the folder of the signed release: a clear message,
# and the release there untouched, with nothing half-made beside it.
(cd "$work/signed" && sha256sum * >"$work/before")
printf 'not-the-password\n' >"$work/wrong-password"
refusals=(
    "wrong password|cannot sign|FLASHMEND_SIGN_PFX=$pki/signer.pfx FLASHMEND_SIGN_PASSWORD_FILE=$work/wrong-password"
    "missing certificate|not a readable file|FLASHMEND_SIGN_PFX=$pki/absent.pfx FLASHMEND_SIGN_PASSWORD_FILE=$pki/password"
    "certificate not PKCS#12|cannot sign|FLASHMEND_SIGN_PFX=$pki/ca.pem FLASHMEND_SIGN_PASSWORD_FILE=$pki/password"
    "no password file named|FLASHMEND_SIGN_PASSWORD_FILE must name|FLASHMEND_SIGN_PFX=$pki/signer.pfx"
    "password file missing|not a readable file|FLASHMEND_SIGN_PFX=$pki/signer.pfx FLASHMEND_SIGN_PASSWORD_FILE=$pki/absent"
    "password without certificate|FLASHMEND_SIGN_PFX is not|FLASHMEND_SIGN_PASSWORD_FILE=$pki/password"
    "time-stamp server unreachable|cannot sign|FLASHMEND_SIGN_PFX=$pki/signer.pfx FLASHMEND_SIGN_PASSWORD_FILE=$pki/password FLASHMEND_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/"
)
for row in "${refusals[@]}"; do
    IFS='|' read -r name message settings <<<"$row"
    # shellcheck disable=SC2086
    said=$(env -u FLASHMEND_SIGN_PFX -u FLASHMEND_SIGN_PASSWORD_FILE -u FLASHMEND_SIGN_TIMESTAMP_URL $settings \
        bash "$root/scripts/package.sh" --from "$package" --msi "$maker" --out "$work/signed" 2>&1)
    status=$?
    [ $status -ne 0 ] || fail "$name: package.sh succeeded"
    grep -qF -- "$message" <<<"$said" || fail "$name: the message lacks '$message': $said"
    grep -qF -- "$password" <<<"$said" && fail "$name: the password was printed"
    (cd "$work/signed" && sha256sum * | cmp -s - "$work/before") || fail "$name: the earlier release changed: $(ls "$work/signed")"
done

[ $failures -eq 0 ] && echo "package signatures: all checks passed"
exit $((failures > 0))
