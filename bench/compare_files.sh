#!/usr/bin/env bash
# Whole-file comparison: MyEncryptFile and MyDecryptFile of a 256 MiB file in
# the page cache against cp of the same file, side by side, and the peak
# memory of each call.
#
#   bench/compare_files.sh [BUILD_DIR]     (default: build/native)
#
# Needs hyperfine (apt-get install hyperfine) and /usr/bin/time.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native}"
runner="$build/bench/kobenc_file_run"
[[ -x "$runner" ]] || { echo "build kobenc_file_run first: cmake --build $build --target kobenc_file_run" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing: apt-get install hyperfine" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kobenc-compare-XXXXXX")"
trap 'rm -rf "$work"' EXIT
size_mib=256
label="firmware image"          # 14 bytes: header length 4 * ceil(22 / 3) = 32
header_length=32

head -c $((size_mib << 20)) /dev/urandom > "$work/source"
"$runner" encrypt "$label" "$work/source" "$work/container"
cat "$work/source" "$work/container" > /dev/null   # both in the page cache

hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" \
    -n cp "cp '$work/source' '$work/copy'" \
    -n MyEncryptFile "'$runner' encrypt '$label' '$work/source' '$work/out-container'" \
    -n MyDecryptFile "'$runner' decrypt $header_length '$work/container' '$work/header' '$work/data'" >&2

cmp "$work/data" "$work/source"

peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
rss_cp=$(peak cp "$work/source" "$work/copy")
rss_encrypt=$(peak "$runner" encrypt "$label" "$work/source" "$work/out-container")
rss_decrypt=$(peak "$runner" decrypt $header_length "$work/container" "$work/header" "$work/data")

python3 - "$work/times.json" "$size_mib" "$rss_cp" "$rss_encrypt" "$rss_decrypt" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size_kib = int(sys.argv[2]) * 1024
rss = dict(zip(["cp", "MyEncryptFile", "MyDecryptFile"], map(int, sys.argv[3:6])))
cp = results["cp"]["median"]
print(f"| operation ({sys.argv[2]} MiB, page cache) | median time | time / cp | peak RSS | peak RSS - file size |")
print("|---|---|---|---|---|")
for name in ["cp", "MyEncryptFile", "MyDecryptFile"]:
    t = results[name]["median"]
    print(f"| {name} | {t * 1000:.0f} ms | {t / cp:.2f}x | {rss[name] / 1024:.1f} MiB | {(rss[name] - size_kib) / 1024:+.1f} MiB |")
PY
