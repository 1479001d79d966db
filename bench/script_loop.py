#!/usr/bin/env python3
"""Times a script loop of the shell against GRUB's script engine, side by side in one run.

    script_loop.py [--count N] [--bin BUILD/bin] [--grub-script FILE] [--work DIR]

Both images boot on U-Boot under QEMU x86-64 (TCG) as tests/qemu/qemu_run.py boots an image
(its code does the boot): the image is the removable-media boot file of a fresh FAT disk and
"bootargs" is deleted, so the shell gets no load options and runs startup.nsh from the disk's
root after its countdown. That script turns echo off first, so that no line of the loop is
echoed, prints LOOP-START, runs N passes (default 200000) of

    for %i run (1 N)
      if %i == 10000 then
        echo HALF
      endif
    endfor

prints LOOP-DONE and exits. GRUB's image, built by grub-loop-image.sh (by default from
../shared/peers/ beside the project's root), runs the same loop in GRUB's own language. A time
is from the arrival on the host of LOOP-START's last byte to that of LOOP-DONE's. The same
startup.nsh then runs in the host firmware (uefi-host, headless) for its wall time, and again
under `perf stat -e instructions:u` for its instruction count (under valgrind's callgrind where
the machine has no such counter).

In every run HALF must come once between the markers and nothing else (terminal escapes and
blanks aside): a loop that printed an error instead of running is no measure. Such a run is
marked as not valid and the script ends with status 1.

The machines here are shared and noisy: only the ratio of the two times measured side by side
means anything, never one time alone.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "qemu"))
import qemu_run  # noqa: E402  (the one home of the QEMU boot)

DEFAULT_COUNT = 200000
ARCH = "x64"  # GRUB's image is x86-64 only
START = b"LOOP-START"
DONE = b"LOOP-DONE"
HALF = b"HALF"
# The whole run of our loop under TCG may take minutes: the bound is 30 minutes for the default
# count, scaled by the count, and never less than the boot's own bound.
LOOP_SECONDS_AT_DEFAULT = 30 * 60
BOOT_SECONDS = 300
PROGRESS_SECONDS = 30
# What a console prints between the markers besides the loop's text: colour and cursor escapes,
# line ends and blanks.
TERMINAL_NOISE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[78]|\s+")


def startup_script(count):
    lines = ["@echo -off", "echo LOOP-START", f"for %i run (1 {count})", "  if %i == 10000 then",
             "    echo HALF", "  endif", "endfor", "echo LOOP-DONE", "exit"]
    return "".join(line + "\r\n" for line in lines)


# GRUB 2.06 refuses a `for` list of 20,000 numbers ("memory exhausted", then syntax errors) and
# skips the loop; lists of this many numbers it runs.
GRUB_LIST_NUMBERS = 5000


def grub_config(count, chunk):
    """GRUB's side of the loop: LOOP-START, COUNT passes of the same test over lists of CHUNK
    numbers, LOOP-DONE."""
    lines = ["set timeout=0", "echo LOOP-START"]
    for start in range(1, count + 1, chunk):
        items = " ".join(str(i) for i in range(start, min(count, start + chunk - 1) + 1))
        lines += [f"for i in {items}; do", '  if [ "$i" = "10000" ]; then echo HALF; fi', "done"]
    lines.append("echo LOOP-DONE")
    return "\n".join(lines) + "\n"


def build_grub_image(out, count, work):
    """GRUB's loop image with lists GRUB runs, built here with grub-mkstandalone (from the
    packages the peer's script installs)."""
    config = os.path.join(work, "grub.cfg")
    with open(config, "w", encoding="ascii") as f:
        f.write(grub_config(count, GRUB_LIST_NUMBERS))
    subprocess.run(["grub-mkstandalone", "-O", "x86_64-efi", "-o", out,
                    "--modules=normal echo test configfile", f"boot/grub/grub.cfg={config}"],
                   check=True)


def loop_bound(count):
    return max(BOOT_SECONDS, LOOP_SECONDS_AT_DEFAULT * count / DEFAULT_COUNT)


