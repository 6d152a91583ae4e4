#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a compile_commands.json for clang-tidy from a GCC build's.

Usage: tidy-database.py BUILD/compile_commands.json OUT_DIR
Drops what clang cannot take (GCC's -fexec-charset; clang reads our UTF-8 sources
as they are) and -Werror (clang-tidy reports warnings itself), and leaves out the
files moc and CMake generate.
"""
import json
import os
import shlex
import sys

DROPPED = ("-fexec-charset=", "-Werror")


def main():
    source, out_dir = sys.argv[1], sys.argv[2]
    with open(source) as f:
        entries = json.load(f)
    kept = []
    for entry in entries:
        if "_autogen" in entry["file"] or "/build/" in entry["file"]:
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        args = [a for a in args if not a.startswith(DROPPED)]
        kept.append({"directory": entry["directory"], "file": entry["file"], "arguments": args})
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "compile_commands.json"), "w") as f:
        json.dump(kept, f, indent=1)


if __name__ == "__main__":
    main()
