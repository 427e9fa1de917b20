#!/usr/bin/env bash
# Keeps the program's folders stacked: a file of updater/ may include only
# files of its own folder or of a folder below it.
#
#   scripts/check-floors.sh [ROOT]     (ROOT: the checkout, default: this one)
#
# Prints every include that runs upward, or names a folder missing from the
# order, and exits 1; exits 0 when the house stands.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Bottom to top. A new folder of updater/ must be placed here.
floors=(resources core screens stages failures flow)

floor_of() {
    local i
    for i in "${!floors[@]}"; do
        [ "${floors[$i]}" = "$1" ] && { echo "$i"; return 0; }
    done
    echo -1
}

failed=0
cd "$root" || exit 1
for dir in updater/*/; do
    name=$(basename "$dir")
    if [ "$(floor_of "$name")" -lt 0 ]; then
        echo "check-floors: updater/$name/ is not in the order of floors (${floors[*]})"
        failed=1
    fi
done

while IFS= read -r file; do
    own=$(cut -d/ -f2 <<<"$file")
    own_floor=$(floor_of "$own")
    [ "$own_floor" -lt 0 ] && continue
    while IFS=: read -r line target; do
        case $target in
        updater/*/*) folder=$(cut -d/ -f2 <<<"$target") ;;
        # The resource identifiers are found through the include folder.
        resource.h | failure_ids.h) folder=resources ;;
        *) continue ;;
        esac
        target_floor=$(floor_of "$folder")
        if [ "$target_floor" -lt 0 ] || [ "$target_floor" -gt "$own_floor" ]; then
            echo "check-floors: $file:$line includes $target: $own/ may not use $folder/"
            failed=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
        sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find updater -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.rc' \) | sort)

[ $failed -eq 0 ] && echo "check-floors: every include of updater/ runs downward (${floors[*]})"
exit $failed
