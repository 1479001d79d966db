#!/usr/bin/env python3
"""Types random and adversarial command lines into the shell in the host firmware, headless, and
fails when the firmware reports a fault, a run hangs, or the memory guard or a sanitizer reports.

    fuzz_lines.py --host BUILD/bin/uefi-host [--seconds S] [--seed N [--run K]] [--keep DIR]

Every run is one start of the shell (Shell.efi or ShellTest.efi, the test build with commands of
its own that read pipes and start nested shells) in one machine setting, typed a batch of lines,
and bounded by --timeout seconds. The fixed corpus comes first: hand-written lines, then runs
drawn from the fixed seed. Then runs from a fresh seed follow for --seconds seconds. Each run's
lines come from its own generator, seeded with the seed and the run's number, so

    fuzz_lines.py --host BUILD/bin/uefi-host --seed N --run K

repeats run K of seed N alone (both are printed with every failure); --keep DIR also writes each
failing run's keys, machine file and transcript there. A failing run is cut down to its first
line that fails alone, when there is one.

What counts as a failure: exit 4 (the image faulted) or a signal; no end within the time bound;
an exit other than 0, 1 (the image returned an error) or 3 (the keys ran out while the shell
waited for more); on stderr, a guard report (a red zone or a freed block overwritten, a bad
free), a task-priority or service complaint, or a sanitizer's report; and a leak: when the keys
run out while the shell waits at its prompt, other pool blocks still allocated than a run of
the prelude alone leaves.
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

FIXED_SEED = 20250101
FIXED_RUNS = 24
LINES_PER_RUN = 24
ALIAS_GUID = "0053D9D6-2659-4599-A26B-EF4536E631A9"
VARIABLE_GUID = "158DEF5A-F656-419C-B027-7A3192C079D2"

# Aliases and variables that name themselves or each other, and values made of the characters
# that a line gives meaning to.
ALIASES = {
    "z": "z|", "zz": "zz|zz", "rz": "|rz", "za": "za|a", "az": "a|az",
    "self": "self", "twice": "self self", "dir": "%dir%", "ex": "execute ex",
    "nest": "sh.efi nest", "nestpipe": "sh.efi nestpipe | upper",
    "pv": "say %pv% | upper", "q": "say \"", "c": "say ^", "long": "say " + "x" * 600,
}
VARIABLES = {
    "v": "%v%", "w": "%w%%w%", "x": "%y%", "y": "%x%", "pct": "%", "car": "^", "bar": "|",
    "quote": "\"", "lt": "<", "gt": ">", "blank": "   ", "mark": "%H%E%N", "a": "a|a",
    "big": "b" * 4000, "lasterror": "0x1",
}

WORDS = [
    "say", "words", "upper", "give", "give 14", "execute say x", "execute", "nosuch", "fs0:",
    "fs1:", "fs0:\\", "cd", "notes.efi", "notes", "empty", "cut.efi", "hello", "hello 14",
    "hello exit 3", "hello nested", "sub", "sub\\", "a.nsh", "map", "?", "-?", "help",
    "z", "zz", "rz", "za", "az", "self", "twice", "dir", "pv", "q", "c", "long", "ex", "nest",
    "nestpipe", "execute ex", "execute z", "sh.efi", "sh.efi -nostartup", "sh.efi say in",
    "%v%", "%w%", "%x%", "%pct%", "%car%", "%bar%", "%quote%", "%mark%", "%a%", "%big%",
    "%lasterror%", "%Lasterror%", "%cwd%", "%path%", "%1", "%a", "%%", "^%v^%",
]
PIECES = [
    " ", " ", " ", "\"", "\"", "^", "^^", "%", "%%", "|", "||", "|a ", "| ", ">", ">>", "<", "2>",
    ">v", ">>a", "<a", "1>", ">a", "*", "?", ":", "\\", "/", ".", "..", "-", "-?", "\t", "#",
    "%H", "%E", "%N", "%B", "%V", "^%N", "%s", "%d", "%r", "%-*s", "a", "b", "0x", "\u00e9",
    "\u00fc", "\u4e2d", "\u0301", "\u200f", "\ufeff", "\ufffd", "\uffff", "\U0001f600", "\u2028",
    # Bytes that are no UTF-8 (a stray continuation, a cut sequence, an encoded surrogate, an
    # overlong form), carried as escaped surrogates and typed as the raw bytes.
    "\udcff", "\udc80", "\udcc3", "\udce4\udcb8", "\udced\udca0\udc80", "\udcc0\udcaf",
]
CONTROLS = [chr(c) for c in range(1, 32) if c not in (0x0D, 0x1B)] + ["\x7f"]
# Escape sequences a terminal sends: cursor keys, Home, End, Delete, F-keys, Alt with a letter.
# A bare ESC followed by "]" would begin a command to the host firmware, so it never comes alone.
ESCAPES = ["\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F", "\x1b[3~", "\x1b[2~",
           "\x1bOP", "\x1b[15~", "\x1bx", "\x1b\x1b[A"]
# Console sizes the display may change to under the shell ("mode:" of the headless input).
SIZES = ["1x1", "1x2", "2x1", "1x40", "100x1", "3x3", "7x13", "80x25", "1024x1", "1x1024"]

# The hand-written corpus: the lines that found faults before, and their near relatives.
CORPUS = [
    ["z", "zz", "rz", "za", "az"],
    ["a%Hb%Nc", "q^", "say a%Hb%Nc q^", "%mark%", "say %mark% ^%N %%N"],
    ["notes.efi", "notes", "empty", "fs0:\\cut.efi a b", "fs0:", "notes"],
    ["say " + "|" * 200, "|" * 70, "say a" + " | upper" * 70, "^|" * 100 + "say"],
    ["x" * 1999, "x" * 2000, "x" * 2001, "say " + "y" * 8100, "%big% %big%", "\"" * 3000],
    ["say \"a", "say \"\"\"", "say ^\"a b\"", "say a^", "^", "\"", "\"^\"", "%", "%%%", "%v"],
    ["say >", "say > ", "say >>", "say <", "say 2>", "say >v", "> x", "< x", "say a >v >w"],
    ["\x03", "say a\x03b", "\x13", "say\x08\x08\x08x", "\x7f\x7f\x7f", "\t\t", "say\ta\tb"],
    ["ex", "nest", "nestpipe", "execute z", "sh.efi say nested | upper"],
    ["\u4e2d\u6587", "say \u00e9\u0301", "\U0001f600", "say \ufeff\uffff", "\u202e say",
     "say \udcff\udcfe", "say \udce4\udcb8", "\udced\udca0\udc80|upper"],
]


def random_line(rng):
    kind = rng.random()
    if kind < 0.08:  # very long: past the prompt's line, past a message's scratch buffer
        unit = rng.choice(["x", "ab ", "|", "^", "%", "\"", "%v%", "say ", "\u4e2d"])
        return (unit * (rng.randint(500, 9000) // len(unit)))[:9000]
    parts = []
    for _ in range(rng.randint(1, 12)):
        r = rng.random()
        if r < 0.35:
            parts.append(rng.choice(WORDS))
        elif r < 0.80:
            parts.append(rng.choice(PIECES))
        elif r < 0.90:
            parts.append(rng.choice(CONTROLS))
        elif r < 0.95:
            parts.append(rng.choice(ESCAPES))
        else:
            parts.append(chr(rng.randint(0x20, 0xD7FF)))
    return "".join(parts)


def machine_for(rng):
    """The machine of a run: the presets every run has and one setting; and that setting's name."""
    presets = [{"name": n, "guid": ALIAS_GUID, "attributes": 3, "text": t}
               for n, t in ALIASES.items()]
    presets += [{"name": n, "guid": VARIABLE_GUID, "attributes": 3, "text": t}
                for n, t in VARIABLES.items()]
    machine = {"memory": {"guard": True}, "variables": {"preset": presets}}
    setting = rng.choice(["plain", "plain", "fail_allocation", "small_memory", "tiny_console",
                          "no_text_input_ex", "deferred_wrap"])
    if setting == "fail_allocation":
        machine["memory"]["fail_allocation"] = rng.randint(1, 4000)
    elif setting == "small_memory":
        machine["memory"]["size_mb"] = 16
    elif setting == "tiny_console":
        machine["console"] = {"modes": [[80, 25], None, rng.choice([[1, 1], [1, 3], [5, 1]])],
                              "mode": 2}
    elif setting == "no_text_input_ex":
        machine["console"] = {"text_input_ex": False}
    elif setting == "deferred_wrap":
        machine["console"] = {"deferred_wrap": True}
    return machine, setting


