#!/usr/bin/env bash
# KobEnc.dll in a 32-bit process on a file far larger than its address space
# could hold whole: packs and unpacks a 3 GiB file under Wine, checks that the
# container is byte for byte the one libkobenc.so makes of the same file and
# that the round trip gives the file back. A manual measurement, not a test:
# it needs about 12 GiB of disk and a few minutes.
#
#   bench/wine_large_file.sh [SIZE_MIB]        (default 3072)
#
# Needs build/native (kobenc_file_run) and build/windows (the package with
# kobenc_file_run.exe); FLASHMEND_BUILD_ROOT as for scripts/test.sh. Export
# WINEPREFIX first when several checkouts run Wine at once.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_root=${FLASHMEND_BUILD_ROOT:-$root/build}
size_mib=${1:-3072}
native="$build_root/native/bench/kobenc_file_run"
windows="$build_root/windows/package/kobenc_file_run.exe"
for f in "$native" "$windows"; do
    [[ -f "$f" ]] || { echo "missing $f: build the native and windows presets first" >&2; exit 1; }
done

# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"

work="$(mktemp -d "$build_root/kobenc-wine-large-XXXXXX")"
trap 'rm -rf "$work"' EXIT
label="firmware image"
header_length=32
win() { winepath -w "$1"; }

# "<wall seconds> s, peak <MiB> MiB" of a command; wine starts the program in
# its own process, so /usr/bin/time sees the 32-bit program's peak.
measure() {
    /usr/bin/time -f '%e s, peak %M' -o "$work/time" "$@"
    awk '{ printf "%s %s %s %.1f MiB", $1, $2, $3, $4 / 1024 }' "$work/time"
}

echo "source: $size_mib MiB of random bytes in $work"
head -c $((size_mib << 20)) /dev/urandom >"$work/source"

t_native=$(measure "$native" encrypt "$label" "$work/source" "$work/native-container")
t_encrypt=$(measure wine "$windows" encrypt "$label" "$(win "$work/source")" "$(win "$work/container")")
cmp "$work/native-container" "$work/container"
echo "KobEnc.dll MyEncryptFile: $t_encrypt (libkobenc.so: $t_native); containers identical, $(stat -c %s "$work/container") bytes"
rm "$work/native-container"

t_decrypt=$(measure wine "$windows" decrypt $header_length "$(win "$work/container")" "$(win "$work/header")" \
    "$(win "$work/data")")
cmp "$work/source" "$work/data"
echo "KobEnc.dll MyDecryptFile: $t_decrypt; data identical to the source; header: $(cat "$work/header")"
