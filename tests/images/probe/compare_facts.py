#!/usr/bin/env python3
"""The probe's fact lines: taking them out of a console transcript and comparing two sets.

    compare_facts.py extract TRANSCRIPT
        print the fact lines of a transcript ("fact <area>.<name>: <value>")
    compare_facts.py compare REFERENCE ACTUAL [--known FILE] [--arch A]
        compare two fact files or transcripts
    compare_facts.py uboot --arch A --image FILE --steps FILE --reference FILE [--work DIR]
                           [--update]
        run the probe on U-Boot under QEMU (tests/qemu/qemu_run.py) and compare with the
        reference, or write the reference anew with --update
    compare_facts.py host --arch A --program FILE --image FILE --reference FILE [--known FILE]
        run the probe headless on the host firmware, in a fresh folder as the boot volume and
        with the keys the probe asks for, and compare with the reference

A fact whose name stands in the known-differences file ("<area>.<name>  <reason>" lines, '#'
comments; "<area>.<name>@ia32" limits a line to one width) may differ or be missing on either
side. Everything else must be equal, and the run
must have reached "probe: done". Exit status 0 when the sets agree, 1 when they do not, 2 for a
run that could not be made.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
QEMU_RUN = os.path.join(HERE, "..", "..", "qemu", "qemu_run.py")
FACT = re.compile(r"fact ([A-Za-z0-9_]+\.[A-Za-z0-9_]+): (.*)$")
DONE = "probe: done"
# Terminal control sequences U-Boot's console sends; the host's transcript marks a cleared
# screen with a form feed.
CONTROL = re.compile(r"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07]*\x07|\x1b[78=>]|[\x08\x0c]")
# The host's headless console takes in-band commands; this one holds the next keys back until
# the probe has looked for a key once more, as U-Boot sees them only after the prompt.
HOST_WAIT = "\x1b]uefi;wait\x07"
HOST_KEYS = HOST_WAIT + "\x03x" + HOST_WAIT + "\x03x"


class FACTS:
    def __init__(self, text):
        self.values = {}
        self.duplicates = []
        self.done = False
        for line in CONTROL.sub("\n", text).replace("\r", "\n").split("\n"):
            line = line.strip()
            if line == DONE:
                self.done = True
            match = FACT.search(line)
            if not match:
                continue
            name, value = match.group(1), match.group(2).rstrip()
            if name in self.values:
                self.duplicates.append(name)
            else:
                self.values[name] = value

    def lines(self):
        return [f"fact {name}: {value}" for name, value in self.values.items()]


def read_facts(path):
    with open(path, "rb") as f:
        return FACTS(f.read().decode("utf-8", "replace"))


def read_known(path, arch):
    known = {}
    if not path:
        return known
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, reason = line.partition(" ")
            name, _, width = name.partition("@")
            if not width or width == arch:
                known[name] = reason.strip()
    return known


def compare(reference, actual, known, label):
    """Prints what differs; returns True when nothing but known differences does."""
    problems = []
    if not actual.done:
        problems.append(f'the run did not reach "{DONE}"')
    for name in actual.duplicates:
        problems.append(f"{name}: printed more than once")
    differing = set()
    for name, value in reference.values.items():
        got = actual.values.get(name)
        if got == value:
            continue
        differing.add(name)
        if name in known:
            continue
        if got is None:
            problems.append(f"{name}: missing (reference: {value})")
        else:
            problems.append(f"{name}:\n    reference: {value}\n    {label}: {got}")
    for name, value in actual.values.items():
        if name not in reference.values:
            differing.add(name)
            if name not in known:
                problems.append(f"{name}: not in the reference ({label}: {value})")
    for name in known:
        if name not in differing:
            print(f"note: {name} is listed as a known difference but agrees")
    for problem in problems:
        print(problem)
    shown = len(differing & set(known))
    print(f"{len(reference.values)} reference facts, {len(problems)} problems, "
          f"{shown} known differences")
    return not problems


def run_uboot(args):
    work = args.work or tempfile.mkdtemp(prefix="probe-uboot-")
    os.makedirs(work, exist_ok=True)
    transcript = os.path.join(work, f"uboot-{args.arch}.txt")
    command = [sys.executable, QEMU_RUN, "--arch", args.arch, "--image", args.image,
               "--steps", args.steps, "--work", work, "--transcript", transcript,
               "--limit", str(args.limit)]
    result = subprocess.run(command)
    if not os.path.exists(transcript):
        print("compare_facts: QEMU left no transcript", file=sys.stderr)
        return 2
    actual = read_facts(transcript)
    if args.update:
        if result.returncode != 0 or not actual.done:
            print("compare_facts: the run failed; the reference is left as it was",
                  file=sys.stderr)
            return 1
        with open(args.reference, "w", encoding="utf-8") as f:
            f.write("\n".join(actual.lines()) + "\n")
        print(f"wrote {len(actual.values)} facts to {args.reference}")
        return 0
    agreed = compare(read_facts(args.reference), actual, {}, "U-Boot")
    return 0 if agreed and result.returncode == 0 else 1


def run_host(args):
    with tempfile.TemporaryDirectory(prefix="probe-host-") as volume:
        command = [args.program]
        if args.machine:
            command += ["--machine", args.machine]
        command.append(os.path.abspath(args.image))
        # The keys come from a file, all there from the start: through a pipe they could arrive
        # after the probe's first timed wait for a key had already run out on the virtual clock.
        with tempfile.TemporaryFile() as stdin:
            stdin.write(HOST_KEYS.encode("latin-1"))
            stdin.seek(0)
            result = subprocess.run(command, cwd=volume, stdin=stdin, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=120)
    text = result.stdout.decode("utf-8", "replace")
    if args.transcript:
        with open(args.transcript, "w", encoding="utf-8") as f:
            f.write(text)
    if result.stderr:
        sys.stdout.write(result.stderr.decode("utf-8", "replace"))
    if result.returncode != 0:
        print(f"the host firmware exited with {result.returncode}")
    agreed = compare(read_facts(args.reference), FACTS(text), read_known(args.known, args.arch),
                     "host")
    return 0 if agreed and result.returncode == 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("extract")
    p.add_argument("transcript")
    p = sub.add_parser("compare")
    p.add_argument("reference")
    p.add_argument("actual")
    p.add_argument("--known")
    p.add_argument("--arch", choices=("x64", "ia32"))
    p = sub.add_parser("uboot")
    p.add_argument("--arch", required=True, choices=("x64", "ia32"))
    p.add_argument("--image", required=True)
    p.add_argument("--steps", required=True)
    p.add_argument("--reference", required=True)
    p.add_argument("--work")
    p.add_argument("--limit", type=float, default=100.0)
    p.add_argument("--update", action="store_true")
    p = sub.add_parser("host")
    p.add_argument("--arch", required=True, choices=("x64", "ia32"))
    p.add_argument("--program", required=True)
    p.add_argument("--image", required=True)
    p.add_argument("--reference", required=True)
    p.add_argument("--known")
    p.add_argument("--machine")
    p.add_argument("--transcript", help="keep the host's transcript here")
    args = parser.parse_args()

    if args.command == "extract":
        print("\n".join(read_facts(args.transcript).lines()))
        return 0
    if args.command == "compare":
        agreed = compare(read_facts(args.reference), read_facts(args.actual),
                         read_known(args.known, args.arch), "actual")
        return 0 if agreed else 1
    if args.command == "uboot":
        return run_uboot(args)
    return run_host(args)


if __name__ == "__main__":
    sys.exit(main())
