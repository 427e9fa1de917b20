#!/usr/bin/env bash
# The brace-style check names a badly braced file in a folder it covers,
# passes the same file in the tree's style, and leaves a file outside its
# folders alone.
#
#   format_test.sh SOURCE_ROOT
set -euo pipefail
src=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
cd "$t"
git init -q .
cp "$src/.clang-format" .
mkdir -p updater/core docs
printf 'int Twice(int x)\n{\n    return 2 * x;\n}\n' >updater/core/braces.cpp
printf 'int Other(int x)\n{\n    return x;\n}\n' >docs/outside.cpp
git add -A
if out=$(bash "$src/scripts/check-format.sh" "$t"); then
    echo "the check passed a function whose brace sits on the next line"; exit 1
fi
grep -qx 'check-format: updater/core/braces.cpp is not in the tree'"'"'s style (clang-format -i updater/core/braces.cpp)' <<<"$out" ||
    { echo "the check did not name the file: $out"; exit 1; }
grep -q outside <<<"$out" && { echo "the check looked outside its folders: $out"; exit 1; }
printf 'int Twice(int x) { return 2 * x; }\n' >updater/core/braces.cpp
bash "$src/scripts/check-format.sh" "$t" || { echo "the check refused a file in the tree's style"; exit 1; }
echo "the check names a badly braced file and passes it once formatted"
