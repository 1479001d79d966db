#!/usr/bin/env python3
"""Boots an EFI image under QEMU on U-Boot's UEFI and drives its serial console.

    qemu_run.py --arch x64|ia32 --image FILE --steps FILE [--file SRC=DEST]... [--work DIR]
                [--bootargs TEXT]

The image goes on a fresh FAT disk (an MBR partition of type 0xEF, made with mtools, no root)
as the removable-media boot file; U-Boot finds and starts it. The steps file drives the run, one
step a line:

    expect TEXT     wait until TEXT appears after the previous match (TEXT may hold \\r \\n \\e
                    \\xNN escapes)
    send TEXT       type TEXT on the serial console, one key at a time (the escape sequence of a
                    key such as \\e[A in one burst, as a terminal sends it)
    match PATTERN   like expect, for a Python regular expression over the console's bytes
                    (for output that changes from run to run, such as the clock's time)
    absent TEXT     fail if TEXT has appeared anywhere so far
    timeout SECONDS time allowed for each following expect (default 30)
    disk-file PATH HEX...
                    once QEMU has ended, the FAT disk's file PATH ("/" between names) must hold
                    exactly these bytes ("disk-file PATH absent": no such file; "disk-file PATH
                    folder": a directory); read with mtools
    disk-attributes PATH LETTERS
                    once QEMU has ended, the FAT attributes of PATH are exactly these letters of
                    A, S, H and R in any order ("-": none), as mattrib reads them
    disk-label TEXT once QEMU has ended, the FAT volume label is TEXT ("-": none), as mlabel reads it
    prepare-attributes PATH FLAGS...
                    before the boot, mattrib sets these flags (+r, -a and the like) on PATH of the
                    fresh disk
    # ...           a comment

U-Boot hands the image its "bootargs" variable as load options (the kernel command line of its
default environment). With --bootargs the harness first stops U-Boot's autoboot, sets
"bootargs" to TEXT (deletes it when TEXT is empty, so the image gets no load options at all)
and boots; the steps begin after that.

The run stops by itself: after the last step, on a failed step, or after --limit seconds in
all. It exits 0 when every step passed, 1 otherwise, printing what the console showed.

Other scripts import it for the same boot (missing_tool, booted, boot_with_bootargs): the
console stamps each piece of output with the host's time of its arrival (Console.arrival).
"""
import argparse
import contextlib
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

FIRMWARE = {
    "x64": ("qemu-system-x86_64", "/usr/lib/u-boot/qemu-x86_64/u-boot.rom", "BOOTX64.EFI"),
    "ia32": ("qemu-system-i386", "/usr/lib/u-boot/qemu-x86/u-boot.rom", "BOOTIA32.EFI"),
}
DISK_BYTES = 64 * 1024 * 1024
PARTITION_START_LBA = 2048
# U-Boot asks the terminal for its size (ESC [ 6 n) and waits for the answer.
SIZE_QUERY = b"\x1b[6n"
SIZE_ANSWER = b"\x1b[25;80R"
AUTOBOOT_PROMPT = b"Hit any key to stop autoboot"
UBOOT_PROMPT = b"=> "


def unescape(text):
    # "\e" is ESC; a doubled backslash is one backslash, also before an "e" ("FS0:\\efi").
    text = re.sub(r"\\(\\|e)", lambda m: "\\x1b" if m.group(1) == "e" else "\\\\", text)
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


# An escape sequence of a key (ESC [ A, ESC [ 3 ~, ESC O P): ESC, then "[" or "O", then
# parameter bytes up to a final byte.
KEY_SEQUENCE = re.compile(rb"\x1b[\[O][0-9;]*[\x40-\x7e]")


def key_pieces(data):
    """The bytes to type, one key each: a terminal sends a key's escape sequence in one burst,
    and U-Boot takes an ESC that nothing follows at once for the ESC key alone."""
    pieces, at = [], 0
    while at < len(data):
        match = KEY_SEQUENCE.match(data, at)
        end = match.end() if match else at + 1
        pieces.append(data[at:end])
        at = end
    return pieces


