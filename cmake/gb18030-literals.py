#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compiler launcher for Clang: narrow string literals as GB18030 bytes.

GCC writes our narrow literals in GB18030 (-fexec-charset); Clang only knows
UTF-8. For each compile this launcher preprocesses the source with the same
flags, rewrites every plain or raw narrow literal that holds non-ASCII text as
octal escapes of its GB18030 bytes, and compiles the preprocessed result.
u8"", u"", U"" and L"" literals, identifiers and everything else stay as they
are. Octal escapes are used because they end after three digits; a hex escape
would swallow a following hex digit of the literal.

Usage (set by cmake/Tallowin.cmake): gb18030-literals.py [launcher...] compiler args...
"""

import os
import re
import subprocess
import sys

TOKENS = re.compile(
    rb"""
      (?P<directive>^[ \t]*\#[^\n]*)
    | (?<![A-Za-z0-9_])(?P<rprefix>u8|u|U|L)?R"(?P<delim>[^ ()\\\t\v\f\n]{0,16})\((?P<raw>.*?)\)(?P=delim)"
    | (?<![A-Za-z0-9_])(?P<prefix>u8|u|U|L)?"(?P<body>(?:[^"\\\n]|\\.)*)"
    | (?<![A-Za-z0-9_])(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*'
    | (?<![A-Za-z0-9_])\.?[0-9](?:[0-9A-Za-z_.]|'(?=[0-9A-Za-z_])|[eEpP][+-])*
    """,
    re.MULTILINE | re.DOTALL | re.VERBOSE,
)
NON_ASCII = re.compile(rb"[\x80-\xff]+")


def octal(text):
    return b"".join(b"\\%03o" % byte for byte in text.encode("gb18030"))


def plain_body(body):
    return NON_ASCII.sub(lambda m: octal(m.group().decode("utf-8")), body)


def raw_body(raw):
    out = []
    for char in raw.decode("utf-8"):
        if char in "\\\"":
            out.append(b"\\" + char.encode())
        elif char == "\n":
            out.append(b"\\n")
        elif ord(char) < 0x20 or ord(char) == 0x7F:
            out.append(b"\\%03o" % ord(char))
        elif ord(char) < 0x80:
            out.append(char.encode())
        else:
            out.append(octal(char))
    return b"".join(out)


def rewrite_token(match):
    if match.group("body") is not None and match.group("prefix") is None:
        body = match.group("body")
        if NON_ASCII.search(body):
            return b'"' + plain_body(body) + b'"'
    elif match.group("raw") is not None and match.group("rprefix") is None:
        raw = match.group("raw")
        if NON_ASCII.search(raw):
            return b'"' + raw_body(raw) + b'"'
    return match.group()


def rewrite(source):
    return TOKENS.sub(rewrite_token, source)


def main(argv):
    if "-c" not in argv:  # linking, or a query: nothing to rewrite
        os.execvp(argv[0], argv)
    source = argv[argv.index("-c") + 1]
    output = argv[argv.index("-o") + 1]
    preprocessed = output + ".gb18030.ii"

    # Preprocess with every flag (dependency files included), rewrite, compile.
    pre = [a for a in argv if a != "-c"]
    pre[pre.index("-o") + 1] = preprocessed
    pre.insert(pre.index(source), "-E")
    result = subprocess.run(pre)
    if result.returncode != 0:
        return result.returncode
    with open(preprocessed, "rb") as f:
        text = f.read()
    with open(preprocessed, "wb") as f:
        f.write(rewrite(text))

    # Include paths and macros have done their work; Clang need not warn of them.
    compile_args = []
    skip = False
    for arg in argv:
        if skip:
            skip = False
            continue
        if arg in ("-MT", "-MF", "-MQ"):
            skip = True
            continue
        if arg in ("-MD", "-MMD"):
            continue
        if arg == source:
            compile_args += ["-x", "c++-cpp-output", preprocessed]
            continue
        compile_args.append(arg)
    compile_args.append("-Wno-unused-command-line-argument")
    result = subprocess.run(compile_args)
    if result.returncode == 0:
        os.remove(preprocessed)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
