#!/usr/bin/env python3
"""Runs one scenario: an EFI image in the host firmware, headless, with the keys of a data file.

    run_scenario.py --host BUILD/bin/uefi-host CASE.scenario

A scenario file is a few header lines, then sections:

    # what the scenario shows
    image: NAME          optional: tests/images image NAME.efi of the host's width (default: the shell)
    args: WORDS          optional: the image's words (its load options)
    fixture: DIR         optional: a folder (relative to the scenario file) copied as the boot volume
    machine: FILE        optional: a machine description (relative to the scenario file)
    exit: N              expected exit code of uefi-host (default 0)
    keys: TEXT           keys typed (escapes \\r \\n \\e \\xNN, \\u{...}); several lines concatenate
    --- transcript       the whole transcript, exactly (trailing blanks ignored)
    --- contains         lines that must appear in the transcript, in this order
    --- screen           the screen at the end, exactly (trailing blank lines ignored)

The runner works in a fresh temporary folder, so the boot volume never is the source tree.

The host firmware writes a form feed into the transcript wherever the screen is cleared; the
runner shows it as the two characters \\f where it stands (a cleared screen before the banner
reads "\\fUEFI Interactive Shell ..."), so a scenario can tell a cleared screen from one that was
left alone.

Scenarios run Shell.efi as it ships, with only the commands the product itself registers; no
test command is ever built into the image. What needs commands of its own (a pipe between two
commands, "Lasterror" after a command, the words a command sees) is tested natively instead, in
tests/unit/shell/ over the command registry (shell_core_fixture.h).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def unescape(text):
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape").replace("\\e", "\x1b")


def parse(path):
    case = {"keys": "", "exit": 0, "sections": {}}
    section = None
    for raw in open(path, encoding="utf-8").read().split("\n"):
        if raw.startswith("--- "):
            section = raw[4:].strip()
            case["sections"][section] = []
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
        elif key in ("image", "args", "fixture", "machine"):
            case[key] = value
        else:
            raise SystemExit(f"{path}: unknown header {key!r}")
    for name, lines in case["sections"].items():
        while lines and not lines[-1].strip():
            lines.pop()
    return case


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
    arch = "ia32" if host.endswith("32") else "x64"
    with tempfile.TemporaryDirectory(prefix="scenario-") as work:
        volume = os.path.join(work, "volume")
        if "fixture" in case:
            shutil.copytree(os.path.join(here, case["fixture"]), volume, symlinks=True)
        else:
            os.makedirs(volume)
        command = [host]
        if "machine" in case:
            command += ["--machine", os.path.join(here, case["machine"])]
        if "image" in case:
            command.append(os.path.join(os.path.dirname(host), arch, case["image"] + ".efi"))
        elif "args" in case:
            command.append(os.path.join(os.path.dirname(host), arch, "Shell.efi"))
        if "args" in case:
            command += case["args"].split()
        screen_file = os.path.join(work, "screen.txt")
        env = dict(os.environ, UEFI_HOST_SCREEN=screen_file)
        run = subprocess.run(command, cwd=volume, input=case["keys"].encode("utf-8"),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=120)
        transcript = run.stdout.decode("utf-8", "replace")
        problems = []
        if run.returncode != case["exit"]:
            problems.append(f"exit code {run.returncode}, expected {case['exit']}")
        sections = case["sections"]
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
        if "screen" in sections:
            screen = normalize(open(screen_file, encoding="utf-8").read()) if os.path.exists(screen_file) else []
            if screen[:len(sections["screen"])] != sections["screen"]:
                problems.append("screen differs:\n" + "\n".join(screen))
        if problems:
            print("\n".join(problems))
            print("--- transcript ---\n" + transcript)
            print("--- stderr ---\n" + run.stderr.decode("utf-8", "replace"))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
