#!/usr/bin/env bash
# Keeps the program's folders stacked: a file of updater/ may include only
# files of its own folder or of a folder below it.
#
#   scripts/check-floors.sh [ROOT]     (ROOT: the checkout, default: this one)
#
# Prints every include that runs upward, or names a folder missing from the
# order, and exits 1; exits 0 when the house stands. Across the whole tree it
# also names every circle of includes: between files, and between folders at
# each depth (top-level folders, their subfolders, and so on), and every
# include of a top-level room that its row of `rooms` below does not allow.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Bottom to top. A new folder of updater/ must be placed here.
floors=(resources core screenkit stages failures flow)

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
        resource.h | *_ids.h) folder=resources ;;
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

# The whole tree: no file and no folder takes part in a circle. A quoted
# include is looked up beside the file, then from the root, then as the one
# file of the tree whose path ends with it (the build's include folders);
# one it cannot place is left out.
python3 - "$root" <<'PY' || failed=1
import os, re, sys
root = sys.argv[1]
skip = {'.git', 'build', 'dist'}
sources = []
for folder, dirs, files in os.walk(root):
    dirs[:] = sorted(d for d in dirs if d not in skip and not d.startswith('.'))
    for name in sorted(files):
        if name.endswith(('.c', '.cpp', '.h', '.hpp', '.rc', '.inc')):
            sources.append(os.path.relpath(os.path.join(folder, name), root))
known = set(sources)
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
edges = {f: set() for f in sources}
for f in sources:
    with open(os.path.join(root, f), errors='replace') as text:
        for line in text:
            m = include.match(line)
            if not m:
                continue
            target = m.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(f), target))
            if beside in known:
                found = beside
            elif os.path.normpath(target) in known:
                found = os.path.normpath(target)
            else:
                ends = [k for k in sources if k.endswith('/' + target)]
                near = [k for k in ends if k.split('/')[0] == f.split('/')[0]]
                found = (ends if len(ends) == 1 else near if len(near) == 1 else [None])[0]
            if found and found != f:
                edges[f].add(found)

def circles(graph):
    # Tarjan's strongly connected components, without recursion.
    index, low, on, stack, out, counter = {}, {}, set(), [], [], [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]; counter[0] += 1
        stack.append(start); on.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]; counter[0] += 1
                    stack.append(child); on.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    top = stack.pop(); on.discard(top); part.append(top)
                    if top == node:
                        break
                if len(part) > 1:
                    out.append(sorted(part))
    return out

found_circle = False
for part in circles(edges):
    print('check-floors: files in a circle of includes: ' + ' '.join(part))
    found_circle = True
depth = max((f.count('/') for f in sources), default=0)
for d in range(1, depth + 1):
    at = lambda f: '/'.join(f.split('/')[:-1][:d]) or '.'
    graph = {}
    for f, targets in edges.items():
        for t in targets:
            a, b = at(f), at(t)
            graph.setdefault(a, set()); graph.setdefault(b, set())
            if a != b:
                graph[a].add(b)
    for part in circles(graph):
        print('check-floors: folders in a circle of includes: ' + ' '.join(p + '/' for p in part))
        found_circle = True
# The top-level rooms and the rooms each may include from. A new top-level
# folder with sources must be placed here. The shipped code (updater/,
# cipher/, the stand-ins and the field tools) never reaches into the tests
# or into what drives the wizard from outside.
rooms = {
    'contracts': set(),
    'cipher': set(),
    'scenario': {'contracts'},
    'updater': {'contracts'},
    'standins': {'contracts', 'scenario'},
    'fieldkit': {'contracts', 'scenario', 'standins', 'updater'},
    'wizard-driver': {'contracts', 'scenario', 'standins', 'updater'},
    'tools': {'cipher'},
    'bench': {'cipher', 'tools', 'scenario'},
    'fuzz': {'cipher', 'tools'},
    'tests': {'contracts', 'cipher', 'tools', 'scenario', 'updater', 'standins', 'fieldkit', 'wizard-driver'},
}
misplaced, unplaced = False, set()
for f, targets in sorted(edges.items()):
    own = f.split('/')[0] if '/' in f else None
    if own is None:
        continue
    if own not in rooms:
        if own not in unplaced:
            print(f'check-floors: {own}/ is not among the top-level rooms ({" ".join(sorted(rooms))})')
        unplaced.add(own)
        misplaced = True
        continue
    for t in sorted(targets):
        room = t.split('/')[0] if '/' in t else None
        if room and room != own and room not in rooms[own]:
            print(f'check-floors: {f} includes {t}: {own}/ may not use {room}/')
            misplaced = True
if found_circle or misplaced:
    sys.exit(1)
print('check-floors: no file or folder of the tree takes part in a circle of includes')
print('check-floors: every include between top-level rooms is allowed (' + ' '.join(sorted(rooms)) + ')')
PY
exit $failed
