#!/usr/bin/env python3
"""Checks the layering: a folder's files include only headers of their own
folder and of the libraries the folder's CMake target depends on (its DEPS;
a test, *_test.cpp, also its TEST_DEPS). CMake writes each library's folder
and dependencies to ormi_layers.tsv in the build folder at configure time.

    python3 scripts/check_layers.py build/test/ormi_layers.tsv

Prints every include that crosses to a folder not listed and exits 1 when
there is one. Only quoted includes that name a folder of this tree count
("month/month_events.h"); system headers and generated ones are not ours.
"""

import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(path):
    """{folder: (target, deps, test deps)} from the tsv CMake writes."""
    layers = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            folder, target, deps, test_deps = (line.split("\t") + ["", "", ""])[:4]
            split = lambda text: [d for d in text.split(",") if d]
            layers[folder] = (target, split(deps), split(test_deps))
    return layers


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_layers.py <build>/ormi_layers.tsv")
    layers = read_layers(sys.argv[1])
    folder_of_target = {target: folder for folder, (target, _, _) in layers.items()}
    alias = lambda dep: dep.replace("ormi::", "ormi_", 1)
    # The tree's own top-level folders: an include of one that is no library
    # (bench/, fuzz/, tools/) is refused too.
    top_level = {e for e in os.listdir(ROOT) if os.path.isdir(os.path.join(ROOT, e))
                 and not e.startswith(".") and not e.startswith("build")}
    longest_first = sorted(layers, key=len, reverse=True)

    def folder_of_include(path):
        for folder in longest_first:
            if path.startswith(folder + "/") and "/" not in path[len(folder) + 1:]:
                return folder
        first = path.split("/", 1)[0]
        return first if "/" in path and first in top_level else None

    problems = []
    checked = 0
    for folder, (target, deps, test_deps) in sorted(layers.items()):
        allowed = {folder} | {folder_of_target[alias(d)] for d in deps
                              if alias(d) in folder_of_target}
        allowed_in_tests = allowed | {folder_of_target[alias(d)] for d in test_deps
                                      if alias(d) in folder_of_target}
        directory = os.path.join(ROOT, folder)
        for name in sorted(os.listdir(directory)):
            if not name.endswith((".cpp", ".h")):
                continue
            checked += 1
            is_test = name.endswith("_test.cpp")
            with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, start=1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    included = folder_of_include(m.group(1))
                    if included is None:
                        continue
                    if included not in (allowed_in_tests if is_test else allowed):
                        listed = sorted((allowed_in_tests if is_test else allowed) - {folder})
                        problems.append(
                            f"{folder}/{name}:{number}: includes \"{m.group(1)}\", but "
                            f"{target} {'(with its tests) ' if is_test else ''}depends on "
                            f"{', '.join(listed) or 'no folder of ours'}")
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} includes across the layers", file=sys.stderr)
        return 1
    print(f"check_layers: {checked} files in {len(layers)} folders include only what they depend on")
    return 0


if __name__ == "__main__":
    sys.exit(main())
