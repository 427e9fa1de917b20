#!/usr/bin/env bash
# Names every file of scripts/format-files.sh that clang-format would change
# under the tree's .clang-format; exit status 1 when there is one.
#
#   scripts/check-format.sh [ROOT]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
[ -r .clang-format ] || { echo "check-format: no .clang-format in $root" >&2; exit 2; }
files=$(bash "$here/format-files.sh" "$root") || { echo "check-format: cannot list the files" >&2; exit 2; }
[ -n "$files" ] || { echo "check-format: no file to check" >&2; exit 2; }
bad=0
while IFS= read -r file; do
    if ! clang-format --dry-run --Werror --style=file "$file" >/dev/null 2>&1; then
        echo "check-format: $file is not in the tree's style (clang-format -i $file)"
        bad=1
    fi
done <<<"$files"
exit $bad
