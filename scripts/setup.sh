#!/usr/bin/env bash
# Installs what building and testing Flashmend needs on Debian 12, and only
# what is missing, so a second run costs a second. Run as root (or with sudo
# available); needs no display and reads no standard input. Recommended
# packages are left out so a fresh machine matches the one the tests were
# proven on.
set -euo pipefail

packages=(
    cmake g++ clang clang-format libgtest-dev libbenchmark-dev zlib1g-dev libclang-rt-14-dev
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
    wine wine32:i386 wine64
    xvfb xauth imagemagick fonts-liberation zip unzip hyperfine python3
    fonts-ipafont-gothic locales
    # the release: its signatures and the installer
    osslsigncode openssl wixl msitools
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
else
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update -q </dev/null
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" </dev/null
fi

# The locales the translated texts run under (run.sh --texts LANGUAGE, the
# locale tests), from the list of text sets. Wine takes the code page from LC_ALL even when a locale is
# missing, but then reads the command line's non-ASCII bytes in that code
# page rather than as UTF-8.
mapfile -t locales < <(awk '!/^#/ && NF && $2 != "-" { print $2 }' "$(dirname "$0")/../standins/ui/text_sets.txt" | sort -u)
[ ${#locales[@]} -gt 0 ] || { echo "setup: no locale in standins/ui/text_sets.txt" >&2; exit 1; }
missing_locales=()
for l in "${locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${l%.UTF-8}.utf8" || missing_locales+=("$l")
done
if [ ${#missing_locales[@]} -gt 0 ]; then
    echo "setup: generating the locales ${missing_locales[*]}"
    for l in "${missing_locales[@]}"; do
        grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null ||
            as_root sed -i "s/^# *\($l UTF-8\)\$/\1/" /etc/locale.gen
        grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
    done
    as_root locale-gen >/dev/null
fi
echo "setup: done"
