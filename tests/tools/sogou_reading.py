#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Sogou's result pages read again over Python's own HTML parser, from what
tests/fixtures/sogou/LAYOUTS.md says of the markup: every organic result with
its kind, address, real address and measure.

    sogou_reading.py web|weixin FILE   prints the rows of the page's table test
"""

import re
import sys
import urllib.parse

from page_tree import Node, Tree, is_similar, markup, measure, outermost, plain_text, title_link

WEB_HOME = "https://www.sogou.com/"
WEIXIN_HOME = "https://weixin.sogou.com/"


def absolute(base, href):
    """The link as a browser gives it: resolved, and escaped by the URL standard's
    sets for the path, the query and the fragment."""
    link = urllib.parse.urljoin(base, re.sub("[\t\n\r]", "", href.strip(" \t\n\r\f")))
    out, part = [], "path"
    for b in link.encode("utf-8"):
        c = chr(b)
        part = "query" if part == "path" and c == "?" else "fragment" if c == "#" else part
        extra = {"path": "`{}", "query": "'", "fragment": "`"}[part]
        out.append("%%%02X" % b if b <= 0x20 or b >= 0x7F or c in '"<>' + extra else c)
    return "".join(out)


def origin(address):
    parts = urllib.parse.urlsplit(address)
    return "%s://%s" % (parts.scheme.lower(), parts.netloc.lower())


def completed(link):
    """What the WeChat page's click handler appends: k, and the character of the
    link 4+21+k after where "url=" starts."""
    at = link.find("url=")
    if at < 0 or "&k=" in link:
        return link
    h = 2166136261
    for b in link.encode("utf-8"):
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    k = 1 + h % 100
    return "%s&k=%d&h=%s" % (link, k, link[at + 25 + k:at + 26 + k])


def classes(*names):
    return lambda n: any(c in n.classes for c in names)


def result(container, base, kind, abstracts, dropped=lambda n: False, data_url=None, complete=False):
    link = title_link(container)
    address = absolute(base, link.attrs["href"])
    if complete:
        address = completed(address)
    url = address if origin(address) != origin(base) and address.startswith(("http://", "https://")) else ""
    if not url and data_url:
        url = next((u for u in data_url if u.startswith(("http://", "https://"))), "")
    red, rest = measure(markup(link), "".join(markup(a, dropped) for a in abstracts))
    return {"kind": kind, "address": address, "url": url, "title": plain_text(link),
            "red": red, "rest": rest, "similar": is_similar(red, rest)}


def web_results(page, base=WEB_HOME):
    found = []
    for results in Tree(page).root.walk():
        if results.tag != "div" or "results" not in results.classes:
            continue
        for child in results.children:
            if not isinstance(child, Node) or child.tag != "div" or "vrwrap" not in child.classes:
                continue
            if not any(n.tag == "h3" for n in child.walk()) or title_link(child) is None:
                continue
            kind = "plain" if child.attrs.get("id", "").startswith("sogou_vr_30000000_") else "template"
            data_url = [n.attrs.get("data-url", "").strip() for n in child.walk()
                        if n.tag == "div" and "r-sech" in n.classes and "data-url" in n.attrs]
            found.append(result(child, base, kind, outermost(child, classes("space-txt", "star-wiki")),
                                lambda n: n.tag == "a" and "more-sign" in n.classes, data_url))
    return found


def weixin_results(page, base=WEIXIN_HOME):
    found = []
    for news in Tree(page).root.walk():
        if news.tag != "ul" or "news-list" not in news.classes:
            continue
        for item in news.children:
            if isinstance(item, Node) and item.tag == "li" and title_link(item) is not None:
                abstracts = outermost(item, lambda n: n.tag == "p" and "txt-info" in n.classes)
                found.append(result(item, base, "article", abstracts, complete=True))
    return found


def main():
    reader = {"web": web_results, "weixin": weixin_results}[sys.argv[1]]
    with open(sys.argv[2], encoding="utf-8", newline="") as f:
        page = f.read()
    for r in reader(page):
        print('{"%s", %d, %d, "%s"},  // %s%s' % (r["kind"], r["red"], r["rest"], r["url"], r["title"][:30],
                                                  " (similar)" if r["similar"] else ""))


if __name__ == "__main__":
    main()
