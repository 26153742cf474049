#!/usr/bin/env python3
"""Lists file-local names (in an anonymous namespace, or static at namespace scope) that two
.cpp files of one folder both define. The build compiles each folder's files together (a unity
build), where such names clash; this finds them without building.

Usage: tools/unity_clashes.py [folder...]   (default: src tests)
Exit status 1 when a clash is found."""
import os
import re
import sys
from collections import defaultdict

DEFINITION = [
    re.compile(r'^(?:static\s+|inline\s+|constexpr\s+|const\s+|\[\[nodiscard\]\]\s+)*[\w:<>,\*&\s]+?[\s\*&](\w+)\s*\([^;]*$'),
    re.compile(r'^(?:static\s+)?(?:constexpr|const|inline)\s[^(=]*?(\w+)\s*(?:\[[^\]]*\])?\s*(?:=|\{)'),
    re.compile(r'^(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)\s*(?:final\s*)?(?:[:{]|$)'),
    re.compile(r'^using\s+(\w+)\s*='),
    re.compile(r'^#define\s+(\w+)'),
]
KEYWORDS = {'if', 'for', 'while', 'switch', 'return', 'namespace', 'operator', 'main'}


def local_names(path):
    names = set()
    depth_anon = 0
    with open(path, encoding='utf-8', errors='replace') as f:
        lines = f.readlines()
    undefined = set()
    for line in lines:
        if re.match(r'^namespace\s*\{', line):
            depth_anon += 1
            continue
        if depth_anon and re.match(r'^\}\s*//\s*namespace\s*$', line):
            depth_anon -= 1
            continue
        m = re.match(r'^#undef\s+(\w+)', line)
        if m:
            undefined.add(m.group(1))
            continue
        if line.startswith('#define'):
            m = DEFINITION[4].match(line)
            if m:
                names.add(m.group(1))
            continue
        if not depth_anon and not line.startswith('static '):
            continue
        for pattern in DEFINITION[:4]:
            m = pattern.match(line)
            if m and m.group(1) not in KEYWORDS:
                names.add(m.group(1))
                break
    return names - undefined


def main():
    roots = sys.argv[1:] or ['src', 'tests']
    clashes = 0
    for root in roots:
        for folder, _, files in os.walk(root):
            owners = defaultdict(list)
            for name in sorted(f for f in files if f.endswith('.cpp')):
                for local in local_names(os.path.join(folder, name)):
                    owners[local].append(name)
            for local, where in sorted(owners.items()):
                if len(where) > 1:
                    clashes += 1
                    print(f'{folder}: {local}: {" ".join(where)}')
    return 1 if clashes else 0


if __name__ == '__main__':
    sys.exit(main())
