#!/usr/bin/env bash
# Installs what building and testing Flashmend needs on Debian 12, and only
# what is missing, so a second run costs a second. Run as root (or with sudo
# available); needs no display and reads no standard input. Recommended
# packages are left out so a fresh machine matches the one the tests were
# proven on.
set -euo pipefail

packages=(
    cmake g++ clang libgtest-dev libbenchmark-dev zlib1g-dev libclang-rt-14-dev
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
    wine wine32:i386 wine64
    xvfb xauth imagemagick fonts-liberation zip unzip hyperfine
    fonts-ipafont-gothic
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# wine32 is an i386 package; apt refuses it until the architecture is known.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding the i386 architecture"
    as_root dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -q </dev/null
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" </dev/null
echo "setup: done"
