#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Copies sources with their narrow literals written as GB18030 bytes, so that
clang, which has no -fexec-charset, still compiles them as GBK text. The
literals are rewritten exactly as the Clang build's launcher rewrites them
(cmake/gb18030-literals.py); u8"" literals, comments and all else stay UTF-8.

Usage: transcode.py FROM_DIR TO_DIR RELATIVE_PATH...
A file is rewritten only when its content changes.
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "gb18030_literals", os.path.join(HERE, "..", "cmake", "gb18030-literals.py"))
literals = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(literals)


def main():
    source, target, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    for path in paths:
        with open(os.path.join(source, path), "rb") as f:
            data = literals.rewrite(f.read())
        out = os.path.join(target, path)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        if os.path.exists(out):
            with open(out, "rb") as f:
                if f.read() == data:
                    continue
        with open(out, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