# Every run first makes FS0: the current mapping, so that the lines find the volume's files by
# name; that is also the state a run without other lines ends in.
PRELUDE = "fs0:\r"
# The line editor keeps every line it returns, in two pool blocks (the history's node and its
# copy of the line). F7 at the end of every run lists them, and the Enters after it answer the
# list's page stops, so the blocks a run leaves are compared with the prelude's plus two for each
# line the history holds beyond the prelude's.
HISTORY_LIST = "\x1b[18~" + "\r" * (2 * LINES_PER_RUN)
BLOCKS_PER_HISTORY_LINE = 2


def keys_for(rng, lines):
    keys = [PRELUDE]
    for line in lines:
        if rng.random() < 0.1:
            keys.append("\x1b]uefi;wait\x07\x1b]uefi;mode:%s\x07" % rng.choice(SIZES))
        keys.append(line + "\r")
    keys.append(HISTORY_LIST)
    return "".join(keys)


def history_lines(out):
    """The lines the last F7 list of the transcript shows (None without one): its entries are
    numbered from 1 at the start of their lines, with the page stops' questions among them."""
    at = out.rfind("\n 1. ")
    if at < 0:
        return None
    count = 0
    for line in out[at + 1:].split("\n"):
        if line.startswith("%2d. " % (count + 1)):
            count += 1
    return count


