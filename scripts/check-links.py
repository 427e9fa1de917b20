#!/usr/bin/env python3
"""Checks that every relative link of every Markdown file of the tree resolves.

    scripts/check-links.py [ROOT]     (ROOT: the checkout, default: this one)

The files are the ones git tracks (every *.md below ROOT when ROOT is not a
checkout). A link resolves when the file or folder it names exists; a link
with an anchor into a Markdown file also needs a heading of that anchor
there, as the usual renderers make it (lower case, punctuation dropped,
spaces as hyphens, a repeated heading numbered -1, -2...). Links inside code
are not links. Prints each broken link as FILE:LINE: TARGET (why) and exits
1; exits 0 when all resolve.
"""
import os
import re
import subprocess
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))


def markdown_files():
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files', '-z', '--', '*.md'],
                             check=True, capture_output=True).stdout.decode()
        if os.path.isdir(os.path.join(root, '.git')) or out:
            return sorted(f for f in out.split('\0') if f and os.path.isfile(os.path.join(root, f)))
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith('.') and d != 'build']
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith('.md')]
    return sorted(found)


FENCE = re.compile(r'^\s*(```|~~~)')
INLINE_CODE = re.compile(r'(`+)(.+?)\1')
INLINE_LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(<[^>]*>|[^)\s]+)(?:\s+"[^"]*")?\s*\)')
REFERENCE = re.compile(r'^\s{0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)')


def lines_outside_code(text, blank_code=True):
    """(number, line) of each line outside fenced code, inline code blanked
    unless blank_code is false."""
    fenced = False
    for number, line in enumerate(text.split('\n'), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, INLINE_CODE.sub(lambda m: ' ' * len(m.group(0)), line) if blank_code else line


def anchors_of(path, cache={}):
    if path not in cache:
        seen, anchors = {}, set()
        with open(path, encoding='utf-8', errors='replace') as f:
            for _, line in lines_outside_code(f.read(), blank_code=False):
                m = re.match(r'^\s{0,3}#{1,6}\s+(.*?)\s*#*\s*$', line)
                if not m:
                    continue
                heading = m.group(1)
                # The heading as shown: code spans keep their text.
                heading = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)
                slug = re.sub(r'[^\w\- ]', '', heading.replace('`', '').lower()).replace(' ', '-')
                n = seen.get(slug, 0)
                seen[slug] = n + 1
                anchors.add(slug if n == 0 else f'{slug}-{n}')
        cache[path] = anchors
    return cache[path]


broken = 0
for name in markdown_files():
    path = os.path.join(root, name)
    with open(path, encoding='utf-8', errors='replace') as f:
        raw = f.read()
    for number, line in lines_outside_code(raw):
        targets = [m.group(1) for m in INLINE_LINK.finditer(line)]
        m = REFERENCE.match(line)
        if m:
            targets.append(m.group(1))
        for target in targets:
            target = target.strip('<>')
            if re.match(r'^[a-zA-Z][a-zA-Z0-9+.-]*:', target) or target.startswith('//'):
                continue  # a web address or another scheme: not ours to check
            file_part, _, anchor = target.partition('#')
            resolved = path if not file_part else os.path.normpath(
                os.path.join(root, file_part.lstrip('/')) if file_part.startswith('/')
                else os.path.join(os.path.dirname(path), file_part))
            why = None
            if not os.path.exists(resolved):
                why = 'no such file or folder'
            elif os.path.relpath(resolved, root).startswith('..'):
                why = 'outside the tree'
            elif anchor and resolved.endswith('.md') and anchor.lower() not in anchors_of(resolved):
                why = 'no heading of that anchor'
            if why:
                print(f'{name}:{number}: {target} ({why})')
                broken += 1

if broken:
    print(f'check-links: {broken} broken link(s)')
    sys.exit(1)
print('check-links: every relative link of the tree\'s Markdown resolves')
