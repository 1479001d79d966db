#!/usr/bin/env python3
"""Fails when an EFI image is not what the firmware can load: wrong machine or subsystem, any
import, or no base relocations (firmware loads images at addresses of its choosing)."""
import argparse
import struct
import sys

MACHINES = {"x64": (0x8664, 0x20B), "ia32": (0x14C, 0x10B)}
SUBSYSTEMS = {"efi_application": 10, "efi_boot_service_driver": 11, "efi_runtime_driver": 12}


def check(path, arch, subsystem):
    data = open(path, "rb").read()
    if data[:2] != b"MZ":
        return "no MZ header"
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return "no PE signature"
    machine, = struct.unpack_from("<H", data, pe + 4)
    opt = pe + 24
    magic, = struct.unpack_from("<H", data, opt)
    want_machine, want_magic = MACHINES[arch]
    if machine != want_machine or magic != want_magic:
        return f"machine 0x{machine:x} / magic 0x{magic:x}, expected 0x{want_machine:x} / 0x{want_magic:x}"
    sub, = struct.unpack_from("<H", data, opt + 68)
    if sub != SUBSYSTEMS[subsystem]:
        return f"subsystem {sub}, expected {SUBSYSTEMS[subsystem]}"
    dirs = opt + (112 if magic == 0x20B else 96)
    count, = struct.unpack_from("<I", data, dirs - 4)
    def directory(i):
        return struct.unpack_from("<II", data, dirs + 8 * i) if i < count else (0, 0)
    if directory(1)[1] != 0:
        return "the image imports symbols"
    if directory(13)[1] != 0:
        return "the image has delay-load imports"
    if directory(5)[1] == 0:
        return "the image has no base relocations"
    return None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--machine", required=True, choices=MACHINES)
    p.add_argument("--subsystem", default="efi_application", choices=SUBSYSTEMS)
    p.add_argument("image")
    a = p.parse_args()
    problem = check(a.image, a.machine, a.subsystem)
    if problem:
        print(f"{a.image}: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
