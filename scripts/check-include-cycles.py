#!/usr/bin/env python3
"""Fails when files in src/ include each other, directly or round a longer loop.

A header and its .cpp count as one unit (ui/layout.h and ui/layout.cpp are ui/layout). Prints
every loop it finds and exits 1, or says there is none and exits 0.
"""
import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')


def unit(path):
    return os.path.splitext(os.path.relpath(path, SRC))[0]


def includes():
    """Each unit and the units it includes (quoted includes only: the project's own files)."""
    deps = {}
    for folder, _, files in os.walk(SRC):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8') as text:
                found = re.findall(r'#include "([^"]+)"', text.read())
            deps.setdefault(unit(path), set()).update(
                unit(os.path.join(SRC, f)) for f in found if unit(os.path.join(SRC, f)) != unit(path))
    return deps


def loops(deps):
    """Depth first; an edge back to a unit still on the stack closes a loop."""
    state, found = {}, []

    def visit(node, stack):
        state[node] = 'open'
        stack.append(node)
        for target in sorted(deps.get(node, ())):
            if state.get(target) == 'open':
                found.append(stack[stack.index(target):] + [target])
            elif target not in state:
                visit(target, stack)
        stack.pop()
        state[node] = 'done'

    for node in sorted(deps):
        if node not in state:
            visit(node, [])
    return found


def main():
    found = loops(includes())
    for loop in found:
        print('include loop: ' + ' -> '.join(loop))
    if not found:
        print('no include loops in src/')
    sys.exit(1 if found else 0)


if __name__ == '__main__':
    main()
