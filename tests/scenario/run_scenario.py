#!/usr/bin/env python3
"""Runs one scenario: an EFI image in the host firmware, headless, with the keys of a data file.

    run_scenario.py --host BUILD/bin/uefi-host CASE.scenario

A scenario file is a few header lines, then sections:

    # what the scenario shows
    image: NAME          optional: tests/images image NAME.efi of the host's width (default: the shell)
    args: WORDS          optional: the image's words (its load options), split at blanks; double
                         quotes are passed on as typed, so the shell's own quoting applies
    fixture: DIR         optional: a folder (relative to the scenario file) copied as the boot volume
    volume-images: NAMES optional: test images (tests/images) put into the boot volume's root,
                         each NAME.efi of the host's width from the build's bin/<arch>/;
                         "other:NAME" puts the other width's NAME.efi there as NAME-other.efi
    second-fixture: DIR  optional: a folder (relative to the scenario file) copied as a second,
                         writable volume, right after the boot volume
    machine: FILE        optional: a machine description (relative to the scenario file); its
                         volumes follow the boot volume (and the second one), each run on a copy
                         of its folder (and of its attributes file), so a case may write to them
    exit: N              expected exit code of uefi-host (default 0)
    runs: N              optional: the image runs N times, one after the other, with the same keys
                         and on the same folders and machine file (a variables "file" of the
                         machine keeps the non-volatile store from run to run); each run must end
                         with the exit code, and the transcripts are joined in run order, each
                         from a line of its own
    keys: TEXT           keys typed (escapes \\r \\n \\e \\xNN, \\u{...}); several lines concatenate
    --- transcript       the whole transcript, exactly (trailing blanks ignored)
    --- contains         lines that must appear in the transcript, in this order
    --- matches          regular expressions that must each match (search) a line of the
                         transcript, in this order: for lines with addresses that vary
    --- block            lines that must appear in the transcript exactly and one after another
                         (trailing blanks ignored); several block sections are found in order
    --- screen           the screen at the end, exactly (trailing blank lines ignored), with the
                         cursor and the attributes when the section goes on to the file's
                         "--- attributes ..." lines
    --- files            the boot volume's files after the run, read from the host folder, a line
                         each: "PATH: HEX BYTES" (the whole file, e.g. "a.txt: FF FE 61 00"),
                         "PATH: empty", "PATH: folder" or "PATH: absent"; PATH is relative to the
                         volume's root, with "/" between its names; a PATH that starts with
                         "machine-volume-N/" is on the machine file's volume N (from 0), and
                         "machine-volume-N.attributes" is that volume's attributes file;
                         "PATH: json TEXT" compares the file, read as JSON, with TEXT
    --- mtimes           host modification times after the run, a line each: "PATH: unchanged"
                         (as the fixture had it before the run) or "PATH: YYYY-MM-DD HH:MM:SS"
                         (UTC); PATH as in "--- files", or "second:PATH" on the second volume

In the expected sections "{bits}" stands for the image's word width: 64 on x64, 32 on IA32.

The runner works in a fresh temporary folder, so the boot volume never is the source tree. The
boot volume is always the first volume (`--fs`); the build's bin/ folder is the one that holds
the --host program.

The host firmware runs in guard mode (UEFI_HOST_GUARD=1): a pool block written past its end or
after it was freed, or a bad free, is reported on stderr (hostfw/README.md, "Fault reports") and
fails the case whatever the transcript; so does a report of a sanitizer (the uefi-host-san
builds), and a leak report when the image returned (exit 0 or 1; a run that ended while the
image waited for input lists what it still held, which is no leak).

The host firmware writes a form feed into the transcript wherever the screen is cleared; the
runner shows it as the two characters \\f where it stands (a cleared screen before the banner
reads "\\fUEFI Interactive Shell ..."), so a scenario can tell a cleared screen from one that was
left alone.

A test image on the boot volume shows what other images see of the shell: `volume-images:
shellclient` with `args: -nostartup shellclient.efi getenv path` runs the shell-protocol client
(tests/images/shell_client/) as the shell's start-up file. `image: ShellTest` runs the test build
of the shell, which adds a few commands of its own (tests/images/shell_test_commands/) for
driving the runner: pipes between two commands, "Lasterror", the words a command sees, Execute,
questions of every kind (`ask`), a line run as if in a script (`inscript`) and a stand-in for the
firmware's monotonic counter (`fakemtc`), and failing key reads (`brokenkeys`).
"""
import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


