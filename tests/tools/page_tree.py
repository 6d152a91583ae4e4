# SPDX-License-Identifier: GPL-3.0-or-later
"""Result pages read again over Python's own HTML parser, and the checker's
measure of a result written again here, for tests that must not take the
checker's own reading on trust."""

import html
import re
from html.parser import HTMLParser

EM = re.compile("<em>(.*?)</em>", re.IGNORECASE)
DROPPED = ["，", "。", "！", "；", "、", "？", "'", "{", "【", "】", "|", ".", ",", "!", "?", "-",
           "&gt;", "/", "\\", ":"]
VOID = {"meta", "input", "br", "img", "link", "hr", "area", "base", "col", "embed", "source", "wbr"}


def measured_bytes(text):
    """GBK bytes of a text after blanks and the unmeasured marks are gone; a
    character GBK lacks is one byte ("?"), as the system holds it."""
    text = text.replace(" ", "").replace("\u3000", "")
    for mark in DROPPED:
        text = text.replace(mark, "")
    return len(text.encode("gbk", errors="replace"))


def measure(title, abstract):
    """(highlighted bytes, other bytes) of a result's title and abstract markup."""
    red = sum(measured_bytes("".join(EM.findall(t))) for t in (title, abstract))
    rest = sum(measured_bytes(EM.sub("", t)) for t in (title, abstract))
    return red, rest


def is_similar(red, rest):
    if not rest:
        return bool(red)
    return red / rest > 0.6 + 1e-7


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.parent, self.children = tag, parent, []
        self.attrs = {}
        for k, v in attrs:
            self.attrs.setdefault(k, v or "")  # the first of a repeated attribute counts
        self.classes = self.attrs.get("class", "").split()

    def walk(self):
        stack = [self]
        while stack:
            node = stack.pop()
            yield node
            stack.extend(reversed([c for c in node.children if isinstance(c, Node)]))


class Tree(HTMLParser):
    """Comments are left out: they are no text of a page."""

    def __init__(self, page):
        super().__init__(convert_charrefs=True)
        self.root = self.top = Node("#root", [], None)
        self.feed(page)
        self.close()

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.top)
        self.top.children.append(node)
        if tag not in VOID:
            self.top = node

    def handle_endtag(self, tag):
        node = self.top
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.top = node.parent

    def handle_data(self, data):
        self.top.children.append(data)


def markup(node, dropped=lambda n: False):
    """The text below a node with its em elements kept as tags, escaped as a
    browser serialises it; scripts, styles and `dropped` elements left out."""
    out = []
    for child in node.children:
        if isinstance(child, str):
            text = html.escape(child, quote=False).replace("\u00a0", "&nbsp;")
            out.append(re.sub(r"[\t\n\r\f]", " ", text))
        elif child.tag in ("script", "style") or dropped(child):
            continue
        elif child.tag == "em":
            out.append("<em>%s</em>" % markup(child, dropped))
        else:
            out.append(markup(child, dropped))
    return "".join(out)


def plain_text(node):
    """The shown text of a node, blanks collapsed."""
    parts = []
    for child in node.children:
        if isinstance(child, str):
            parts.append(child)
        elif child.tag not in ("script", "style"):
            parts.append(plain_text(child))
    return re.sub("[ \t\n\r\f\u00a0]+", " ", "".join(parts)).strip(" ")


def title_link(container):
    for node in container.walk():
        if node.tag == "h3":
            for a in node.walk():
                if a.tag == "a" and "href" in a.attrs:
                    return a
    return None


def outermost(container, test):
    """The nodes below a container that pass `test` and lie in none that does, in page order."""
    found = []
    def visit(node):
        for child in node.children:
            if isinstance(child, Node):
                if test(child):
                    found.append(child)
                else:
                    visit(child)
    visit(container)
    return found
