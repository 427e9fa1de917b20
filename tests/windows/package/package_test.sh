#!/usr/bin/env bash
# The two release zips made from the built package folder: the product holds
# exactly the product and no stand-in, and its program its manifest; the
# rehearsal kit holds the product and the stand-ins, and runs the wizard to
# its end under Wine. Both carry the policy template, which sets exactly the
# value the program reads, and SHA256SUMS lists them both.
#
#   package_test.sh PACKAGE_DIR STORYBOARD_EXE WORK_DIR
set -uo pipefail
package=$1 storyboard=$2 work=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/dist" || exit 1
zips=$(bash "$root/scripts/package.sh" --from "$package" --out "$work/dist") || { echo "package.sh failed"; exit 1; }
product=$(grep -- '-win32.zip$' <<<"$zips")
rehearsal=$(grep -- '-rehearsal.zip$' <<<"$zips")
[ -f "$product" ] && [ -f "$rehearsal" ] || { echo "package.sh made: $zips"; exit 1; }

# Files inside a zip, without the top folder, sorted.
names() { unzip -Z1 "$1" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | sort; }

expected_product="Flashmend.admx Flashmend.exe KOB.conf KobEnc.dll README.txt UI.dll en-US/Flashmend.adml kobenc.h libKobEnc.dll.a readme.doc"
got=$(names "$product" | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$(tr ' ' '\n' <<<"$expected_product" | sort | tr '\n' ' ' | sed 's/ $//')" ] ||
    fail "the product zip holds: $got"
# Whatever the list above, no stand-in and no scenario, in any letter case.
if unzip -Z1 "$product" | grep -iE '(^|/)(kob\.dll|rapi\.dll)$|\.ini$|scenarios/'; then
    fail "the product zip holds a stand-in or a scenario"
fi
unzip -p "$product" '*/README.txt' | grep -q "comes from the device's maker" ||
    fail "the product README does not say where KOB.dll comes from"

for name in KOB.dll rapi.dll REHEARSAL.txt recorder/KOB.dll recorder/recorder-setup.exe recorder/README.md uicheck.exe kobcheck.exe \
    scenarios/healthy.ini scenarios/README.md scenarios/SCENARIOS.md \
    $expected_product; do
    names "$rehearsal" | grep -qxF "$name" || fail "the rehearsal kit lacks $name"
done

unzip -p "$product" '*/README.txt' | tr -s '\r\n' '  ' | grep -q "rapi.dll, comes with the desktop synchronisation software" ||
    fail "the product README does not say where rapi.dll comes from"
unzip -p "$product" '*/README.txt' | tr -s '\r\n' '  ' | grep -q 'Flashmend.admx into %SystemRoot%\\PolicyDefinitions' ||
    fail "the product README does not say where the policy template goes"

# The policy template as it ships sets what the program reads.
template=$(mktemp -d)
unzip -q "$product" '*/Flashmend.admx' '*/en-US/Flashmend.adml' -d "$template"
python3 "$(dirname "$0")/policy_template_test.py" "$root/updater/core/history.h" "$root/updater/core/history.cpp" \
    "$template"/*/Flashmend.admx "$template"/*/en-US/Flashmend.adml || fail "the policy template"
rm -rf "$template"

# Every release lists its files' checksums beside them.
(cd "$work/dist" && sha256sum -c --strict SHA256SUMS) || fail "sha256sum -c SHA256SUMS fails"
[ "$(awk '{print $2}' "$work/dist/SHA256SUMS" | sort | tr '\n' ' ')" = "$(basename "$rehearsal") $(basename "$product") " ] ||
    fail "SHA256SUMS lists: $(cat "$work/dist/SHA256SUMS")"

# Every text file of both zips has CR LF line ends, so Notepad shows its lines.
for zip in "$product" "$rehearsal"; do
    check=$(mktemp -d)
    unzip -q "$zip" -d "$check"
    while IFS= read -r -d '' f; do
        grep -Iq . "$f" || continue
        if perl -ne 'exit 1 if /(?<!\r)\n/' "$f"; then :; else fail "${f#"$check"/} has a line without CR LF"; fi
    done < <(find "$check" -type f -print0)
    rm -rf "$check"
done

# Every relative link in the kit's documents leads to a file inside the kit.
kitcheck=$(mktemp -d)
unzip -q "$rehearsal" -d "$kitcheck"
while IFS= read -r -d '' doc; do
    while IFS= read -r target; do
        target=${target%%#*}
        [ -n "$target" ] || continue
        [[ $target =~ ^[a-z]+: ]] && continue
        [ -e "$(dirname "$doc")/$target" ] || fail "${doc#"$kitcheck"/} links to $target, which the kit does not hold"
        resolved=$(realpath -m "$(dirname "$doc")/$target")
        [[ $resolved == "$kitcheck"/* ]] || fail "${doc#"$kitcheck"/} links out of the kit: $target"
    done < <(grep -o '](\([^)]*\))' "$doc" | sed 's/^](//; s/)$//')
done < <(find "$kitcheck" -name '*.md' -print0)
rm -rf "$kitcheck"

# The program carries its application manifest (resource type 24), asking to
# run as the invoker and naming the systems it was made for.
exe=$(mktemp -d)/Flashmend.exe
unzip -p "$product" '*/Flashmend.exe' >"$exe"
i686-w64-mingw32-objdump -x "$exe" | sed -n '/The .rsrc Resource Directory/,/^$/p' | grep -q 'Entry: ID: 0x000018' ||
    fail "Flashmend.exe has no manifest resource"
manifest=$(strings "$exe" | sed -n '/<assembly /,/<\/assembly>/p')
for wanted in 'level="asInvoker"' '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
    'Microsoft.Windows.Common-Controls'; do
    grep -qF "$wanted" <<<"$manifest" || fail "the manifest lacks $wanted"
done
rm -rf "$(dirname "$exe")"

# The rehearsal kit, unpacked, runs the wizard as the package folder does.
mkdir -p "$work/unpacked" && unzip -q "$rehearsal" -d "$work/unpacked" || exit 1
kit=$(echo "$work"/unpacked/*)
mkdir -p "$work/storyboard"
result=$(wine "$storyboard" --package="$kit" --work="$work/run" --out="$work/storyboard" \
    --scenario="$kit/scenarios/healthy.ini" </dev/null 2>&1 | tr -d '\r')
grep -qx 'outcome: finished' <<<"$result" || fail "the rehearsal kit's wizard did not finish: $result"

[ $failures -eq 0 ] && echo "package zips: all checks passed"
exit $((failures > 0))
