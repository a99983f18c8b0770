#!/usr/bin/env python3
"""Checks that the program's libraries include each other one way only.

Every source file belongs to the library of the longest folder (or file) of the layer
table that contains it; every `#include "..."` that names a file of the repository belongs
to a library the same way. An include is allowed inside its own library, towards a library
that the including library lists, and towards whatever a listed library may use in turn,
except sealed libraries (marked `*`): their headers are seen only by the libraries that list
them by name. The table itself must have no cycle.

The link graph of the build's own targets (`cmake --graphviz`) must have no cycle either,
and a library that includes another's header must link it (directly or through what it
links), when both are targets of that graph: `--cmake-dot FILE` checks such a graph,
`--configure-into DIR` first configures the source tree into DIR to write it.

    check_layers.py [--root DIR] [--table FILE] [--graphviz FILE.dot]
                    [--configure-into DIR | --cmake-dot FILE]

Exit status 0 when every include is allowed, 1 with one line per forbidden include (or
per cycle) otherwise, 2 when the table or the graph cannot be read.
"""

import argparse
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Library:
    def __init__(self, name, sealed, paths, uses, line):
        self.name = name
        self.sealed = sealed
        self.paths = paths
        self.uses = uses
        self.line = line


def read_table(path):
    """One row a line: `name[*]  path[,path...]  [: used libraries...]`; `#` starts a comment."""
    libraries = {}
    with open(path, encoding="utf-8") as table:
        for number, text in enumerate(table, 1):
            text = text.split("#", 1)[0].strip()
            if not text:
                continue
            head, _, tail = text.partition(":")
            words = head.split()
            if len(words) != 2:
                raise ValueError(f"{path}:{number}: expected `name paths : uses`")
            name, paths = words
            sealed = name.endswith("*")
            name = name.rstrip("*")
            if name in libraries:
                raise ValueError(f"{path}:{number}: {name} is listed twice")
            libraries[name] = Library(name, sealed, [p.strip("/") for p in paths.split(",")], tail.split(), number)
    for library in libraries.values():
        for used in library.uses:
            if used not in libraries:
                raise ValueError(f"{path}:{library.line}: {library.name} uses {used}, which has no row")
    return libraries


def find_cycle(libraries):
    """A list of names that closes a cycle of the `uses` edges, or None."""
    state = {}

    def visit(name, trail):
        state[name] = "open"
        for used in libraries[name].uses:
            if state.get(used) == "open":
                return trail[trail.index(used):] + [used] if used in trail else [name, used]
            if used not in state:
                cycle = visit(used, trail + [used])
                if cycle:
                    return cycle
        state[name] = "done"
        return None

    for name in libraries:
        if name not in state:
            cycle = visit(name, [name])
            if cycle:
                return cycle
    return None


def allowed_targets(libraries):
    """For every library, the libraries whose headers it may include."""
    passed_on = {}

    def passes_on(name):
        # What a library's users see through it: itself and what it passes on in turn;
        # a sealed library it uses stays its own.
        if name not in passed_on:
            seen = {name}
            for used in libraries[name].uses:
                if not libraries[used].sealed:
                    seen |= passes_on(used)
            passed_on[name] = seen
        return passed_on[name]

    allowed = {}
    for name, library in libraries.items():
        seen = {name}
        for used in library.uses:
            seen |= {used} if libraries[used].sealed else passes_on(used)
        allowed[name] = seen
    return allowed


def owner_of(relative, owners):
    """The library of the longest table path that is the file or one of its folders."""
    best = None
    for path, name in owners:
        if relative == path or relative.startswith(path + "/"):
            if best is None or len(path) > len(best[0]):
                best = (path, name)
    return best[1] if best else None


def include_folders(libraries, root):
    """Folders an include may be relative to besides the root: `include` folders of libraries."""
    folders = []
    for library in libraries.values():
        for path in library.paths:
            candidate = os.path.join(root, path, "include")
            if os.path.isdir(candidate):
                folders.append(candidate)
    return folders


