#!/usr/bin/env bash
# The scenario parser on the largest file the simulator reads (1 MiB), a
# recording of short distinct keys, against cp of the same file.
#
#   bench/scenario_parse.sh [RUNNER...]
#       (default: build/native/bench/scenario_parse_run; several runners,
#        say one built from an older tree, are timed in the same run)
#
# Needs hyperfine and python3; files go to $TMPDIR (default /tmp).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runners=("$@")
[[ ${#runners[@]} -gt 0 ]] || runners=("$root/build/native/bench/scenario_parse_run")
for runner in "${runners[@]}"; do
    [[ -x $runner ]] || { echo "build $runner first" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/scenario-parse-XXXXXX")"
trap 'rm -rf "$work"' EXIT
file=$work/recording.ini
# begun and result of one CheckAC poll after another: every key distinct,
# 18 bytes a line on average, as many lines as fit in 1 MiB.
awk 'BEGIN {
    size = 0
    for (n = 1; ; ++n) {
        a = "begun.CheckAC." n " = " n "\n"
        b = "result.CheckAC." n " = 1\n"
        if (size + length(a) + length(b) > 1048576) break
        printf "%s%s", a, b
        size += length(a) + length(b)
    }
}' >"$file"
echo "file: $(stat -c %s "$file") bytes, $(wc -l <"$file") keys"
for runner in "${runners[@]}"; do "$runner" "$file"; done

commands=("cp $file $work/copy.ini")
for runner in "${runners[@]}"; do commands+=("$runner $file"); done
hyperfine -N --warmup 1 --min-runs 10 --export-json "$work/times.json" "${commands[@]}" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
yardstick = statistics.median(results[0]["times"])
print(f"yardstick {results[0]['command'].split()[0]}: median {yardstick * 1000:.2f} ms")
for r in results[1:]:
    median = statistics.median(r["times"])
    print(f"{r['command'].split()[0]}: median {median * 1000:.2f} ms, {median / yardstick:.1f}x the yardstick")
PY
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) logical; load: $(cut -d' ' -f1-3 /proc/loadavg)"