def loop_output(between):
    """What the loop printed between the markers: (times HALF came, any other text)."""
    words = [word for word in TERMINAL_NOISE.split(between) if word]
    other = b" ".join(word for word in words if word != HALF)
    return words.count(HALF), other.decode("utf-8", "replace")


def time_on_uboot(name, image, work, extra_files, bound):
    """Boots IMAGE on U-Boot with no load options and times LOOP-START to LOOP-DONE; returns
    (seconds, what came between the markers), or raises RuntimeError with what the console
    showed."""
    with qemu_run.booted(ARCH, image, work, extra_files) as console:
        def fail(what):
            text = console.seen.decode("utf-8", "replace")
            raise RuntimeError(f"{name}: {what}\n--- console ---\n{text[-3000:]}")

        problem = qemu_run.boot_with_bootargs(console, "", 60)
        if problem:
            fail(problem)
        print(f"{name}: booting, waiting for LOOP-START", flush=True)
        if not console.expect(START, BOOT_SECONDS):
            fail("no LOOP-START")
        start_end = console.cursor
        started = console.arrival(start_end - 1)
        while not console.expect(DONE, PROGRESS_SECONDS):
            waited = time.monotonic() - started
            if console.proc.poll() is not None:
                fail("QEMU ended before LOOP-DONE")
            if waited > bound:
                fail(f"no LOOP-DONE within {bound:.0f} s")
            half = "HALF seen" if HALF in console.seen[start_end:] else "HALF not yet seen"
            print(f"{name}: {waited:.0f} s into the loop, {half}, waiting for LOOP-DONE"
                  f" (bound {bound:.0f} s)", flush=True)
        done_at = console.cursor - len(DONE)
        seconds = console.arrival(console.cursor - 1) - started
        return seconds, console.seen[start_end:done_at]


def run_on_host(command):
    """Runs COMMAND (the host firmware and the shell, maybe under a counting tool) headless;
    returns (wall seconds, what came between the markers), or raises RuntimeError."""
    started = time.monotonic()
    with open(os.devnull, "rb") as no_input:
        done = subprocess.run(command, stdin=no_input, capture_output=True)
    wall = time.monotonic() - started
    out = done.stdout
    start, end = out.find(START), out.find(DONE)
    if done.returncode != 0 or start < 0 or end < start:
        raise RuntimeError(f"host firmware: exit {done.returncode}, no LOOP-START ... LOOP-DONE?\n"
                           f"{out.decode('utf-8', 'replace')[-2000:]}\n"
                           f"{done.stderr.decode('utf-8', 'replace')[-2000:]}")
    return wall, out[start + len(START):end]


def count_instructions(command, work):
    """The user-space instructions of COMMAND's run: (count, the tool that counted), by perf stat
    where the machine has the counter, else by callgrind (far slower); (None, why) when neither
    counted."""
    counts = os.path.join(work, "perf-stat.csv")
    run_on_host(["perf", "stat", "-x", ",", "-e", "instructions:u", "-o", counts, "--"] + command)
    for line in open(counts, encoding="utf-8"):
        value = line.split(",")[0]
        if "instructions" in line and value.isdigit():
            return int(value), "perf stat -e instructions:u"
    print("host firmware: perf stat has no instruction counter here; counting with callgrind",
          flush=True)
    if shutil.which("valgrind") is None:
        return None, "perf stat has no counter and valgrind is not installed"
    profile = os.path.join(work, "callgrind.out")
    run_on_host(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}"] + command)
    for line in open(profile, encoding="utf-8", errors="replace"):
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1]), "valgrind --tool=callgrind"
    return None, "callgrind wrote no total"


