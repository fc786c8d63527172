#!/usr/bin/env python3
"""Fails when the folders of src/core or src/gui include each other in a cycle.

An `#include "x/Y.h"` in a file of folder f adds the edge f -> x when x/Y.h lies under the same root;
includes that resolve elsewhere (the GUI's includes of the core, Qt, generated ui_ headers) add none.
A folder that includes itself is no cycle. Run it from anywhere: scripts/check-folder-cycles.py
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def folder_graph(root):
    """Edges between the folders below root, each with one include that makes it."""
    edges = {}
    for directory, _, names in os.walk(root):
        folder = os.path.relpath(directory, root)
        if folder == ".":
            continue
        for name in names:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            for included in INCLUDE.findall(text):
                target = os.path.dirname(included)
                if not target or not os.path.isfile(os.path.join(root, included)):
                    continue
                target = os.path.normpath(target)
                if target != folder:
                    edges.setdefault(folder, {}).setdefault(
                        target, f"{os.path.relpath(path, root)} includes \"{included}\"")
    return edges


def strongly_connected(edges):
    """Tarjan's components of more than one folder, each sorted."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    nodes = sorted(set(edges) | {t for targets in edges.values() for t in targets})

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, {})):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in nodes:
        if node not in index:
            visit(node)
    return found


def one_cycle(edges, component):
    """A shortest cycle through the component's first folder, as a list of folders."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for target in sorted(edges.get(node, {})):
            if target not in members:
                continue
            if target == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if target not in previous:
                previous[target] = node
                queue.append(target)
    return component


def main():
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    roots = sys.argv[1:] or [os.path.join(top, "src", "core"), os.path.join(top, "src", "gui")]
    failed = False
    for root in roots:
        edges = folder_graph(root)
        for component in strongly_connected(edges):
            failed = True
            cycle = one_cycle(edges, component)
            print(f"{os.path.relpath(root, top)}: folders in a cycle: {', '.join(component)}")
            for source, target in zip(cycle, cycle[1:]):
                print(f"  {source} -> {target}: {edges[source][target]}")
    if not failed:
        print("No folder cycle in " + ", ".join(os.path.relpath(r, top) for r in roots))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
