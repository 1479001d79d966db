#!/usr/bin/env python3
"""Gives a profile of the host firmware the functions of the EFI images it ran.

    image_symbols.py MAP PERF_MAP

perf sees an image's code as anonymous memory. Run the host firmware with UEFI_HOST_PERF_MAP=1
and it writes a line "START SIZE image-START" per image it loads into /tmp/perf-PID.map, the file
perf reads for such code. This rewrites PERF_MAP in place, each image line becoming one line per
function of MAP (the image's link map, e.g. build/bin/x64/Shell.map), so that `perf report` names
them:

    UEFI_HOST_PERF_MAP=1 perf record -o perf.data build/bin/uefi-host --fs DIR build/bin/x64/Shell.efi
    bench/image_symbols.py build/bin/x64/Shell.map /tmp/perf-<pid>.map
    perf report -i perf.data --sort sym

Every image line takes MAP's functions: run one image, or pass the map of the one that matters.
"""
import re
import sys

PREFERRED_BASE = re.compile(r"Preferred load address is ([0-9a-fA-F]+)")
# " 0001:000018e0       ?PoolAllocate@@YAPEAX_K@Z  00000001400028e0     pool.cpp.obj"
CODE_SYMBOL = re.compile(r"\s*0001:[0-9a-fA-F]+\s+(\S+)\s+([0-9a-fA-F]{8,16})\s")
LAST_FUNCTION_BYTES = 0x100


def functions_of(link_map):
    """(offset from the image's base, name) of every code symbol, in address order."""
    base, functions = None, []
    with open(link_map, encoding="utf-8", errors="replace") as f:
        for line in f:
            found = PREFERRED_BASE.search(line)
            if found:
                base = int(found.group(1), 16)
                continue
            found = CODE_SYMBOL.match(line)
            if found and base is not None:
                functions.append((int(found.group(2), 16) - base, found.group(1)))
    return sorted(functions)


def main():
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    functions = functions_of(sys.argv[1])
    if not functions:
        print(f"image_symbols: no functions in {sys.argv[1]}", file=sys.stderr)
        return 1
    lines = []
    with open(sys.argv[2], encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) != 3 or not fields[2].startswith("image-"):
                lines.append(line.rstrip("\n"))
                continue
            start = int(fields[0], 16)
            for index, (offset, name) in enumerate(functions):
                end = functions[index + 1][0] if index + 1 < len(functions) else (
                    offset + LAST_FUNCTION_BYTES)
                lines.append(f"{start + offset:x} {end - offset:x} {name}")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
