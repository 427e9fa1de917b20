#!/usr/bin/env bash
# The mutation lists' quick check (scripts/mutants.sh --check) over a small
# scratch tree: a fragment that occurs exactly once applies; one that is
# missing, doubled, spaced differently or in a file that is gone does not,
# and any of them makes the check fail.
#
#   check_test.sh SOURCE_ROOT
set -uo pipefail
source_root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src"
printf 'int once = 1;\nint twice = 2;\nint twice = 2;\n' >"$scratch/src/a.cpp"

# name|file|fragment (\n for a line break)|applies
cases='present once|src/a.cpp|int once = 1;|yes
two lines present once|src/a.cpp|int once = 1;\nint twice = 2;|yes
present twice|src/a.cpp|int twice = 2;|no
absent|src/a.cpp|int never = 3;|no
spaced differently|src/a.cpp|int once  = 1;|no
file gone|src/gone.cpp|int once = 1;|no'

list=$scratch/cases.list
while IFS='|' read -r name file fragment _; do
    printf 'name: %s\nfile: %s\nstage: native\ntests: ^none$\n<<<\n%b\n===\n>>>\n%%%%\n' \
        "$name" "$file" "$fragment" >>"$list"
done <<<"$cases"

check() { python3 "$source_root/scripts/mutants.py" --check --tree "$scratch" -l "$list" "$@"; }

failed=0
fail() { echo "FAILED: $*"; failed=1; }

output=$(check) && fail "the check passed although some fragments do not apply"
echo "$output"
while IFS='|' read -r name _ _ applies; do
    reported=no
    grep -qxE "does not apply +$name \(.*" <<<"$output" && reported=yes
    if [ "$applies" = yes ] && [ $reported = yes ]; then fail "'$name' reported although it applies"; fi
    if [ "$applies" = no ] && [ $reported = no ]; then fail "'$name' not reported although it does not apply"; fi
done <<<"$cases"

# Only the ones that apply: the check passes.
check -n '^(two lines )?present once$' >/dev/null || fail "the check failed although every selected fragment applies"

# A record the check cannot read is no pass either.
printf 'name: broken\nfile: src/a.cpp\n<<<\nint once = 1;\n===\n>>>\n%%%%\n' >"$scratch/broken.list"
python3 "$source_root/scripts/mutants.py" --check --tree "$scratch" -l "$scratch/broken.list" 2>/dev/null &&
    fail "the check passed a record without stage and tests"

exit $failed
