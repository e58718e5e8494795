#!/usr/bin/env python3
"""Holds the C++ sources to the layout of .clang-format: fails, naming the files, where
clang-format would change anything.

    scripts/check_format.py [ROOT]

The files are those git tracks below ROOT (every .h and .cpp below it outside a git checkout).
"""
import os
import shutil
import subprocess
import sys

SUFFIXES = (".h", ".cpp")
SKIP = ("node_modules", "build")


def sources(root):
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", "*.h", "*.cpp"],
                                capture_output=True, check=True).stdout.decode().split("\0")
        return sorted(f for f in listed if f)
    except (OSError, subprocess.CalledProcessError):
        found = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith(".")]
            found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(SUFFIXES)]
        return sorted(found)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    tool = shutil.which("clang-format")
    if not tool:
        print("clang-format is not installed (scripts/bootstrap.sh deps installs it)")
        return 1
    files = sources(root)
    unformatted = []
    # In batches, so that the command line stays short.
    for i in range(0, len(files), 200):
        batch = files[i:i + 200]
        result = subprocess.run([tool, "--dry-run", "--Werror", "--style=file", *batch], cwd=root,
                                capture_output=True, text=True)
        if result.returncode != 0:
            unformatted += sorted({line.split(":", 1)[0] for line in result.stderr.splitlines()
                                   if "warning:" in line or "error:" in line})
    for f in unformatted:
        print(f"{f}: not laid out as .clang-format says (clang-format -i {f})")
    if unformatted:
        print(f"{len(unformatted)} file(s) to format")
        return 1
    print(f"format: {len(files)} files as .clang-format lays them out")
    return 0


if __name__ == "__main__":
    sys.exit(main())