def partition_of(path):
    """The FAT partition of the disk image PATH, as mtools names it."""
    return f"{path}@@{PARTITION_START_LBA * 512}"


def disk_file_problem(disk, name, want):
    """None when the file NAME on the disk holds the bytes WANT (a hex text, "absent", or
    "folder": NAME is a directory)."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    if want.strip().lower() == "folder":
        # mdir takes a name with a "/" after it only when the name is a directory.
        run = subprocess.run(["mdir", "-i", partition_of(disk), "::" + name.rstrip("/") + "/"],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return None if run.returncode == 0 else f"disk file {name}: not a folder"
    with tempfile.TemporaryDirectory(prefix="qemu-file-") as folder:
        copy = os.path.join(folder, "copy")
        run = subprocess.run(["mcopy", "-n", "-i", partition_of(disk), "::" + name, copy], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        got = "ABSENT"
        if run.returncode == 0 and os.path.exists(copy):
            data = open(copy, "rb").read()
            got = " ".join(f"{byte:02X}" for byte in data) if data else "EMPTY"
    want = " ".join(want.split()).upper()
    return None if got == want else f"disk file {name}: {got}, expected {want}"


def disk_attributes_problem(disk, name, want):
    """None when the FAT attributes of NAME on the disk are the letters WANT ("-": none)."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    run = subprocess.run(["mattrib", "-i", partition_of(disk), "::" + name], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if run.returncode != 0 or "::" not in run.stdout:
        return f"disk attributes of {name}: not read"
    got = "".join(sorted(run.stdout.split("::")[0].replace(" ", ""))) or "-"
    wanted = "".join(sorted(want.replace("-", "").replace(" ", "").upper())) or "-"
    return None if got == wanted else f"disk attributes of {name}: {got}, expected {wanted}"


def disk_label_problem(disk, want):
    """None when the FAT volume label of the disk is WANT ("-": none)."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    run = subprocess.run(["mlabel", "-s", "-i", partition_of(disk), "::"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    text = run.stdout.strip()
    got = text[len("Volume label is "):].strip() if text.startswith("Volume label is ") else "-"
    return None if got == want.strip() else f"disk label: {got!r}, expected {want.strip()!r}"


def make_disk(path, boot_name, image, extra_files, attributes=()):
    with open(path, "wb") as f:
        f.truncate(DISK_BYTES)
        mbr = bytearray(512)
        count = DISK_BYTES // 512 - PARTITION_START_LBA
        mbr[446:462] = struct.pack("<B3sB3sII", 0, b"\x00\x02\x00", 0xEF, b"\xff\xff\xff",
                                   PARTITION_START_LBA, count)
        mbr[510:512] = b"\x55\xaa"
        f.write(mbr)
    part = partition_of(path)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")

    def mtools(*args):
        subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL)

    mtools("mformat", "-i", part, "-F", "-v", "UEFITEST", "::")
    mtools("mmd", "-i", part, "::/EFI", "::/EFI/BOOT")
    mtools("mcopy", "-i", part, image, f"::/EFI/BOOT/{boot_name}")
    for src, dest in extra_files:
        parent = os.path.dirname(dest.replace("\\", "/"))
        if parent and parent != "/":
            made = ""
            for piece in parent.strip("/").split("/"):
                made += "/" + piece
                subprocess.run(["mmd", "-i", part, "::" + made], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        mtools("mcopy", "-i", part, src, "::" + dest.replace("\\", "/"))
    for name, flags in attributes:
        mtools("mattrib", "-i", part, *flags, "::" + name)


class Console:
    def __init__(self, proc):
        self.proc = proc
        self.seen = b""
        self.cursor = 0  # where the next expect starts looking
        self.stamps = []  # (end offset in seen, host time) of each piece of output as it arrived

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.proc.stdout], [], [], min(left, 0.1))
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    return
                self.seen += chunk
                self.stamps.append((len(self.seen), time.monotonic()))
                if SIZE_QUERY in chunk:
                    self.send(SIZE_ANSWER, delay=0)

    def expect(self, text, timeout):
        return self.expect_where(lambda: self.found_end(text), timeout)

    def expect_pattern(self, pattern, timeout):
        compiled = re.compile(pattern)

        def found():
            match = compiled.search(self.seen, self.cursor)
            return match.end() if match else -1

        return self.expect_where(found, timeout)

    def found_end(self, text):
        at = self.seen.find(text, self.cursor)
        return at + len(text) if at >= 0 else -1

    def expect_where(self, found, timeout):
        """Waits until found() gives the end of a match after the cursor, and moves there."""
        end = time.monotonic() + timeout
        while True:
            at = found()
            if at >= 0:
                self.cursor = at
                return True
            if time.monotonic() >= end or self.proc.poll() is not None:
                self.pump(0.2)
                at = found()
                if at >= 0:
                    self.cursor = at
                    return True
                return False
            self.pump(0.2)

    def arrival(self, offset):
        """The host's time.monotonic() when the byte at OFFSET of seen arrived."""
        for end, stamp in self.stamps:
            if offset < end:
                return stamp
        raise ValueError(f"no byte at offset {offset} has arrived")

    def send(self, data, delay=0.03):
        for piece in key_pieces(data):
            # QEMU's -nographic console treats Ctrl+A as its escape; doubling it sends one.
            out = piece.replace(b"\x01", b"\x01\x01")
            self.proc.stdin.write(out)
            self.proc.stdin.flush()
            if delay:
                self.pump(delay)