# Lines of standard error that fail a case: the guard mode's fault reports (one line each) and
# the first line of a sanitizer's report.
FAULT_REPORT = re.compile(
    r"^uefi-host: (?:(?:FreePool|at exit): pool block |FreePool\(|FreePages\(|"
    r"pool block 0x[0-9a-f]+ \(\d+ bytes\) was written after)"
    r"|^==\d+==ERROR: |: runtime error: ")


LEAK_REPORT = "uefi-host: leak report: "
# Exit codes of a run whose image returned (uefi-host's exit-status table).
IMAGE_RETURNED = (0, 1)


def fault_reports(errors, exit_code):
    lines = errors.split("\n")
    reports = [line for line in lines if FAULT_REPORT.search(line)]
    if exit_code in IMAGE_RETURNED:
        reports += [line for line in lines if line.startswith(LEAK_REPORT)]
    return reports


SECTIONS = ("transcript", "contains", "matches", "block", "screen", "files", "mtimes")


def unescape(text):
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape").replace("\\e", "\x1b")


def parse(path):
    case = {"keys": "", "exit": 0, "runs": 1, "sections": {}}
    section = None
    for raw in open(path, encoding="utf-8").read().split("\n"):
        # Only the section names start a section: the lines of a screen dump that begin so
        # ("--- attributes 80x25 cursor 11,0", "--- end") are content of the section they are in.
        if raw.startswith("--- ") and raw[4:].strip() in SECTIONS:
            section = raw[4:].strip()
            if section == "block":
                case.setdefault("blocks", []).append([])
            else:
                case["sections"][section] = []
            continue
        if section == "block":
            case["blocks"][-1].append(raw)
            continue
        if section is not None:
            case["sections"][section].append(raw)
            continue
        if not raw.strip() or raw.startswith("#"):
            continue
        key, _, value = raw.partition(":")
        value = value[1:] if value.startswith(" ") else value
        if key == "keys":
            case["keys"] += unescape(value)
        elif key == "exit":
            case["exit"] = int(value)
        elif key == "runs":
            case["runs"] = int(value)
        elif key in ("image", "args", "fixture", "second-fixture", "machine"):
            case[key] = value
        elif key == "volume-images":
            case[key] = value.split()
        else:
            raise SystemExit(f"{path}: unknown header {key!r}")
    for lines in list(case["sections"].values()) + case.get("blocks", []):
        while lines and not lines[-1].strip():
            lines.pop()
    return case


def find_blocks(got, blocks):
    """Problems with the blocks: each must stand whole in got, after the block before it."""
    at = 0
    for block in blocks:
        block = [line.rstrip() for line in block]
        found = next((i for i in range(at, len(got) - len(block) + 1)
                      if got[i:i + len(block)] == block), None)
        if found is None:
            return ["transcript lacks the block (after the blocks before it):\n" + "\n".join(block)]
        at = found + len(block)
    return []


def json_file_problem(path, want):
    """None when the file at path holds the JSON value of the text want."""
    try:
        got = json.load(open(path, encoding="utf-8"))
    except (OSError, ValueError) as error:
        return f"not read as JSON ({error})"
    if got != json.loads(want):
        return f"{json.dumps(got, sort_keys=True)}, expected {json.dumps(json.loads(want), sort_keys=True)}"
    return None


