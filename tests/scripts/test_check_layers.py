#!/usr/bin/env python3
"""The layer check fails on what it exists to find: an upward include, a file outside every layer,
an include across a walled layer and include loops between modules and between folders; it passes a
tree that holds, and names what it found."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")

LAYERS = """
tormelay  uses=       tormelay/**
host      uses=       host/**
svg                   lib/svg/*
elements              lib/elements/** lib/marker
"""

GOOD = {
    "tormelay/pattern.h": "",
    "host/document.h": "",
    "lib/svg/units.h": '#include "host/document.h"\n',
    "lib/elements/stroke.h": '#include "lib/svg/units.h"\n#include "tormelay/pattern.h"\n',
    "lib/elements/utils/nodes.cpp": '#include "lib/elements/stroke.h"\n',
}

# Each planted fault, and what the report must say about it.
CASES = {
    "upward include": ({"lib/svg/units.cpp": '#include "lib/elements/stroke.h"\n'},
                       "layer svg includes lib/elements/stroke.h of layer elements"),
    "file outside every layer": ({"lib/loose.cpp": ""}, "lib/loose.cpp: belongs to no layer"),
    "include across a wall": ({"host/path.cpp": '#include "lib/svg/units.h"\n'},
                              "layer host includes lib/svg/units.h of layer svg"),
    "tormelay includes ours": ({"tormelay/pattern.cpp": '#include "host/document.h"\n'},
                               "layer tormelay includes host/document.h of layer host"),
    "header loop": ({"lib/elements/a.h": '#include "lib/elements/b.h"\n',
                     "lib/elements/b.h": '#include "lib/elements/a.h"\n'},
                    "include loop between modules lib/elements/a, lib/elements/b"),
    # No header includes another and both modules share a folder: only the module graph has the loop.
    "loop between the sources of two modules": ({"lib/elements/a.h": "", "lib/elements/b.h": "",
                                                 "lib/elements/a.cpp": '#include "lib/elements/b.h"\n',
                                                 "lib/elements/b.cpp": '#include "lib/elements/a.h"\n'},
                                                "include loop between modules lib/elements/a, lib/elements/b"),
    "loop through three modules": ({"lib/elements/a.h": '#include "lib/elements/b.h"\n',
                                    "lib/elements/b.cpp": '#include "lib/elements/c.h"\n',
                                    "lib/elements/c.cpp": '#include "lib/elements/a.h"\n'},
                                   "lib/elements/c.cpp:1 includes lib/elements/a.h"),
    "folder loop": ({"lib/marker.cpp": '#include "lib/elements/stroke.h"\n',
                     "lib/elements/stroke.cpp": '#include "lib/marker.h"\n', "lib/marker.h": ""},
                    "include loop between folders: lib/elements -> lib/marker"),
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "cmake"))
        with open(os.path.join(root, "cmake", "layers.txt"), "w") as f:
            f.write(LAYERS)
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def main():
    failures = []
    result = run(GOOD)
    if result.returncode != 0:
        failures.append("a tree that holds to its layers was refused:\n" + result.stdout)
    for name, (extra, report) in CASES.items():
        result = run({**GOOD, **extra})
        if result.returncode == 0:
            failures.append(f"{name}: not found")
        elif report not in result.stdout:
            failures.append(f"{name}: the report lacks {report!r}:\n{result.stdout}")
    print("\n".join(failures) or "the layer check finds every planted fault")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