def live_blocks(err):
    """The pool blocks the guard found still allocated at the end, from its leak report."""
    for line in err.splitlines():
        if "leak report:" in line:
            return int(line.split("leak report:")[1].split()[0])
    return 0


class RUNNER:
    def __init__(self, host, timeout, keep):
        self.host = os.path.abspath(host)
        self.bin = os.path.dirname(self.host)
        self.arch = "ia32" if self.host.endswith("32") else "x64"
        self.timeout = timeout
        self.keep = keep
        self.work = tempfile.mkdtemp(prefix="fuzz-lines-")
        self.volume = os.path.join(self.work, "volume")
        self.baselines = {}
        self.runs = 0

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def fresh_volume(self):
        shutil.rmtree(self.volume, ignore_errors=True)
        os.makedirs(os.path.join(self.volume, "sub"))
        with open(os.path.join(self.volume, "notes.efi"), "w") as f:
            f.write("not an image\n")
        open(os.path.join(self.volume, "empty.efi"), "w").close()
        with open(os.path.join(self.volume, "cut.efi"), "wb") as f:
            f.write(b"MZ\x90\x00")
        with open(os.path.join(self.volume, "a.nsh"), "w") as f:
            f.write("a.nsh\r\nsay %1\r\n")
        hello = os.path.join(self.bin, self.arch, "hello.efi")
        if os.path.isfile(hello):
            shutil.copy(hello, self.volume)
        shutil.copy(os.path.join(self.bin, self.arch, "ShellTest.efi"),
                    os.path.join(self.volume, "sh.efi"))

    def start(self, image, machine, keys):
        """(exit code or None on a timeout, transcript, stderr) of one start of the image."""
        self.runs += 1
        self.fresh_volume()
        path = os.path.join(self.work, "machine.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(machine, f)
        command = [self.host, "--machine", path, "--fs", self.volume,
                   os.path.join(self.bin, self.arch, image + ".efi"), "-nostartup"]
        env = dict(os.environ, UEFI_HOST_GUARD="1")
        env.pop("UEFI_HOST_FAIL_ALLOC", None)
        try:
            done = subprocess.run(command, cwd=self.volume, input=keys.encode("utf-8", "surrogateescape"),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                  timeout=self.timeout)
            code, out, err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired as expired:
            code, out, err = None, expired.stdout or b"", expired.stderr or b""
        return code, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")

    def baseline(self, image, machine):
        """The blocks still allocated when the keys run out after the prelude alone, and the
        lines its history holds."""
        plain = json.loads(json.dumps(machine))
        plain["memory"].pop("fail_allocation", None)
        key = (image, json.dumps(plain, sort_keys=True))
        if key not in self.baselines:
            _, out, err = self.start(image, plain, PRELUDE + HISTORY_LIST)
            self.baselines[key] = (live_blocks(err), history_lines(out))
        return self.baselines[key]

    def run(self, seed, number, lines):
        """(problem or None, transcript, stderr, keys, machine text) of one run of these lines in
        the setting of run `number` of `seed`."""
        rng = random.Random(f"{seed}:{number}:setting")
        machine, setting = machine_for(rng)
        image = rng.choice(["Shell", "ShellTest"])
        keys = keys_for(random.Random(f"{seed}:{number}:keys"), lines)
        code, out, err = self.start(image, machine, keys)
        where = f"({image}, {setting})"
        problem = problem_of(code, err, self.timeout)
        # A shell that waits for keys at its prompt holds what it held after the prelude alone
        # and the lines its history gained, unless a nested shell waits too (each shows its
        # banner) or an allocation failed on purpose. A command that waits for keys itself
        # ("upper" reading the console, or a question that took the F7) holds more.
        at_prompt = re.search(r"(^|\n)2\.0 [^\n]*> $", out) is not None
        kept = history_lines(out)
        if (problem is None and code == 3 and at_prompt and kept is not None and
                out.count("UEFI Interactive Shell") == 1 and "failed on purpose" not in err):
            left = live_blocks(err)
            prelude_blocks, prelude_lines = self.baseline(image, machine)
            expected = prelude_blocks + BLOCKS_PER_HISTORY_LINE * (kept - (prelude_lines or 0))
            if left != expected:
                problem = (f"{left} pool blocks left at the end, {prelude_blocks} after the prelude"
                           f" alone and {kept - (prelude_lines or 0)} more lines in the history")
        if problem is not None:
            problem += " " + where
        return problem, out, err, keys, json.dumps(machine, indent=1)


REPORTS = [
    "image fault", "was overwritten", "written past its end", "written after it was freed",
    "FreePool(", "FreePages(", "RaiseTPL(", "RestoreTPL(", "above TPL_CALLBACK",
    "protocols; is the closing NULL missing", "internal error", "unimplemented service",
    "watchdog", "AddressSanitizer", "UndefinedBehaviorSanitizer", "LeakSanitizer",
    "runtime error:",
]


def problem_of(code, err, timeout):
    if code is None:
        return f"no end within {timeout:g} s"
    if code < 0:
        return f"ended by signal {-code}"
    if code == 4:
        return "the image faulted"
    for report in REPORTS:
        for line in err.splitlines():
            if report in line:
                return f"stderr: {line.strip()}"
    # An allocation failed on purpose before the shell ran: the firmware could not load it.
    if code == 2 and "failed on purpose" in err and "cannot load image" in err:
        return None
    if code not in (0, 1, 3):
        return f"exit {code}"
    return None


def lines_of(seed, number):
    """The lines of run `number` of `seed`; the fixed seed's first runs are the corpus."""
    if seed == FIXED_SEED and number < len(CORPUS):
        return list(CORPUS[number])
    rng = random.Random(f"{seed}:{number}:lines")
    return [random_line(rng) for _ in range(rng.randint(1, LINES_PER_RUN))]


def show(text, limit=2000):
    text = text if len(text) <= limit else text[:limit] + f"... ({len(text)} characters)"
    return text.encode("unicode_escape").decode("ascii")


def check_run(runner, seed, number):
    """True when run `number` of `seed` passes; otherwise it is reported."""
    lines = lines_of(seed, number)
    problem, out, err, keys, machine = runner.run(seed, number, lines)
    if problem is None:
        return True
    print(f"FAIL seed {seed} run {number}: {problem}")
    print(f"  repeat: {sys.argv[0]} --host {runner.host} --seed {seed} --run {number}")
    # The first line that fails alone, in the run's own setting.
    for i, line in enumerate(lines):
        alone = runner.run(seed, number, [line])[0]
        if alone is not None:
            print(f"  line {i} fails alone: {alone}")
            print(f"    {show(line)}")
            break
    else:
        print("  no line fails alone; the lines were:")
        for line in lines:
            print(f"    {show(line, 300)}")
    print("  stderr (end):\n    " + "\n    ".join(err.splitlines()[-12:]))
    print("  transcript (end):\n    " + "\n    ".join(show(l, 200) for l in out.splitlines()[-8:]))
    if runner.keep:
        os.makedirs(runner.keep, exist_ok=True)
        stem = os.path.join(runner.keep, f"{runner.arch}-{seed}-{number}")
        with open(stem + ".keys", "wb") as f:
            f.write(keys.encode("utf-8", "surrogateescape"))
        with open(stem + ".json", "w", encoding="utf-8") as f:
            f.write(machine)
        with open(stem + ".transcript", "w", encoding="utf-8") as f:
            f.write(out)
        print(f"  kept: {stem}.keys, .json, .transcript")
    return False


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--host", required=True)
    p.add_argument("--seconds", type=float, default=5.0,
                   help="time for runs from a fresh seed, after the fixed corpus")
    p.add_argument("--seed", type=int, help="only this seed (its runs for --seconds, or --run)")
    p.add_argument("--run", type=int, help="with --seed: only this run")
    p.add_argument("--timeout", type=float, default=30.0, help="seconds one run may take")
    p.add_argument("--keep", help="a folder for the keys, machine and transcript of failures")
    a = p.parse_args()

    runner = RUNNER(a.host, a.timeout, a.keep)
    failures = 0
    try:
        if a.seed is not None and a.run is not None:
            failures += not check_run(runner, a.seed, a.run)
        else:
            plan = []
            if a.seed is None:
                plan.append((FIXED_SEED, FIXED_RUNS, None))
                seed = random.SystemRandom().randrange(1, 2**31)
            else:
                seed = a.seed
            plan.append((seed, None, a.seconds))
            for seed, count, seconds in plan:
                print(f"seed {seed}: " + (f"{count} runs" if count else f"{seconds:g} s of runs"),
                      flush=True)
                start = time.monotonic()
                number = 0
                while (count is not None and number < count) or (
                        count is None and time.monotonic() - start < seconds):
                    failures += not check_run(runner, seed, number)
                    number += 1
                print(f"seed {seed}: {number} runs done", flush=True)
    finally:
        runner.close()
    print(f"{runner.runs} starts of the shell, {failures} failing runs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