def file_problems(work, volume, lines):
    """Problems with the volumes' files against the "--- files" lines."""
    problems = []
    for line in lines:
        if not line.strip() or line.startswith("#"):
            continue
        name, _, want = line.partition(":")
        parts = name.strip().split("/")
        root = work if parts[0].startswith("machine-volume-") else volume
        path = os.path.join(root, *parts)
        if want.strip().startswith("json "):
            problem = json_file_problem(path, want.strip()[len("json "):])
            if problem:
                problems.append(f"file {name.strip()}: {problem}")
            continue
        want = " ".join(want.split()).upper()
        if os.path.isdir(path):
            got = "FOLDER"
        elif not os.path.exists(path):
            got = "ABSENT"
        else:
            data = open(path, "rb").read()
            got = " ".join(f"{byte:02X}" for byte in data) if data else "EMPTY"
        if got != want:
            problems.append(f"file {name.strip()}: {got}, expected {want}")
    return problems


def machine_copy(machine, work):
    """The machine file rewritten into work, each volume's folder and attributes file a copy."""
    here = os.path.dirname(os.path.abspath(machine))
    description = json.load(open(machine, encoding="utf-8"))
    for index, volume in enumerate(description.get("volumes", [])):
        copy = os.path.join(work, f"machine-volume-{index}")
        shutil.copytree(os.path.join(here, volume["folder"]), copy, symlinks=True)
        volume["folder"] = copy
        if "attributes_file" in volume:
            source = os.path.join(here, volume["attributes_file"])
            volume["attributes_file"] = copy + ".attributes"
            if os.path.exists(source):
                shutil.copy(source, volume["attributes_file"])
    for disk in description.get("disks", []):
        disk["image"] = os.path.join(here, disk["image"])
    path = os.path.join(work, "machine.json")
    json.dump(description, open(path, "w", encoding="utf-8"))
    return path


def mtime_lines(volumes, lines):
    """The (name, host path, wanted text) of each "--- mtimes" line."""
    wanted = []
    for line in lines:
        if not line.strip() or line.startswith("#"):
            continue
        second = line.startswith("second:")
        name, _, want = line[len("second:") if second else 0:].partition(":")
        name = name.strip()
        path = os.path.join(volumes[1 if second else 0], *name.split("/"))
        wanted.append((("second:" if second else "") + name, path, want.strip()))
    return wanted


def mtime_text(path):
    if not os.path.lexists(path):
        return "absent"
    stamp = int(os.lstat(path).st_mtime)
    return datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime(
        "%Y-%m-%d %H:%M:%S")


def mtime_problems(wanted, before):
    """Problems with the volumes' modification times against the "--- mtimes" lines."""
    problems = []
    for name, path, want in wanted:
        got = mtime_text(path)
        if want == "unchanged":
            want = before[name]
        if got != want:
            problems.append(f"mtime of {name}: {got}, expected {want}")
    return problems


