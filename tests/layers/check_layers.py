#!/usr/bin/env python3
"""Fails on an include that points up the layers.

The shell's layers, lowest first: include/uefi, kit, support, Application/Shell, commands. Each
may include only what stands at or below it. The host firmware uses only include/uefi and
itself, so a fault in the shell's kit cannot hide in the firmware that tests it. Tests and
benchmarks may include anything.
"""
import os
import re
import sys

LAYERS = ["include/uefi", "kit", "support", "Application/Shell", "commands"]
SCANNED = LAYERS + ["hostfw"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    """The layer (or "hostfw") a repository path lies in, or None."""
    for name in SCANNED:
        if path == name or path.startswith(name + "/"):
            return name
    return None


def resolve(root, includer, name):
    """The repository path an include names: beside the includer, then under include/, then
    from the root, as the build's include paths find it."""
    for candidate in (os.path.join(os.path.dirname(includer), name), os.path.join("include", name), name):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def allowed(source_layer, target_layer):
    if source_layer == "hostfw":
        return target_layer in ("hostfw", "include/uefi")
    if target_layer == "hostfw":
        return False
    return LAYERS.index(target_layer) <= LAYERS.index(source_layer)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    faults = []
    for top in SCANNED:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if not name.endswith((".cpp", ".h")):
                    continue
                includer = os.path.relpath(os.path.join(folder, name), root)
                source_layer = layer_of(includer)
                with open(os.path.join(root, includer), encoding="utf-8") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    target = resolve(root, includer, match.group(1))
                    if target is None:
                        faults.append(f"{includer}: \"{match.group(1)}\" names no file of the tree")
                        continue
                    target_layer = layer_of(target)
                    if target_layer is None or not allowed(source_layer, target_layer):
                        where = "which the host firmware may not use" if source_layer == "hostfw" \
                            else f"above {source_layer}"
                        faults.append(f"{includer}: includes {target} ({target_layer or 'tests'}), {where}")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
