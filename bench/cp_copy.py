#!/usr/bin/env python3
"""Times the shell's cp of a 64 MiB file against the firmware's own speed for the same copy.

    cp_copy.py [--bin BUILD/bin] [--mib N] [--bound SECONDS] [--work DIR]

One boot of U-Boot under QEMU x86-64 (TCG), as tests/qemu/qemu_run.py boots an image (its code
does the boot): Shell.efi is the removable-media boot file of a fresh FAT disk that also holds
copyfile.efi (tests/images/copyfile/) and big.bin, N MiB (default 64) of pseudo-random bytes.
"bootargs" is deleted, so the shell comes to its prompt; on FS0: it runs

    copyfile.efi big.bin ref.bin      the reference: the firmware's file protocol, 1 MiB blocks
    echo CP-START
    cp big.bin copy.bin
    echo CP-DONE

The reference's time is from the arrival on the host of its COPY-START to that of its COPY-DONE;
cp's from the arrival of echo's CP-START to that of CP-DONE, so it holds the typing of the cp
line and of the second echo (some 30 keys, about 1 s) besides the copy. Once QEMU has ended,
mtools reads both copies back: each must equal big.bin byte for byte, or the run is marked not
valid and the script ends with status 1.

The machines here are shared and noisy: only the ratio of the two times measured side by side
means anything, never one time alone.
"""
import argparse
import filecmp
import os
import random
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "qemu"))
import qemu_run  # noqa: E402  (the one home of the QEMU boot)

ARCH = "x64"
DEFAULT_MIB = 64
SOURCE, REFERENCE, COPY = "big.bin", "ref.bin", "copy.bin"
COPY_START, COPY_DONE = b"COPY-START", b"COPY-DONE"
CP_START, CP_DONE = b"CP-START", b"CP-DONE"
PROMPT = b"FS0:\\> "
BOOT_SECONDS = 300
PROGRESS_SECONDS = 30
DEFAULT_BOUND = 60 * 60
GOAL = 1.2


def write_source(path, mib):
    """MIB MiB of pseudo-random bytes (a fixed seed, so every run copies the same file)."""
    generator = random.Random(20261227)
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(generator.randbytes(1024 * 1024))


def wait_for(console, name, text, bound, fail):
    """Waits up to BOUND seconds for TEXT after the console's cursor, saying every
    PROGRESS_SECONDS that it still waits."""
    started = time.monotonic()
    while not console.expect(text, PROGRESS_SECONDS):
        waited = time.monotonic() - started
        if console.proc.poll() is not None:
            fail(f"QEMU ended before {text.decode()}")
        if waited > bound:
            fail(f"no {text.decode()} within {bound:.0f} s")
        print(f"{name}: {waited:.0f} s, waiting for {text.decode()} (bound {bound:.0f} s)",
              flush=True)


def time_copies(shell, copyfile, source, work, bound):
    """Boots the shell once and times the reference copy and cp; returns (reference seconds,
    cp seconds, bytes the reference reported), or raises RuntimeError."""
    disk = None
    with qemu_run.booted(ARCH, shell, work,
                         [(copyfile, "/copyfile.efi"), (source, "/" + SOURCE)]) as console:
        def fail(what):
            text = console.seen.decode("utf-8", "replace")
            raise RuntimeError(f"{what}\n--- console ---\n{text[-3000:]}")

        problem = qemu_run.boot_with_bootargs(console, "", 60)
        if problem:
            fail(problem)
        print("booting, waiting for the shell's prompt", flush=True)
        if not console.expect(b"Shell> ", BOOT_SECONDS):
            fail("no shell prompt")
        console.send(b"fs0:\r")
        if not console.expect(PROMPT, 60):
            fail("no FS0: prompt")

        console.send(f"copyfile.efi {SOURCE} {REFERENCE}\r".encode())
        wait_for(console, "copyfile", COPY_START, 120, fail)
        started = console.arrival(console.cursor - 1)
        wait_for(console, "copyfile", COPY_DONE, bound, fail)
        reference = console.arrival(console.cursor - 1) - started
        if not console.expect(PROMPT, 60):
            fail("no prompt after copyfile")
        report = console.seen[console.seen.rfind(COPY_DONE):console.cursor].split()
        copied = int(report[1]) if len(report) > 1 and report[1].isdigit() else None
        print(f"copyfile: {reference:.3f} s", flush=True)

        # The typed line is echoed first; the marker that counts is echo's own output after it.
        console.send(b"echo CP-START\r")
        wait_for(console, "cp", b"echo CP-START", 60, fail)
        wait_for(console, "cp", CP_START, 60, fail)
        started = console.arrival(console.cursor - 1)
        if not console.expect(PROMPT, 60):
            fail("no prompt after echo CP-START")
        console.send(f"cp {SOURCE} {COPY}\r".encode())
        wait_for(console, "cp", PROMPT, bound, fail)
        console.send(b"echo CP-DONE\r")
        wait_for(console, "cp", b"echo CP-DONE", 60, fail)
        wait_for(console, "cp", CP_DONE, 60, fail)
        ours = console.arrival(console.cursor - 1) - started
        if not console.expect(PROMPT, 60):
            fail("no prompt after echo CP-DONE")
        print(f"cp: {ours:.3f} s", flush=True)
        disk = os.path.join(work, f"disk-{ARCH}.img")
        transcript = console.seen
    with open(os.path.join(work, "console.txt"), "wb") as f:
        f.write(transcript)
    return reference, ours, copied, disk