def normalize(text):
    text = text.replace("\r\n", "\n").replace("\f", "\\f")
    return [line.rstrip() for line in text.split("\n")]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", required=True)
    p.add_argument("scenario")
    a = p.parse_args()
    case = parse(a.scenario)
    here = os.path.dirname(os.path.abspath(a.scenario))
    host = os.path.abspath(a.host)
    arch = "ia32" if os.path.basename(host).startswith("uefi-host32") else "x64"
    with tempfile.TemporaryDirectory(prefix="scenario-") as work:
        volume = os.path.join(work, "volume")
        if "fixture" in case:
            shutil.copytree(os.path.join(here, case["fixture"]), volume, symlinks=True)
        else:
            os.makedirs(volume)
        volumes = [volume]
        if "second-fixture" in case:
            volumes.append(os.path.join(work, "second"))
            shutil.copytree(os.path.join(here, case["second-fixture"]), volumes[1], symlinks=True)
        wanted_mtimes = mtime_lines(volumes, case["sections"].get("mtimes", []))
        mtimes_before = {name: mtime_text(path) for name, path, _ in wanted_mtimes}
        bin_dir = os.path.dirname(host)
        for name in case.get("volume-images", []):
            if name.startswith("other:"):
                other = "x64" if arch == "ia32" else "ia32"
                name = name[len("other:"):]
                shutil.copy(os.path.join(bin_dir, other, name + ".efi"),
                            os.path.join(volume, name + "-other.efi"))
            else:
                shutil.copy(os.path.join(bin_dir, arch, name + ".efi"), volume)
        command = [host]
        for folder in volumes:
            command += ["--fs", folder]
        if "machine" in case:
            command += ["--machine", machine_copy(os.path.join(here, case["machine"]), work)]
        if "image" in case:
            command.append(os.path.join(bin_dir, arch, case["image"] + ".efi"))
        elif "args" in case:
            command.append(os.path.join(bin_dir, arch, "Shell.efi"))
        if "args" in case:
            command += case["args"].split()
        screen_file = os.path.join(work, "screen.txt")
        env = dict(os.environ, UEFI_HOST_SCREEN=screen_file, UEFI_HOST_GUARD="1")
        transcript, errors, problems = "", "", []
        for number in range(1, case["runs"] + 1):
            # The keys come from a file, all there from the start: through a pipe they could
            # arrive after a timed wait for a key had already run out on the virtual clock.
            with tempfile.TemporaryFile() as keys:
                keys.write(case["keys"].encode("utf-8"))
                keys.seek(0)
                run = subprocess.run(command, cwd=volume, stdin=keys, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, timeout=120)
            if transcript and not transcript.endswith("\n"):
                transcript += "\n"
            transcript += run.stdout.decode("utf-8", "replace")
            run_errors = run.stderr.decode("utf-8", "replace")
            errors += run_errors
            run_name = f"run {number}: " if case["runs"] > 1 else ""
            reports = fault_reports(run_errors, run.returncode)
            if reports:
                problems.append(run_name + "faults reported on stderr:\n" + "\n".join(reports))
            if run.returncode != case["exit"]:
                problems.append(f"{run_name}exit code {run.returncode}, expected {case['exit']}")
        bits = "32" if arch == "ia32" else "64"
        sections = {name: [line.replace("{bits}", bits) for line in lines]
                    for name, lines in case["sections"].items()}
        case["blocks"] = [[line.replace("{bits}", bits) for line in block]
                          for block in case.get("blocks", [])]
        got = normalize(transcript)
        while got and not got[-1]:
            got.pop()
        if "transcript" in sections and got != sections["transcript"]:
            problems.append("transcript differs")
        if "contains" in sections:
            at = 0
            for want in sections["contains"]:
                while at < len(got) and want not in got[at]:
                    at += 1
                if at == len(got):
                    problems.append(f"transcript lacks (in order): {want!r}")
                    break
                at += 1
        if "matches" in sections:
            at = 0
            for want in sections["matches"]:
                pattern = re.compile(want)
                while at < len(got) and not pattern.search(got[at]):
                    at += 1
                if at == len(got):
                    problems.append(f"transcript lacks a line matching (in order): {want!r}")
                    break
                at += 1
        problems += find_blocks(got, case.get("blocks", []))
        if "screen" in sections:
            screen = normalize(open(screen_file, encoding="utf-8").read()) if os.path.exists(screen_file) else []
            if screen[:len(sections["screen"])] != sections["screen"]:
                problems.append("screen differs:\n" + "\n".join(screen))
        if "files" in sections:
            problems += file_problems(work, volume, sections["files"])
        problems += mtime_problems(wanted_mtimes, mtimes_before)
        if problems:
            print("\n".join(problems))
            print("--- transcript ---\n" + transcript)
            print("--- stderr ---\n" + errors)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
