#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Clang launcher's literal rewriting: a table of preprocessed snippets.

Each row gives what the compiler must see; a wrong row means a Clang build
whose texts differ from the GCC build's GB18030 bytes.
"""

import importlib.util
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
found = importlib.util.spec_from_file_location("literals", HERE.parents[1] / "cmake" / "gb18030-literals.py")
literals = importlib.util.module_from_spec(found)
found.loader.exec_module(literals)

CASES = [
    # name, source, expected
    ("plain", '"真"', r'"\325\346"'),
    ("ascii untouched", '"abc\\x41"', '"abc\\x41"'),
    ("hex digit after", '"真abc1"', r'"\325\346abc1"'),
    ("escapes kept", '"\\"文\\"\\n"', r'"\"\316\304\"\n"'),
    ("utf-16 untouched", 'u"微软雅黑"_qs', 'u"微软雅黑"_qs'),
    ("utf-8 untouched", 'u8"真"', 'u8"真"'),
    ("wide untouched", 'L"真"', 'L"真"'),
    ("identifier untouched", "编辑框_article->x", "编辑框_article->x"),
    ("suffix kept", '"真"_t', r'"\325\346"_t'),
    ("quote in char literal", "c == '\"' ? \"真\" : x", r"""c == '"' ? "\325\346" : x"""),
    ("digit separators", "1'000'000, \"真\", 2'000", r"""1'000'000, "\325\346", 2'000"""),
    ("raw", 'R"x(真"\\\n)x"', r'"\325\346\"\\\n"'),
    ("raw ascii untouched", 'R"(a\\b)"', 'R"(a\\b)"'),
    ("utf-16 raw untouched", 'uR"(真)"', 'uR"(真)"'),
    ("line marker untouched", '# 1 "/src/中.cpp"\nx', '# 1 "/src/中.cpp"\nx'),
    ("beyond GBK", '"\u20ac\U0001F600"', '"' + "".join("\\%03o" % b for b in "\u20ac\U0001F600".encode("gb18030")) + '"'),
]


class Rewrite(unittest.TestCase):
    def test_table(self):
        for name, source, expected in CASES:
            with self.subTest(name):
                got = literals.rewrite(source.encode("utf-8")).decode("utf-8")
                self.assertEqual(got, expected, f"{name}: gave {got!r} instead of {expected!r}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