def run(args):
    tool = qemu_run.missing_tool(ARCH)
    if tool:
        print(f"script_loop: {tool} is not installed", file=sys.stderr)
        return 2
    shell = os.path.join(args.bin, ARCH, "Shell.efi")
    host = os.path.join(args.bin, "uefi-host")
    for needed in (shell, host, args.grub_script):
        if not os.path.isfile(needed):
            print(f"script_loop: {needed} is missing", file=sys.stderr)
            return 2
    work = args.work or tempfile.mkdtemp(prefix="script-loop-")
    folder = os.path.join(work, "volume")
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "startup.nsh")
    with open(script, "w", encoding="ascii", newline="") as f:
        f.write(startup_script(args.count))
    grub = os.path.join(work, "grub-loop.efi")
    print(f"building GRUB's loop image ({args.count} passes) with {args.grub_script}", flush=True)
    subprocess.run(["bash", args.grub_script, grub, str(args.count)], check=True)

    bound = loop_bound(args.count)
    print(f"{args.count} passes; our startup.nsh starts with @echo -off, so the loop's lines are"
          f" not echoed", flush=True)
    try:
        ours, ours_between = time_on_uboot("ours", shell, os.path.join(work, "ours"),
                                           [(script, "/startup.nsh")], bound)
        print(f"ours: {ours:.3f} s", flush=True)
        peer, peer_between = time_on_uboot("GRUB", grub, os.path.join(work, "grub"), [], bound)
        print(f"GRUB: {peer:.3f} s", flush=True)
        peer_note = f"image of {os.path.basename(args.grub_script)}"
        halves, other = loop_output(peer_between)
        if halves != 1 or other:
            print(f"GRUB: the peer's image did not run the loop (it printed {other[:200]!r});"
                  f" building the same loop with lists of {GRUB_LIST_NUMBERS} numbers", flush=True)
            grub = os.path.join(work, "grub-loop-lists.efi")
            build_grub_image(grub, args.count, work)
            peer, peer_between = time_on_uboot("GRUB", grub, os.path.join(work, "grub-lists"), [],
                                               bound)
            print(f"GRUB: {peer:.3f} s", flush=True)
            peer_note = (f"lists of {GRUB_LIST_NUMBERS} numbers: the peer's image, whose lists of"
                         f" 20000 this GRUB refuses, ran no loop")
        print("host firmware: the same startup.nsh, headless", flush=True)
        command = [host, "--fs", folder, shell]
        wall, host_between = run_on_host(command)
        instructions, counter = count_instructions(command, work)
    except RuntimeError as error:
        print(f"script_loop: {error}", file=sys.stderr)
        return 1

    valid = True

    def checked(between):
        nonlocal valid
        halves, other = loop_output(between)
        if halves == 1 and not other:
            return "HALF seen once"
        valid = False
        return f"HALF seen {halves} times, NOT A VALID RUN: it also printed {other[:300]!r}"

    print()
    print(f"U-Boot under QEMU {ARCH} (TCG), LOOP-START to LOOP-DONE, {args.count} passes:")
    print(f"  ours  {ours:10.3f} s  {args.count / ours:10.0f} passes/s  {checked(ours_between)}")
    print(f"  GRUB  {peer:10.3f} s  {args.count / peer:10.0f} passes/s  {checked(peer_between)}"
          f"  ({peer_note})")
    print(f"  ratio ours / GRUB: {ours / peer:.2f}" + ("" if valid else "  (not valid)"))
    print(f"host firmware (uefi-host, headless), the whole run, {args.count} passes:")
    print(f"  wall {wall:.3f} s  {checked(host_between)}")
    if instructions is None:
        print(f"  instructions: not counted ({counter})")
    else:
        print(f"  instructions {instructions:,}  per pass {instructions / args.count:,.0f}"
              f" (user space, start-up and exit included; {counter})")
    return 0 if valid else 1


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--count", type=int, default=DEFAULT_COUNT, help="loop passes")
    p.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"),
                   help="the build's bin folder (x64/Shell.efi, uefi-host)")
    p.add_argument("--grub-script",
                   default=os.path.join(ROOT, "..", "shared", "peers", "grub-loop-image.sh"),
                   help="the script that builds GRUB's loop image")
    p.add_argument("--work", help="folder for disks and images (default: a new temporary one)")
    args = p.parse_args()
    if args.count < 10000:
        p.error("--count must be at least 10000, so that the loop passes 10000 and prints HALF")
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
