#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Copies sources from UTF-8 to GB18030, so that clang, which has no
-fexec-charset, still compiles our narrow literals as GBK bytes.

Usage: transcode.py FROM_DIR TO_DIR RELATIVE_PATH...
A file is rewritten only when its content changes. A character whose encoding
holds a backslash byte would end a literal early, so it is refused.
"""
import os
import sys


def main():
    source, target, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    for path in paths:
        with open(os.path.join(source, path), encoding="utf-8") as f:
            text = f.read()
        for ch in set(text):
            if ord(ch) > 0x7F and b"\\" in ch.encode("gb18030"):
                sys.exit("%s: %r has a backslash byte in GB18030" % (path, ch))
        data = text.encode("gb18030")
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
