#!/usr/bin/env bash
# The C++ files that keep the tree's brace style (.clang-format), one a line,
# relative to the tree's root: every *.cpp and *.h git knows of under the
# folders below. scripts/check-format.sh checks them.
#
#   scripts/format-files.sh [ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
folders=(updater cipher tools contracts scenario standins fieldkit wizard-driver tests bench fuzz)
git ls-files -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.h}" | sort
