#!/usr/bin/env python3
"""How ls's cost grows with the size of a folder: instructions on the host firmware.

    bench/ls_listing.py [--bin build/bin] [--sizes 1000,10000,50000] [--tree 10000] [--work DIR]

For each size N a folder volume gets a folder of N files (and, with --tree, a tree of that many
files in folders of 100, listed with -r); the shell's startup.nsh runs `ls` of it with its output
sent to NUL (the listing is formatted in full, nothing is drawn) between two markers, and the
run's user-space instructions are counted (perf stat where the machine has the counter, else
callgrind, as script_loop.py counts). A run of an empty folder is the baseline that every count
is taken from. The report gives instructions per file and the ratio of that to log2 N: a cost
that grows as n log n keeps the ratio flat, one that grows as n squared makes it grow with N.
Not a test: it asserts nothing.
"""
import argparse
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_loop  # noqa: E402  (the one home of the instruction count)

FOLDER = "big"


def make_volume(root, count, tree):
    """A volume folder holding FOLDER with COUNT files, flat or in sub-folders of 100."""
    os.makedirs(root)
    folder = os.path.join(root, FOLDER)
    os.makedirs(folder)
    for index in range(count):
        where = os.path.join(folder, f"d{index // 100:04d}") if tree else folder
        os.makedirs(where, exist_ok=True)
        with open(os.path.join(where, f"file{index:06d}.txt"), "wb") as f:
            f.write(b"x")
    with open(os.path.join(root, "startup.nsh"), "w", encoding="ascii") as f:
        options = "-r " if tree else ""
        f.write(f"@echo -off\r\necho LOOP-START\r\nls {options}fs0:\\{FOLDER} > NUL\r\n"
                f"echo LOOP-DONE\r\nexit\r\n")
    return root


def count(bin_dir, work, name, files, tree):
    root = make_volume(os.path.join(work, name), files, tree)
    command = [os.path.join(bin_dir, "uefi-host"), "--fs", root,
               os.path.join(bin_dir, "x64", "Shell.efi")]
    instructions, counter = script_loop.count_instructions(command, os.path.join(work, name))
    if instructions is None:
        raise RuntimeError(counter)
    return instructions, counter


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--bin", default=os.path.join(script_loop.ROOT, "build", "bin"))
    p.add_argument("--sizes", default="1000,10000,50000")
    p.add_argument("--tree", type=int, default=10000, help="files of the -r tree (0: none)")
    p.add_argument("--work", help="folder for the volumes (default: a new temporary one)")
    a = p.parse_args()
    work = a.work or tempfile.mkdtemp(prefix="ls-listing-")
    try:
        base, counter = count(a.bin, work, "empty", 0, False)
        print(f"baseline (empty folder): {base:,} instructions ({counter})", flush=True)
        runs = [(f"ls of {n:,} files", n, False) for n in map(int, a.sizes.split(","))]
        if a.tree:
            runs.append((f"ls -r of a tree of {a.tree:,} files", a.tree, True))
        for label, files, tree in runs:
            total, _ = count(a.bin, work, f"n{files}{'r' if tree else ''}", files, tree)
            per_file = (total - base) / files
            print(f"{label}: {total - base:,} instructions, {per_file:,.0f} a file, "
                  f"{per_file / math.log2(files):,.0f} a file per log2 n", flush=True)
    except RuntimeError as error:
        print(f"ls_listing: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
