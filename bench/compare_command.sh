#!/usr/bin/env bash
# The kobenc command against its yardsticks: cp of the same file, and the
# library call that does the same work (kobenc_file_run). The commands that
# write run under hyperfine, their outputs removed before each run; the
# reading ones run in turn with their yardstick under farm-bench, so that the
# ratio holds on a busy machine. Then the header search on its hardest input,
# and the peak memory of encrypt and decrypt on a large file.
#
#   bench/compare_command.sh [BUILD_DIR] [SIZE_MIB] [LARGE_MIB]
#       (defaults: build/native, 256, 2048; LARGE_MIB 0 skips the memory part)
#
# Needs hyperfine, farm-bench and /usr/bin/time; files go to $TMPDIR (default /tmp).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native}"
size_mib="${2:-256}"
large_mib="${3:-2048}"
kobenc="$build/tools/kobenc"
runner="$build/bench/kobenc_file_run"
for tool in "$kobenc" "$runner"; do
    [[ -x "$tool" ]] || { echo "build $tool first" >&2; exit 1; }
done
command -v farm-bench >/dev/null || { echo "farm-bench is missing" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kobenc-command-XXXXXX")"
trap 'rm -rf "$work"' EXIT
label="firmware-image"   # 14 bytes, ending in a hex digit: header length 32
header_length=32

# pair NAME A... -- B...: the median ratio A / B and A's median wall time.
pair() {
    local name=$1
    shift
    local a=() b
    while [[ $1 != -- ]]; do a+=("$1"); shift; done
    shift
    b="$*"
    echo "## $name"
    farm-bench -n 7 --warmup 1 --timeout 900 --vs "$b" -- "${a[@]}" 2>&1 | sed 's/^/    /'
}

head -c $((size_mib << 20)) /dev/urandom > "$work/source"
"$kobenc" encrypt "$label" "$work/source" "$work/c"
long_label=$(head -c 30000 /dev/zero | tr '\0' x)
"$kobenc" encrypt "$long_label" "$work/source" "$work/c-long"
cat "$work/source" "$work/c" "$work/c-long" > /dev/null

echo "# $size_mib MiB in the page cache"
# Commands that write: every output is removed before each run (outside the
# timing), so that no run pays for freeing the previous run's file.
o="$work/out"
hyperfine -N --warmup 2 --runs 21 --export-json "$work/writes.json" \
    --prepare "rm -f $o-c $o-h $o-d $work/copy" \
    -n cp "cp $work/source $work/copy" \
    -n "kobenc encrypt" "$kobenc encrypt $label $work/source $o-c" \
    -n MyEncryptFile "$runner encrypt $label $work/source $o-c" \
    -n "kobenc decrypt --label-length" "$kobenc decrypt $work/c $o-h $o-d --label-length 14" \
    -n "kobenc decrypt, length found" "$kobenc decrypt $work/c $o-h $o-d" \
    -n MyDecryptFile "$runner decrypt $header_length $work/c $o-h $o-d" >/dev/null
python3 - "$work/writes.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
cp = r["cp"]
print("| command | median | / cp | / library call |")
print("|---|---|---|---|")
for name, base in [("cp", None), ("kobenc encrypt", "MyEncryptFile"), ("MyEncryptFile", None),
                   ("kobenc decrypt --label-length", "MyDecryptFile"),
                   ("kobenc decrypt, length found", "MyDecryptFile"), ("MyDecryptFile", None)]:
    lib = f"{r[name] / r[base]:.2f}x" if base else ""
    print(f"| {name} | {r[name] * 1000:.0f} ms | {r[name] / cp:.2f}x | {lib} |")
PY
"$kobenc" decrypt "$work/c" "$o-h" "$o-d"
cmp "$o-d" "$work/source"
rm -f "$o"-*

pair "kobenc verify / cp" "$kobenc" verify "$work/c" -- cp "$work/c" "$work/copy"
pair "kobenc verify, 30000-byte label / kobenc verify, 14-byte label" "$kobenc" verify "$work/c-long" -- \
    "$kobenc" verify "$work/c"
pair "kobenc verify, 30000-byte label / cp" "$kobenc" verify "$work/c-long" -- cp "$work/c-long" "$work/copy"

# The issue's size: 1 MiB of data under a 30000-byte label.
head -c $((1 << 20)) "$work/source" > "$work/small"
"$kobenc" encrypt "$long_label" "$work/small" "$work/small-long"
"$kobenc" encrypt "$label" "$work/small" "$work/small-short"
echo "# 1 MiB"
pair "kobenc verify, 30000-byte label / kobenc verify, 14-byte label" "$kobenc" verify "$work/small-long" -- \
    "$kobenc" verify "$work/small-short"
pair "kobenc verify, 30000-byte label / cp" "$kobenc" verify "$work/small-long" -- \
    cp "$work/small-long" "$work/copy"

# A candidate at every header length.
yes d1Jn | tr -d '\n' | head -c $((64 << 20)) > "$work/candidates" || true
cat "$work/candidates" > /dev/null
echo "# 64 MiB of 'd1Jn' repeated"
pair "kobenc verify / cp" "$kobenc" verify "$work/candidates" -- cp "$work/candidates" "$work/copy"

if [[ $large_mib -gt 0 ]]; then
    rm -f "$work"/out* "$work"/copy "$work"/d* "$work"/h* "$work/candidates"
    head -c $((large_mib << 20)) /dev/urandom > "$work/large"
    echo "# peak memory, $large_mib MiB"
    peak() { /usr/bin/time -f '%M KiB' "$@" 2>&1 >/dev/null | tail -1; }
    echo "    cp:               $(peak cp "$work/large" "$work/copy")"
    rm -f "$work/copy"
    echo "    kobenc encrypt:   $(peak "$kobenc" encrypt "$label" "$work/large" "$work/large.c")"
    echo "    MyEncryptFile:    $(peak "$runner" encrypt "$label" "$work/large" "$work/large.c2")"
    rm -f "$work/large.c2"
    echo "    kobenc decrypt:   $(peak "$kobenc" decrypt "$work/large.c" "$work/h" "$work/d")"
    cmp "$work/d" "$work/large"
    rm -f "$work/d"
    echo "    MyDecryptFile:    $(peak "$runner" decrypt $header_length "$work/large.c" "$work/h2" "$work/d2")"
    rm -f "$work/d2"
    echo "    kobenc verify:    $(peak "$kobenc" verify "$work/large.c")"
fi
