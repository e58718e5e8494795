#!/usr/bin/env python3
"""The format check passes a tree laid out as .clang-format says and fails, naming the file, on
one that clang-format would change."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check_format.py")
STYLE = os.path.join(HERE, "..", "..", ".clang-format")

FORMATTED = "int twice(int x) { return 2 * x; }\n"
UNFORMATTED = "int   twice( int x ){return 2*x;}\n"


def run(text):
    with tempfile.TemporaryDirectory() as root:
        shutil.copy(STYLE, os.path.join(root, ".clang-format"))
        os.makedirs(os.path.join(root, "lib"))
        with open(os.path.join(root, "lib", "twice.cpp"), "w") as f:
            f.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def main():
    failures = []
    good = run(FORMATTED)
    if good.returncode != 0:
        failures.append("a formatted tree was refused:\n" + good.stdout)
    bad = run(UNFORMATTED)
    if bad.returncode == 0 or "lib/twice.cpp" not in bad.stdout:
        failures.append("an unformatted file was not named:\n" + bad.stdout)
    print("\n".join(failures) or "the format check finds an unformatted file")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
