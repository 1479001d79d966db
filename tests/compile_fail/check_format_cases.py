#!/usr/bin/env python3
"""Each row of format_cases.txt must fail to compile, with the error named in the row; a
control row that fits must compile, so a broken include cannot pass for a caught mismatch."""
import os
import subprocess
import sys
import tempfile

SOURCE = """#include "kit/print/format.h"
void Try() {{ CHAR16 buffer[64]; FormatWide(buffer, sizeof(buffer), {format}{args}); }}
"""


def compiles(compiler, include_dirs, format_text, args):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write(SOURCE.format(format=format_text, args=", " + args if args else ""))
        path = f.name
    try:
        flags = ["-std=c++20", "-fsyntax-only"] + [f"-I{d}" for d in include_dirs]
        run = subprocess.run([compiler, *flags, path], capture_output=True, text=True)
        return run.returncode == 0, run.stderr
    finally:
        os.unlink(path)


def main():
    compiler, top = sys.argv[1], sys.argv[2]
    include_dirs = [os.path.join(top, "include"), top]
    ok, err = compiles(compiler, include_dirs, 'u"%d %s %a %g"', 'INT32(1), u"w", "n", (const EFI_GUID*)nullptr')
    if not ok:
        print("the control case does not compile:\n" + err)
        return 1
    failures = 0
    rows = os.path.join(os.path.dirname(os.path.abspath(__file__)), "format_cases.txt")
    for line in open(rows, encoding="utf-8"):
        if not line.strip() or line.startswith("#"):
            continue
        expected, format_text, args = (part.strip() for part in line.split("|"))
        ok, err = compiles(compiler, include_dirs, format_text, args)
        if ok or expected not in err:
            failures += 1
            print(f"{format_text} with ({args}): expected a compile error naming {expected}")
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