def boot_with_bootargs(console, bootargs, timeout):
    """Stops autoboot, sets or deletes "bootargs" and boots; a failure text, or None."""
    if not console.expect(AUTOBOOT_PROMPT, timeout):
        return "U-Boot offered no autoboot stop"
    console.send(b" ")
    if not console.expect(UBOOT_PROMPT, timeout):
        return "no U-Boot prompt after stopping autoboot"
    command = "setenv bootargs" + (" " + bootargs if bootargs else "")
    console.send(command.encode() + b"\r")
    if not console.expect(UBOOT_PROMPT, timeout):
        return f"no U-Boot prompt after {command!r}"
    console.send(b"boot\r")
    return None


def missing_tool(arch):
    """The first tool a boot of ARCH needs that is not installed, or None."""
    qemu, _, _ = FIRMWARE[arch]
    for tool in (qemu, "mformat", "mcopy", "mattrib", "mlabel"):
        if shutil.which(tool) is None:
            return tool
    return None


@contextlib.contextmanager
def booted(arch, image, work, extra_files=(), attributes=()):
    """Makes a fresh disk in WORK with IMAGE as its removable-media boot file and EXTRA_FILES
    ((SRC, DEST) pairs) on it, starts QEMU on U-Boot with it and yields the serial Console;
    QEMU is killed when the block ends."""
    qemu, rom, boot_name = FIRMWARE[arch]
    os.makedirs(work, exist_ok=True)
    disk = os.path.join(work, f"disk-{arch}.img")
    make_disk(disk, boot_name, image, extra_files, attributes)
    proc = subprocess.Popen(
        [qemu, "-bios", rom, "-nographic", "-nic", "none", "-no-reboot", "-m", "512",
         "-drive", f"file={disk},format=raw,if=ide"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        yield Console(proc)
    finally:
        proc.kill()
        proc.wait()


# Now and then U-Boot's 32-bit build resets the machine while it brings up video, before it
# has looked for anything to boot; with -no-reboot QEMU then simply ends. Nothing of the image
# has run yet, so such a run is booted again.
BOOT_ATTEMPTS = 3


def firmware_gave_up(console):
    return console.proc.poll() is not None and AUTOBOOT_PROMPT not in console.seen


def run_steps(args, work, extra, steps):
    """Boots once and runs the steps: (failure text or None, Console, disk-file checks)."""
    timeout = 30.0
    failure = None
    disk_files = []
    prepared = [line.split()[1:] for line in steps if line.startswith("prepare-attributes ")]
    attributes = [(words[0], words[1:]) for words in prepared if words]
    with booted(args.arch, args.image, work, extra, attributes) as console:
        started = time.monotonic()
        if args.bootargs is not None:
            failure = boot_with_bootargs(console, args.bootargs, timeout)
        for number, line in enumerate(steps if failure is None else [], 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            verb, _, rest = line.partition(" ")
            if time.monotonic() - started > args.limit:
                failure = f"step {number}: the run took longer than {args.limit} s"
                break
            if verb == "timeout":
                timeout = float(rest)
            elif verb == "expect":
                if not console.expect(unescape(rest), min(timeout, args.limit)):
                    failure = f"step {number}: did not see {rest!r}"
                    break
            elif verb == "match":
                if not console.expect_pattern(rest.encode("latin-1"), min(timeout, args.limit)):
                    failure = f"step {number}: no match for {rest!r}"
                    break
            elif verb == "send":
                console.send(unescape(rest))
            elif verb == "absent":
                if unescape(rest) in console.seen:
                    failure = f"step {number}: saw {rest!r}"
                    break
            elif verb == "disk-file":
                name, _, want = rest.partition(" ")
                disk_files.append((number, name, want))
            elif verb in ("disk-attributes", "disk-label"):
                disk_files.append((number, verb, rest))
            elif verb == "prepare-attributes":
                pass
            else:
                failure = f"step {number}: unknown verb {verb!r}"
                break
        console.pump(0.3)
    return failure, console, disk_files


def run(args):
    tool = missing_tool(args.arch)
    if tool:
        print(f"qemu_run: {tool} is not installed", file=sys.stderr)
        return 2
    work = args.work or tempfile.mkdtemp(prefix="qemu-run-")
    extra = [tuple(item.split("=", 1)) for item in args.file]
    steps = [line.rstrip("\n") for line in open(args.steps, encoding="utf-8")]
    for attempt in range(1, BOOT_ATTEMPTS + 1):
        failure, console, disk_files = run_steps(args, work, extra, steps)
        if failure is None or not firmware_gave_up(console) or attempt == BOOT_ATTEMPTS:
            break
        print(f"qemu_run: attempt {attempt}: QEMU ended (status {console.proc.returncode}) before "
              f"U-Boot offered to boot; booting again", file=sys.stderr)
    disk = os.path.join(work, f"disk-{args.arch}.img")
    for number, name, want in disk_files if failure is None else []:
        if name == "disk-attributes":
            path, _, letters = want.partition(" ")
            problem = disk_attributes_problem(disk, path, letters)
        elif name == "disk-label":
            problem = disk_label_problem(disk, want)
        else:
            problem = disk_file_problem(disk, name, want)
        if problem:
            failure = f"step {number}: {problem}"
            break
    if args.transcript:
        with open(args.transcript, "wb") as f:
            f.write(console.seen)
    if failure:
        text = console.seen.decode("utf-8", "replace")
        print(f"qemu_run: {failure}\n--- console ---\n{text[-4000:]}", file=sys.stderr)
        return 1
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--arch", required=True, choices=FIRMWARE)
    p.add_argument("--image", required=True)
    p.add_argument("--steps", required=True)
    p.add_argument("--file", action="append", default=[], help="SRC=DEST extra file on the disk")
    p.add_argument("--work", help="folder for the disk image (default: a new temporary one)")
    p.add_argument("--transcript", help="write everything the console showed here")
    p.add_argument("--limit", type=float, default=240.0, help="seconds for the whole run")
    p.add_argument("--bootargs", help="U-Boot's bootargs for the image (empty: none at all)")
    return run(p.parse_args())


if __name__ == "__main__":
    sys.exit(main())