def same_on_disk(disk, name, source, work):
    """Whether the disk's file NAME holds exactly the bytes of SOURCE (read back with mtools)."""
    copy = os.path.join(work, "read-" + name)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    done = subprocess.run(["mcopy", "-n", "-i", qemu_run.partition_of(disk), "::" + name, copy],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    same = done.returncode == 0 and filecmp.cmp(copy, source, shallow=False)
    if os.path.exists(copy):
        os.remove(copy)
    return same


def run(args):
    tool = qemu_run.missing_tool(ARCH)
    if tool:
        print(f"cp_copy: {tool} is not installed", file=sys.stderr)
        return 2
    shell = os.path.join(args.bin, ARCH, "Shell.efi")
    copyfile = os.path.join(args.bin, ARCH, "copyfile.efi")
    for needed in (shell, copyfile):
        if not os.path.isfile(needed):
            print(f"cp_copy: {needed} is missing", file=sys.stderr)
            return 2
    work = args.work or tempfile.mkdtemp(prefix="cp-copy-")
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, SOURCE)
    write_source(source, args.mib)
    # The disk holds the source and both copies, with room to spare.
    qemu_run.DISK_BYTES = max(qemu_run.DISK_BYTES, (3 * args.mib + 64) * 1024 * 1024)
    print(f"{args.mib} MiB of pseudo-random bytes on a {qemu_run.DISK_BYTES >> 20} MiB FAT disk",
          flush=True)
    try:
        reference, ours, copied, disk = time_copies(shell, copyfile, source,
                                                    os.path.join(work, "boot"), args.bound)
    except RuntimeError as error:
        print(f"cp_copy: {error}", file=sys.stderr)
        return 1
    size = os.path.getsize(source)
    checks = {name: same_on_disk(disk, name, source, work) for name in (REFERENCE, COPY)}
    valid = all(checks.values()) and copied == size

    def state(name):
        return "equals the source" if checks[name] else "DIFFERS FROM THE SOURCE, NOT A VALID RUN"

    mib = size / (1024 * 1024)
    print()
    print(f"U-Boot under QEMU {ARCH} (TCG), a copy of {mib:.0f} MiB on FAT:")
    print(f"  copyfile.efi (1 MiB blocks)  {reference:10.3f} s  {mib / reference:8.2f} MiB/s"
          f"  {REFERENCE} {state(REFERENCE)}, reported {copied} bytes")
    print(f"  cp                           {ours:10.3f} s  {mib / ours:8.2f} MiB/s"
          f"  {COPY} {state(COPY)}")
    print(f"  ratio cp / copyfile: {ours / reference:.2f} (goal: within {GOAL})"
          + ("" if valid else "  (not valid)"))
    return 0 if valid else 1


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"),
                   help="the build's bin folder (x64/Shell.efi, x64/copyfile.efi)")
    p.add_argument("--mib", type=int, default=DEFAULT_MIB, help="the source file's size in MiB")
    p.add_argument("--bound", type=float, default=DEFAULT_BOUND,
                   help="seconds allowed for each copy")
    p.add_argument("--work", help="folder for the disk and the source (default: a new temporary one)")
    args = p.parse_args()
    if args.mib < 1:
        p.error("--mib must be at least 1")
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
