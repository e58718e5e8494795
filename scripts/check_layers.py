#!/usr/bin/env python3
"""Holds the source tree to the layers of cmake/layers.txt.

Fails on an #include of a higher layer (or, for a walled layer, of any layer it does not name),
on a source file that belongs to no layer, and on include loops: between modules, and between
folders (lib/ root files count as folders of their own).

A module is a header and its source, named by their path without .h or .cpp: module A uses
module B when A.h or A.cpp includes B.h. A loop between headers is also one between their
modules; so is a pair of sources that include each other's headers, which no header loop shows.
"""
import fnmatch
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_DIRS = ("toolkit", "tormelay", "host", "lib", "korvanell")


def read_layers(path):
    layers = []
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        name, rest = line[0], line[1:]
        uses = None
        if rest and rest[0].startswith("uses="):
            uses = set(filter(None, rest[0][len("uses="):].split(",")))
            rest = rest[1:]
        layers.append((name, uses, rest))
    return layers


def layer_of(module, layers):
    # A line that names a module itself takes it out of the folder pattern of an earlier line.
    for rank, (_, _, patterns) in enumerate(layers):
        if module in patterns:
            return rank
    for rank, (_, _, patterns) in enumerate(layers):
        if any(module.startswith(p[:-2]) if p.endswith("/**")
               else fnmatch.fnmatchcase(module, p) and "/" not in module[len(p) - 1:] if p.endswith("/*")
               else module == p for p in patterns):
            return rank
    return None


def folder_of(module):
    parts = module.split("/")
    if parts[0] == "lib":
        return "/".join(parts[:2])
    return parts[0]


def strongly_connected(graph):
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(100000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def loop_through(component, graph):
    """The shortest loop from the component's first module back to it, as (module, next module,
    where the module includes the next one)."""
    start, inside = component[0], set(component)
    came_from = {start: None}
    queue = [start]
    while queue:
        v = queue.pop(0)
        for w in sorted(graph.get(v, ())):
            if w not in inside:
                continue
            if w == start:
                steps = [(v, w)]
                while came_from[v] is not None:
                    v, u = came_from[v], v
                    steps.append((v, u))
                return [(a, b, graph[a][b]) for a, b in reversed(steps)]
            if w not in came_from:
                came_from[w] = v
                queue.append(w)
    return []


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else ROOT
    layers = read_layers(os.path.join(root, "cmake", "layers.txt"))
    names = [name for name, _, _ in layers]
    errors = []
    # module -> {used module: "file:line" of the first include that uses it}
    module_edges = {}
    folder_edges = {}
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, f), root)
                module = os.path.splitext(path)[0]
                rank = layer_of(module, layers)
                if rank is None:
                    errors.append(f"{path}: belongs to no layer of cmake/layers.txt")
                    continue
                edges = module_edges.setdefault(module, {})
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = os.path.splitext(m.group(1))[0]
                        if target == module:
                            continue
                        target_rank = layer_of(target, layers)
                        if target_rank is None:
                            errors.append(f"{path}:{number}: includes {m.group(1)}, which belongs to no layer")
                            continue
                        edges.setdefault(target, f"{path}:{number}")
                        a, b = folder_of(module), folder_of(target)
                        if a != b:
                            folder_edges.setdefault(a, set()).add(b)
                        _, uses, _ = layers[rank]
                        if uses is not None:
                            allowed = target_rank == rank or names[target_rank] in uses
                        else:
                            allowed = target_rank <= rank
                        if not allowed:
                            errors.append(f"{path}:{number}: layer {names[rank]} includes {m.group(1)} "
                                          f"of layer {names[target_rank]}")
    for component in strongly_connected(module_edges):
        steps = [f"\n    {where} includes {b}.h" for _, b, where in loop_through(component, module_edges)]
        errors.append("include loop between modules " + ", ".join(component) + ":" + "".join(steps))
    for component in strongly_connected(folder_edges):
        errors.append("include loop between folders: " + " -> ".join(component))
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} layer violation(s)")
        return 1
    print("layers: no upward include, no include loop")
    return 0


if __name__ == "__main__":
    sys.exit(main())
