#!/usr/bin/env bash
# Mutation check: does the test suite notice deliberate faults? Not part of
# the test command.
#
#   scripts/mutants.sh [-l LIST]... [-n REGEX] [-j N] [--no-baseline]
#                      [--check [--tree DIR]]
#
#   -l LIST        a list file to read (repeatable); default every scripts/mutants/*.list
#   -n REGEX       only the mutants whose name matches REGEX
#   -j N           N scratch trees working side by side (each with its own
#                  build folders, Wine prefix and display); default 1
#   --no-baseline  skip the run of the selected tests on the unmutated tree
#   --check        only check that every fragment occurs exactly once; no build
#                  (the native tests run this check on every list)
#   --tree DIR     with --check: the tree to look in instead of this one
#
# Each mutant is applied in turn to a scratch copy of the tree
# ($FLASHMEND_BUILD_ROOT/mutants/slotN/tree, default build/mutants), its
# stage (native, sanitize or windows) is rebuilt incrementally, the tests its
# `tests:` regex names (ctest -R) are run, and the file is reverted. Verdicts:
# killed (a test failed), survived (all passed), does not apply (the fragment
# is not in the file exactly once), does not build. Logs per mutant are in
# build/mutants/slotN/logs. JOBS (default 4) sets each tree's build and test
# parallelism; WINEPREFIX names the base of the trees' prefixes (<base>-mutantsN).
# Exit status 0 only when every mutant was killed; 2 for a malformed list.
#
# A list holds records separated by a line holding only %%:
#
#   name: EnterBL although already in boot loader
#   file: updater/flow/driver.cpp
#   stage: windows
#   tests: ^flow_e2e$
#   <<<
#   exact source fragment, one or more lines, occurring exactly once in the file
#   ===
#   replacement lines (none: the fragment is removed)
#   >>>
#   %%
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/mutants.py "$@"
