#!/usr/bin/env bash
# Builds the Windows package and zips everything a Windows user needs side by
# side: Flashmend.exe, KOB.dll, UI.dll, rapi.dll, KOB.conf, readme.doc, and
# KobEnc.dll with its header kobenc.h and import library libKobEnc.dll.a.
#
#   scripts/package.sh [--out DIR]      (default DIR: dist/)
#
# Prints the path of the zip. Environment: FLASHMEND_BUILD_ROOT (default
# build/), FLASHMEND_SKIP_SETUP=1 skips the package check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/dist
while [ $# -gt 0 ]; do
    case $1 in
    --out) [ $# -ge 2 ] || { echo "package.sh: --out needs a folder" >&2; exit 2; }; out=$2; shift 2 ;;
    -h | --help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done

[ "${FLASHMEND_SKIP_SETUP:-}" = "1" ] || bash scripts/setup.sh >&2
build=${FLASHMEND_BUILD_ROOT:-$root/build}/windows
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target Flashmend KOB UI rapi KobEnc >&2

files=(Flashmend.exe KOB.dll UI.dll rapi.dll KOB.conf readme.doc KobEnc.dll kobenc.h libKobEnc.dll.a)
for f in "${files[@]}"; do
    [ -f "$build/package/$f" ] || { echo "package.sh: $f is missing from $build/package" >&2; exit 1; }
done

version=$(sed -nE 's/^project\(Flashmend VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
name=flashmend-${version:-0}-win32
mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for f in "${files[@]}"; do cp "$build/package/$f" "$stage/$name/"; done
# Written beside the final name and renamed, so a failed run leaves no zip
# that looks complete.
rm -f "$out/$name.zip.partial"
(cd "$stage" && zip -q -r -X "$out/$name.zip.partial" "$name")
mv -f "$out/$name.zip.partial" "$out/$name.zip"
echo "$out/$name.zip"
