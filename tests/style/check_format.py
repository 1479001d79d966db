#!/usr/bin/env python3
"""Fails when a C++ source of the tree is not laid out as .clang-format says.

    check_format.py CLANG_FORMAT SOURCE_DIR

Prints the files that differ; `clang-format -i FILE` brings one to the house layout.
"""
import os
import subprocess
import sys

FOLDERS = ["include", "kit", "support", "Application", "commands", "hostfw", "tests", "bench"]


def sources(root):
    for top in FOLDERS:
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def main():
    clang_format, root = sys.argv[1], sys.argv[2]
    files = list(sources(root))
    differing = []
    for start in range(0, len(files), 50):
        batch = files[start:start + 50]
        result = subprocess.run([clang_format, "--dry-run", "--Werror", "--style=file"] + batch,
                                cwd=root, capture_output=True, text=True)
        if result.returncode != 0:
            for path in batch:
                one = subprocess.run([clang_format, "--dry-run", "--Werror", "--style=file", path],
                                     cwd=root, capture_output=True, text=True)
                if one.returncode != 0:
                    differing.append(os.path.relpath(path, root))
    for path in differing:
        print(f"{path}: not laid out as .clang-format says (clang-format -i {path})")
    print(f"{len(files)} sources, {len(differing)} to lay out")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
