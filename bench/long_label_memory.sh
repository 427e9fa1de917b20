#!/usr/bin/env bash
# Peak memory of kobenc verify, info and decrypt, and of the library calls
# MyEncryptFile and MyDecryptFile, on a container whose label is LABEL_BYTES
# long (default 200000000), beside the label's own size and the same run on
# a 14-byte label. The yardstick, measured in the same run, is the caller
# that reads the label and calls nothing (the label held once): the caller
# of MyEncryptFile holds the label itself, so the library's own share there
# is its row less the yardstick's.
#
#   bench/long_label_memory.sh [BUILD_DIR] [LABEL_BYTES]
#
# Needs /usr/bin/time; files go to $TMPDIR (default /tmp), about 3 x LABEL_BYTES.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native}"
label_bytes="${2:-200000000}"
kobenc="$build/tools/kobenc"
runner="$build/bench/kobenc_file_run"
for tool in "$kobenc" "$runner"; do
    [[ -x "$tool" ]] || { echo "build $tool first" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kobenc-label-XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Printable label bytes (no zero byte, which would end the label).
head -c $((label_bytes * 3 / 4 + 3)) /dev/urandom | base64 -w0 | head -c "$label_bytes" > "$work/label"
head -c $((1 << 20)) /dev/urandom > "$work/data"
"$runner" encrypt-label-file "$work/label" "$work/data" "$work/c"
"$kobenc" encrypt firmware-image "$work/data" "$work/short"

peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "label: $label_bytes bytes ($((label_bytes / 1024)) KiB), container $(stat -c %s "$work/c") bytes"
printf '| command | peak RSS, long label (KiB) | same, 14-byte label (KiB) | difference / label |\n|---|---|---|---|\n'
row() {
    local name=$1 long short
    shift
    long=$(peak "$@" "$work/c")
    short=$(peak "$@" "$work/short")
    awk -v n="$name" -v l="$long" -v s="$short" -v b="$label_bytes" \
        'BEGIN { printf "| %s | %d | %d | %.3fx |\n", n, l, s, (l - s) * 1024 / b }'
}
row "kobenc verify" "$kobenc" verify
row "kobenc info" "$kobenc" info
long=$(peak "$kobenc" decrypt "$work/c" "$work/h" "$work/d"); cmp "$work/d" "$work/data"
short=$(peak "$kobenc" decrypt "$work/short" "$work/h" "$work/d")
awk -v l="$long" -v s="$short" -v b="$label_bytes" \
    'BEGIN { printf "| kobenc decrypt | %d | %d | %.3fx |\n", l, s, (l - s) * 1024 / b }'
long=$(peak "$kobenc" decrypt "$work/c" "$work/h" "$work/d" --label-length "$label_bytes")
awk -v l="$long" -v s="$short" -v b="$label_bytes" \
    'BEGIN { printf "| kobenc decrypt --label-length | %d | %d | %.3fx |\n", l, s, (l - s) * 1024 / b }'
# The library calls, through bench/kobenc_file_run. The 14-byte label of
# the short runs comes from a file too, so both runs read their label alike.
printf 'firmware-image' > "$work/short-label"
long=$(peak "$runner" hold-label "$work/label")
short=$(peak "$runner" hold-label "$work/short-label")
awk -v l="$long" -v s="$short" -v b="$label_bytes" \
    'BEGIN { printf "| yardstick: the label read, nothing called | %d | %d | %.3fx |\n", l, s, (l - s) * 1024 / b }'
long=$(peak "$runner" encrypt-label-file "$work/label" "$work/data" "$work/e"); cmp "$work/e" "$work/c"
short=$(peak "$runner" encrypt-label-file "$work/short-label" "$work/data" "$work/e")
awk -v l="$long" -v s="$short" -v b="$label_bytes" \
    'BEGIN { printf "| MyEncryptFile (the caller holds the label) | %d | %d | %.3fx |\n", l, s, (l - s) * 1024 / b }'
header_length=$((4 * ((label_bytes + 8 + 2) / 3)))
long=$(peak "$runner" decrypt "$header_length" "$work/c" "$work/h" "$work/d"); cmp "$work/d" "$work/data"
short=$(peak "$runner" decrypt 32 "$work/short" "$work/h" "$work/d")
awk -v l="$long" -v s="$short" -v b="$label_bytes" \
    'BEGIN { printf "| MyDecryptFile | %d | %d | %.3fx |\n", l, s, (l - s) * 1024 / b }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
