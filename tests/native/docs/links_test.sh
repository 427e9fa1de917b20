#!/usr/bin/env bash
# The link check on a small planted tree: it must name exactly the links
# that do not resolve, and pass over those that do, links inside code and
# web addresses.
#
#   links_test.sh CHECK   (CHECK: scripts/check-links.py)
set -uo pipefail
check=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/docs/sub" "$t/pictures"
: >"$t/pictures/a.png"
cat >"$t/README.md" <<'MD'
# The tree

[usage](docs/usage.md) and [its run command](docs/usage.md#the-run-command),
![a picture](pictures/a.png), [a folder](docs/sub), [here](#the-tree),
[the web](https://example.com/missing.md), `[in code](nowhere.md)`.

```
[in a fence](nowhere-either.md)
```

[gone](docs/gone.md) and [a wrong anchor](docs/usage.md#the-run-comand)
[ref]: docs/also-gone.md
MD
cat >"$t/docs/usage.md" <<'MD'
# Usage

## The `run` command

Back [up](../README.md#the-tree), a [second heading](#usage-1).

# Usage
MD
out=$(python3 "$check" "$t")
status=$?
expected="README.md:11: docs/gone.md (no such file or folder)
README.md:11: docs/usage.md#the-run-comand (no heading of that anchor)
README.md:12: docs/also-gone.md (no such file or folder)
check-links: 3 broken link(s)"
if [ $status -ne 1 ] || [ "$out" != "$expected" ]; then
    echo "links_test: status $status, output:"
    echo "$out"
    echo "expected status 1 and:"
    echo "$expected"
    exit 1
fi
echo "links_test: the check names exactly the three broken links"