def resolve(include, including_dir, root, folders):
    for base in [including_dir, root] + folders:
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    return None  # a system, Qt or generated header


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        # Build trees and hidden folders are not sources.
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def check(root, libraries):
    owners = [(path, library.name) for library in libraries.values() for path in library.paths]
    allowed = allowed_targets(libraries)
    folders = include_folders(libraries, root)
    problems = []
    edges = set()
    for path in source_files(root):
        relative = os.path.relpath(path, root)
        source_library = owner_of(relative, owners)
        if source_library is None:
            # A source folder without a row is a library nobody placed in the layers yet.
            problems.append(f"{relative}: belongs to no library of the layer table")
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(match.group(1), os.path.dirname(path), root, folders)
                if target is None:
                    continue
                target_library = owner_of(target, owners)
                if target_library is None:
                    problems.append(f"{relative}:{number}: includes {match.group(1)}, which belongs to no library")
                    continue
                if target_library != source_library:
                    edges.add((source_library, target_library))
                if target_library not in allowed[source_library]:
                    problems.append(f"{relative}:{number}: {source_library} may not include "
                                    f"{match.group(1)} of {target_library}")
    return problems, edges


DOT_NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
DOT_EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')


def read_cmake_graph(path):
    """The link edges between the build's own targets (imported Qt:: and Threads:: left out)."""
    labels = {}
    edges = []
    with open(path, encoding="utf-8") as dot:
        for line in dot:
            node = DOT_NODE.match(line)
            if node:
                labels[node.group(1)] = node.group(2)
                continue
            edge = DOT_EDGE.match(line)
            if edge:
                edges.append(edge.groups())
    graph = {label: [] for label in labels.values() if "::" not in label}
    for source, target in edges:
        source, target = labels.get(source, ""), labels.get(target, "")
        if source in graph and target in graph and target not in graph[source]:
            graph[source].append(target)
    return graph


def linked_from(graph, name):
    """Every target that `name` links, directly or through the targets it links."""
    seen = set()
    todo = [name]
    while todo:
        for used in graph.get(todo.pop(), []):
            if used not in seen:
                seen.add(used)
                todo.append(used)
    return seen


def includes_without_links(graph, edges):
    """Include edges between two targets of the link graph where the includer does not link
    the included library: its headers then compile only by chance of the root include."""
    problems = []
    for source, target in sorted(edges):
        if source in graph and target in graph and target not in linked_from(graph, source):
            problems.append(f"{source} includes headers of {target} but does not link it")
    return problems


def find_graph_cycle(graph):
    libraries = {name: Library(name, False, [], uses, 0) for name, uses in graph.items()}
    return find_cycle(libraries)


def configure_for_graph(root, folder, cmake, generator):
    os.makedirs(folder, exist_ok=True)
    dot = os.path.join(folder, "targets.dot")
    command = [cmake, "-S", root, "-B", folder, "-DBUILD_TESTING=OFF", f"--graphviz={dot}"]
    if generator:
        command += ["-G", generator]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return dot


def write_graphviz(path, libraries, edges):
    with open(path, "w", encoding="utf-8") as dot:
        dot.write("digraph layers {\n")
        for name in libraries:
            dot.write(f'  "{name}";\n')
        for source, target in sorted(edges):
            dot.write(f'  "{source}" -> "{target}";\n')
        dot.write("}\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--table", default=os.path.join(here, "layers.table"))
    parser.add_argument("--graphviz", help="also write the include edges found as a dot graph")
    graph = parser.add_mutually_exclusive_group()
    graph.add_argument("--configure-into", help="configure the tree there and check its link graph")
    graph.add_argument("--cmake-dot", help="check this `cmake --graphviz` link graph for cycles")
    parser.add_argument("--cmake", default="cmake", help="the cmake that configures (--configure-into)")
    parser.add_argument("--generator", help="its generator, as the build uses")
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)

    try:
        libraries = read_table(arguments.table)
    except (OSError, ValueError) as error:
        print(f"layer table: {error}", file=sys.stderr)
        return 2
    cycle = find_cycle(libraries)
    if cycle:
        print("layer table has a cycle: " + " -> ".join(cycle))
        return 1
    problems, edges = check(root, libraries)
    dot = arguments.cmake_dot
    try:
        if arguments.configure_into:
            dot = configure_for_graph(root, os.path.abspath(arguments.configure_into), arguments.cmake,
                                     arguments.generator)
        if dot:
            link_graph = read_cmake_graph(dot)
            link_cycle = find_graph_cycle(link_graph)
            if link_cycle:
                problems.append("the libraries link in a cycle: " + " -> ".join(link_cycle))
            problems += includes_without_links(link_graph, edges)
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"link graph: {error}", file=sys.stderr)
        return 2
    if arguments.graphviz:
        write_graphviz(arguments.graphviz, libraries, edges)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) cross the layers the wrong way; see {arguments.table}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
