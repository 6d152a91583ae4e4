#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the search stand-in as a process and checks the pages it serves."""

import base64
import hashlib
import http.client
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import time
import unittest
import urllib.parse
from pathlib import Path

from page_tree import EM, Tree, markup, measured_bytes, title_link
import sogou_reading

ROOT = Path(__file__).resolve().parent.parent.parent
SCRIPT = ROOT / "tools" / "search-replica" / "search-replica"
CORPUS = ROOT / "tools" / "search-replica" / "corpus"
SERP = ROOT / "tests" / "fixtures" / "serp"

# The result-block pattern of the analysis, used the way the analysis uses it.
BLOCK = re.compile('<div class="result c-container .*?><h3.*?><a href="(.*?)".*?>(.*?)</a></h3>'
                   '<div class="c-abstract">(.*?)</div>', re.IGNORECASE)
SPAN = re.compile("<span.*?/span>", re.IGNORECASE)
LINE = re.compile(r"^port=(\d+) spki=([A-Za-z0-9+/]{43}=) http_port=(\d+)$")


def gbk_query(text):
    return "".join("%%%02X" % b for b in text.encode("gbk"))


def similarity(title, abstract, spans=True):
    """Highlighted bytes over the other bytes of one result, as the checker counts them."""
    if spans:
        abstract = SPAN.sub("", abstract)
    red = measured_bytes("".join(EM.findall(title)) + "".join(EM.findall(abstract)))
    rest = measured_bytes(EM.sub("", title) + EM.sub("", abstract))
    if not rest:
        return float("inf") if red else float("nan")
    return red / rest


# ---- the reading of today's layout, written again here over Python's own HTML
# parser: the organic results the checker must find, and which are similar.

ABSTRACT_TOKENS = ("c-abstract",)
ABSTRACT_PREFIXES = ("content-right_", "summary-text_")


NEVER_RESULTS = ("result-op", "EC_result")  # cards and advertisements


def is_container(node):
    return {"result", "c-container"} <= set(node.classes) and not any(
        c in node.classes for c in NEVER_RESULTS)


def is_abstract(node):
    return (any(t in node.classes for t in ABSTRACT_TOKENS)
            or any(c.startswith(ABSTRACT_PREFIXES) for c in node.classes))


def container_parts(container):
    """Its outermost abstract elements in page order, and whether an element
    outside its heading and abstracts says 广告."""
    abstracts, advertisement = [], False
    def visit(node):
        nonlocal advertisement
        for child in node.children:
            if isinstance(child, str):
                advertisement = advertisement or (child.strip() == "广告" and node.tag != "em")
            elif is_abstract(child):
                abstracts.append(child)
            elif child.tag not in ("h3", "script", "style"):
                visit(child)
    visit(container)
    return abstracts, advertisement


def organic_results(page):
    """(address, real address, similar) of every organic result, in page order."""
    results = []
    taken = set()
    for node in Tree(page).root.walk():
        if not is_container(node) or title_link(node) is None:
            continue
        ancestor, inside = node.parent, False
        while ancestor is not None:
            inside = inside or id(ancestor) in taken or any(c in ancestor.classes for c in NEVER_RESULTS)
            ancestor = ancestor.parent
        if inside:
            continue
        taken.add(id(node))
        link = title_link(node)
        abstracts, advertisement = container_parts(node)
        if advertisement:
            continue
        mu = node.attrs.get("mu", "").strip()
        url = mu if mu.startswith(("http://", "https://")) else ""
        if not url:
            for n in node.walk():
                if "data-feedback" in n.attrs:
                    try:
                        u = json.loads(n.attrs["data-feedback"]).get("url", "")
                    except (ValueError, AttributeError):
                        continue
                    if isinstance(u, str) and u.startswith(("http://", "https://")):
                        url = u
                        break
        ratio = similarity(markup(link), "".join(markup(a, lambda n: n.tag == "span") for a in abstracts),
                           spans=False)
        results.append((link.attrs["href"], url, ratio > 0.6 + 1e-7))
    return results


def corpus_articles(engine="baidu"):
    """(file name, address, text) of the articles the engine's index holds (None: all)."""
    for path in sorted(CORPUS.glob("*.txt")):
        head, _, body = path.read_text(encoding="utf-8").partition("\n\n")
        url = re.search(r"^url: (.*)$", head, re.M).group(1)
        index = re.search(r"^index: (.*)$", head, re.M)
        if engine is None or engine in (index.group(1).split() if index else ("baidu", "sogou")):
            yield path.name, url, re.sub(r"\s+", "", body)


def spki_by_openssl(cert_der):
    pem = subprocess.run(["openssl", "x509", "-inform", "der", "-pubkey", "-noout"], input=cert_der,
                         capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=pem,
                         capture_output=True, check=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


class Replica:
    def __init__(self, *args):
        started = time.monotonic()
        self.proc = subprocess.Popen([sys.executable, str(SCRIPT), "--http-port", "0", *args],
                                     stdout=subprocess.PIPE, text=True)
        self.line = self.proc.stdout.readline().strip()
        self.startup = time.monotonic() - started
        m = LINE.match(self.line)
        if not m:
            self.stop()
            raise AssertionError("bad start-up line %r" % self.line)
        self.port, self.spki, self.http_port = int(m.group(1)), m.group(2), int(m.group(3))

    def connect(self, tls=True, timeout=10):
        if not tls:
            return http.client.HTTPConnection("127.0.0.1", self.http_port, timeout=timeout)
        # Its own throw-away certificate; the start-up test checks it against the spki.
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=timeout, context=context)

    def get(self, path, tls=True):
        conn = self.connect(tls)
        try:
            conn.request("GET", path)
            resp = conn.getresponse()
            return resp.status, resp, resp.read()
        finally:
            conn.close()

    def stop(self, timeout=5):
        self.proc.terminate()
        try:
            return self.proc.wait(timeout)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            self.proc.stdout.close()


class SearchReplicaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.replica = Replica()
        cls.classic = Replica("--layout", "classic")

    @classmethod
    def tearDownClass(cls):
        cls.replica.stop()
        cls.classic.stop()

    def search(self, text, replica=None):
        status, resp, body = (replica or self.replica).get("/s?wd=" + gbk_query(text))
        self.assertEqual(status, 200)
        return body.decode("utf-8")

    def link(self, url):
        """The stand-in's redirect link to a page, as its HTTPS side writes it."""
        token = base64.urlsafe_b64encode(url.encode()).decode().rstrip("=")
        return "https://127.0.0.1:%d/link?url=%s" % (self.replica.port, token)

    def similar_urls(self, page, classic):
        if classic:
            return [b[0] for b in BLOCK.findall(page) if similarity(b[1], b[2]) > 0.6 + 1e-7]
        return [r[0] for r in organic_results(page) if r[2]]

    def test_startup_line_names_the_served_certificate(self):
        print("start-up %.3f s" % self.replica.startup, file=sys.stderr)
        conn = self.replica.connect()
        conn.connect()
        try:
            served = conn.sock.getpeercert(binary_form=True)
        finally:
            conn.close()
        self.assertEqual(self.replica.spki, spki_by_openssl(served))
        san = subprocess.run(["openssl", "x509", "-inform", "der", "-noout", "-ext", "subjectAltName"],
                             input=served, capture_output=True, check=True).stdout.decode()
        self.assertIn("IP Address:127.0.0.1", san)
        self.assertIn("DNS:localhost", san)

    def test_every_corpus_piece_is_found_as_similar(self):
        articles = list(corpus_articles())
        self.assertGreaterEqual(len(articles), 20)
        for name, url, text in articles:
            for start in (0, len(text) // 2, len(text) - 36):
                piece = text[start:start + 36]
                with self.subTest(article=name, start=start, layout="classic"):
                    page = self.search(piece, self.classic)
                    self.assertIn('<meta charset="utf-8">', page)
                    self.assertEqual(len(BLOCK.findall(page)), page.count('class="result c-container '))
                    blocks = BLOCK.findall(page)
                    self.assertTrue(1 <= len(blocks) <= 10)
                    ratio = similarity(blocks[0][1], blocks[0][2])
                    self.assertGreater(ratio, 0.6 + 1e-7, "first result %r" % (blocks[0],))
                    own = [b for b in blocks if b[0] == url]
                    self.assertEqual(len(own), 1)
                    self.assertGreater(similarity(own[0][1], own[0][2]), 0.6 + 1e-7)
                with self.subTest(article=name, start=start, layout="today"):
                    page = self.search(piece)
                    self.assertEqual(BLOCK.findall(page), [])
                    results = organic_results(page)
                    stated = int(re.search("百度为您找到相关结果约(\\d+)个", page).group(1))
                    self.assertEqual(len(results), stated)
                    self.assertTrue(1 <= len(results) <= 10)
                    self.assertTrue(results[0][2], "first result %r" % (results[0],))
                    own = [r for r in results if r[0] == self.link(url)]
                    self.assertEqual(len(own), 1)
                    self.assertIn(own[0][1], (url, ""))
                    self.assertTrue(own[0][2])

    def test_copied_passage_finds_both_pages(self):
        # Two articles share this passage; both are similar pages of it.
        query = "最好选用三层分明的五花肉，切成三厘米见方的块，冷水下锅焯水，加几片姜"
        pages = ["https://meishi.example/jiachang/hongshaorou.html", "https://www.example.net/caipu/12873.html"]
        self.assertEqual(sorted(self.similar_urls(self.search(query, self.classic), True)), pages)
        self.assertEqual(sorted(self.similar_urls(self.search(query), False)),
                         sorted(self.link(p) for p in pages))

    def test_matching_needs_four_shared_characters(self):
        for query, found in [("紫色大象在月球上弹钢琴qzx", False),
                             ("qzx红烧肉qzx", False),
                             ("qzx红烧肉是qzx", True),
                             ("<&>\"红烧肉是", True)]:
            for replica in (self.replica, self.classic):
                with self.subTest(query=query, classic=replica is self.classic):
                    page = self.search(query, replica)
                    self.assertEqual(bool(organic_results(page)), found)
                    if not found:
                        self.assertRegex(page, "抱歉没有找到与.*相关的网页")
                    else:
                        self.assertIn("<em>红烧肉是</em>", page)
                    self.assertNotIn("<&>", page)

    def test_todays_layout_as_the_engine_serves_it(self):
        # Nine characters of each of six articles: six results at least.
        query = "".join(text[:9] for _, _, text in list(corpus_articles())[:6])
        page = self.search(query)
        results = organic_results(page)
        self.assertGreaterEqual(len(results), 4)
        # Cards before and among the results, the summary card with the whole query marked.
        self.assertEqual(page.count('class="result-op c-container'), 2)
        self.assertLess(page.index('class="result-op'), page.index('class="result c-container'))
        self.assertIn("<em>%s</em>" % query, page)
        self.assertIn("\ue62b", page)
        self.assertIn('tpl="app/rs"', page)
        # Both result layouts, each with its marks.
        self.assertIn('tpl="www_index"', page)
        self.assertIn('tpl="se_com_default"', page)
        self.assertRegex(page, r'<a\s+data-click="\{\n[^"]*\}"\s+href = "')
        self.assertRegex(page, r'href="([^"]+)" target="_blank" href="\1"')
        self.assertRegex(page, r'class="\s*summary-text_[0-9A-Za-z]{5} ')
        self.assertRegex(page, r'class="content-right_[0-9A-Za-z]{5}"')
        self.assertRegex(page, r'class="prefix-time_[0-9A-Za-z]{5} ')
        # Decoys wholly marked, in comments and a script: read as results, every
        # one would be similar.
        self.assertGreaterEqual(page.count("<!--s-data:"), len(results))
        self.assertIn("<script>var s_session=", page)
        self.assertTrue(any(not r[2] for r in results), "a result that is not similar")
        # Real addresses: mu, or none on a video result.
        self.assertTrue(all(r[1].startswith("https://") for r in results[:3]))
        if len(results) >= 4:
            self.assertEqual(results[3][1], "")
        # The hashed names change with every start, as with every build of the engine.
        other = Replica()
        try:
            _, _, again = other.get("/s?wd=" + gbk_query(query))
        finally:
            other.stop()
        names = lambda p: set(re.findall(r"summary-text_[0-9A-Za-z]{5}", p))
        self.assertNotEqual(names(page), names(again.decode("utf-8")))
        self.assertEqual(len(organic_results(again.decode("utf-8"))), len(results))

    def test_rendered_layout_as_a_browser_serialises_it(self):
        rendered = Replica("--layout", "rendered")
        try:
            query = "".join(text[:9] for _, _, text in list(corpus_articles())[:6])
            page = self.search(query, rendered)
            none = self.search("紫色大象在月球上弹钢琴qzx", rendered)
        finally:
            rendered.stop()
        results = organic_results(page)
        self.assertGreaterEqual(len(results), 4)
        # The whole list on one line, a card and an advertisement with the classic
        # markup after the first result: the block pattern glues a result to them.
        line = next(l for l in page.split("\n") if 'id="content_left"' in l)
        self.assertEqual(line.count('class="result c-container'), len(results))
        self.assertLess(line.index('class="result c-container'), line.index('class="EC_result'))
        self.assertLess(line.index('class="EC_result'), line.index('tpl="sp_realtime"'))
        self.assertIn("广告", line)
        glued = BLOCK.findall(page)
        self.assertTrue(glued)
        self.assertTrue(all(b[0].startswith(("https://ad.", "https://card.")) for b in glued))
        # An abstract cut into spans, plain and marked pieces apart.
        self.assertRegex(page, r'</span><span class="summary-text_[0-9A-Za-z]{5}"><em>')
        self.assertRegex(none, r'<div class="content_none"><div class="nors"><p>抱歉，未找到相关结果。')
        self.assertNotIn("抱歉没有找到", none)
        self.assertEqual(organic_results(none), [])

    def test_redirect_links_lead_to_the_pages(self):
        url = "https://meishi.example/jiachang/hongshaorou.html"
        status, resp, _ = self.replica.get(self.link(url)[len("https://127.0.0.1:%d" % self.replica.port):])
        self.assertEqual(status, 302)
        self.assertEqual(resp.getheader("Location"), url)
        for bad in ("/link?url=!!", "/link", "/link?url=" + base64.urlsafe_b64encode(b"file:///etc/passwd").decode()):
            with self.subTest(path=bad):
                self.assertEqual(self.replica.get(bad)[0], 404)

    def test_form_query_in_utf8(self):
        status, _, body = self.replica.get("/s?ie=utf-8&wd=" + "+".join(
            "".join("%%%02X" % b for b in w.encode("utf-8")) for w in ["焯水", "冷水下锅焯水"]))
        self.assertEqual(status, 200)
        self.assertIn("<em>冷水下锅焯水</em>", body.decode("utf-8"))

    def test_marker_queries_and_test_paths(self):
        cases = [
            ("/test/robot", 302, None),
            ("/s?wd=" + gbk_query("中文@robot@"), 302, None),
            ("/robot-check", 200, "百度安全验证".encode()),
            ("/s?wd=" + gbk_query("中文@error@"), 500, None),
            ("/test/status/503", 503, b"503"),
            ("/test/status/404", 404, b"404"),
            ("/test/status/999", 400, None),
            ("/test/unknown-layout", 200, "未知布局".encode()),
            ("/s?wd=" + gbk_query("@layout@中文"), 200, "未知布局".encode()),
            ("/fixtures/bisohns__search-engine-parser__captcha-2020-07.html", 200,
             (SERP / "bisohns__search-engine-parser__captcha-2020-07.html").read_bytes()),
            ("/fixtures/..%2FSOURCES.md", 404, None),
            ("/fixtures/../serp/SOURCES.md", 404, None),
            ("/fixtures/../../CMakeLists.txt", 404, None),
            ("/fixtures/", 404, None),
            ("/no-such-page", 404, None),
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                got, resp, data = self.replica.get(path)
                self.assertEqual(got, status)
                if status == 302:
                    self.assertEqual(resp.getheader("Location"), "/robot-check")
                if status == 200 and body is not None and path.startswith("/fixtures"):
                    self.assertEqual(data, body)
                elif body is not None:
                    self.assertIn(body, data)
        # The unknown layout is neither results nor the no-results notice.
        layout = self.replica.get("/test/unknown-layout")[2].decode("utf-8")
        self.assertEqual(organic_results(layout), [])
        self.assertEqual(BLOCK.findall(layout), [])
        self.assertNotIn("抱歉", layout)

    def test_hostile_answers(self):
        # Slow: the real page for the rest of the query, only spread out in time.
        started = time.monotonic()
        status, resp, data = self.replica.get("/s?wd=" + gbk_query("红烧肉是很多家庭餐桌上的常客@slow@"))
        self.assertEqual(status, 200)
        self.assertGreaterEqual(time.monotonic() - started, 2.0)
        self.assertIn('class="result c-container ', data.decode("utf-8"))
        # Garbage: served as a page, but no page.
        status, resp, data = self.replica.get("/s?wd=" + gbk_query("@garbage@"))
        self.assertEqual(status, 200)
        self.assertEqual(BLOCK.findall(data.decode("utf-8", errors="replace")), [])
        # Dropped: no answer at all.
        conn = self.replica.connect(timeout=5)
        try:
            conn.request("GET", "/s?wd=" + gbk_query("@drop@"))
            with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
                conn.getresponse()
        finally:
            conn.close()

    def test_non_gbk_page(self):
        status, resp, data = self.replica.get("/test/non-gbk")
        self.assertEqual(status, 200)
        text = data.decode("utf-8")
        self.assertTrue(any(c.encode("gbk", errors="replace") == b"?" for c in text))
        self.assertIn("한국어", text)

    def test_pages_over_both_schemes(self):
        for tls in (True, False):
            for path, word in [("/", "百度一下"), ("/page", "原创度"), ("/page", "Tallowin")]:
                with self.subTest(tls=tls, path=path):
                    status, resp, data = self.replica.get(path, tls)
                    self.assertEqual(status, 200)
                    self.assertEqual(resp.getheader("Content-Type"), "text/html;charset=utf-8")
                    self.assertIn(word, data.decode("utf-8"))
        # Redirect links name the scheme the page came over.
        _, _, data = self.replica.get("/s?wd=" + gbk_query("冷水下锅焯水，加几片姜"), tls=False)
        self.assertIn('href="http://127.0.0.1:%d/link?url=' % self.replica.http_port, data.decode("utf-8"))

    def test_never_completing_page_holds_the_connection(self):
        for path in ["/test/never-completes", "/s?wd=" + gbk_query("中文@timeout@")]:
            with self.subTest(path=path):
                # Headers and the first part come at once; the rest never does.
                conn = self.replica.connect(timeout=1)
                try:
                    conn.request("GET", path)
                    resp = conn.getresponse()
                    self.assertEqual(resp.status, 200)
                    self.assertIn(b"<html", resp.read(200))
                    with self.assertRaises((socket.timeout, TimeoutError)):
                        resp.read()
                finally:
                    conn.close()


def utf8_query(text):
    return urllib.parse.quote(text, safe="")


class SogouSearchTest(unittest.TestCase):
    """/web and /weixin: Sogou's two searches, each over its own index."""

    @classmethod
    def setUpClass(cls):
        cls.replica = Replica()
        cls.base = "https://127.0.0.1:%d" % cls.replica.port

    @classmethod
    def tearDownClass(cls):
        cls.replica.stop()

    def page(self, path, text):
        status, _, body = self.replica.get(path + utf8_query(text) + "&ie=utf8")
        self.assertEqual(status, 200)
        return body.decode("utf-8")

    def test_each_search_finds_what_its_index_holds(self):
        weixin_only = {name for name, _, _ in corpus_articles("weixin")}
        self.assertGreaterEqual(len(weixin_only), 2)
        self.assertFalse(weixin_only & {name for name, _, _ in corpus_articles("baidu")})
        self.assertFalse(weixin_only & {name for name, _, _ in corpus_articles("sogou")})
        for name, url, text in corpus_articles(None):
            piece = text[len(text) // 2:len(text) // 2 + 36]
            with self.subTest(article=name):
                web = sogou_reading.web_results(self.page("/web?query=", piece), self.base + "/web")
                weixin = sogou_reading.weixin_results(self.page("/weixin?type=2&query=", piece),
                                                      self.base + "/weixin")
                baidu = organic_results(self.replica.get("/s?wd=" + gbk_query(piece))[2].decode("utf-8"))
                token = base64.urlsafe_b64encode(url.encode()).decode().rstrip("=")
                in_weixin = name in weixin_only
                self.assertEqual(any(r["url"] == url and r["similar"] for r in web), not in_weixin)
                self.assertEqual(any(r[0].endswith("url=" + token) for r in baidu), not in_weixin)
                found = [r for r in weixin if r["similar"]]
                self.assertEqual(len(found), 1 if in_weixin else 0)
                if in_weixin:
                    # The link a click completes leads to the article; the bare one does not.
                    path = found[0]["address"][len(self.base):]
                    status, resp, _ = self.replica.get(path)
                    self.assertEqual((status, resp.getheader("Location")), (302, url))
                    self.assertEqual(self.replica.get(path[:path.index("&k=")])[0], 400)
                    self.assertEqual(self.replica.get(path[:-1] + ("A" if path[-1] != "A" else "B"))[0], 400)

    def test_pages_in_the_markup_of_the_real_ones(self):
        query = "".join(text[:9] for _, _, text in list(corpus_articles("sogou"))[:6])
        web = self.page("/web?query=", query)
        results = sogou_reading.web_results(web, self.base + "/web")
        self.assertGreaterEqual(len(results), 4)
        # Plain results, templates with their highlight comments, a site's aggregate
        # ending in "查看全部"; the assistant's banner and the "大家还在搜" box are none.
        self.assertEqual([r["kind"] for r in results[:4]], ["plain", "template", "template", "template"])
        self.assertIn('<div class="vrwrap" id="sogou_vr_30000000_wrap_0"><h3 class="vr-title"><!--awbg0-->', web)
        self.assertIn("<em><!--red_beg-->", web)
        self.assertIn('class="more-sign ">查看全部', web)
        self.assertIn('class="reactResult"', web)
        self.assertIn("<span>大家还在搜</span>", web)
        self.assertTrue(all(r["address"].startswith(self.base + "/link?url=") for r in results))
        self.assertTrue(all(r["url"].startswith("https://") for r in results))
        none = self.page("/web?query=", "紫色大象在月球上弹钢琴qzx")
        self.assertIn('id="noresult_part1_container"', none)
        self.assertEqual(sogou_reading.web_results(none), [])
        weixin = self.page("/weixin?type=2&query=", "上班族的午休往往只有短短二十分钟")
        self.assertRegex(weixin, r'<li id="sogou_vr_11002601_box_0" d="[0-9a-f]{32}">')
        self.assertRegex(weixin, r'<p class="txt-info" id="sogou_vr_11002601_summary_0">.*<!--red_end-->')
        self.assertIn("<span class=\"all-time-y2\">打工人的健康课</span>", weixin)
        self.assertIn('a.href.indexOf("url=")', weixin)  # the click that completes a link

    def test_markers_and_plain_links(self):
        for path, status, location in [
                ("/web?query=" + utf8_query("中文@robot@") + "&ie=utf8", 302, "/antispider/?from="),
                ("/weixin?type=2&query=" + utf8_query("@error@") + "&ie=utf8", 500, None),
                ("/link?url=" + base64.urlsafe_b64encode(b"https://a.example/x").decode().rstrip("="),
                 302, "https://a.example/x"),
                ("/link?url=abc&type=2", 400, None)]:
            with self.subTest(path=path):
                got, resp, _ = self.replica.get(path)
                self.assertEqual(got, status)
                if location:
                    self.assertTrue(resp.getheader("Location").startswith(location))


class GatedReplica(unittest.TestCase):
    """A stand-in started with ARGS, and one client of it that keeps its cookies."""

    ARGS = ()

    def setUp(self):
        self.replica = Replica(*self.ARGS)
        self.conn = self.replica.connect(tls=False)
        self.cookies = {}

    def tearDown(self):
        self.conn.close()
        self.replica.stop()

    def get(self, path):
        cookie = "; ".join("%s=%s" % c for c in self.cookies.items())
        self.conn.request("GET", path, headers={"Cookie": cookie} if cookie else {})
        resp = self.conn.getresponse()
        body = resp.read()
        for set_cookie in resp.headers.get_all("Set-Cookie") or ():
            name, _, value = set_cookie.split(";")[0].partition("=")
            self.cookies[name] = value
        return resp.status, resp.getheader("Location"), body.decode("utf-8")


class RobotGateTest(GatedReplica):
    """--robot-after N: each engine's robot check after N of its queries from one client."""

    ARGS = ("--robot-after", "2")

    def test_verification_after_n_queries_and_back_to_the_query(self):
        query = "/s?wd=" + gbk_query("红烧肉")
        self.assertEqual(self.get(query)[0], 200)
        self.assertEqual(self.get(query)[0], 200)
        status, location, _ = self.get(query)
        self.assertEqual(status, 302)
        self.assertTrue(location.startswith("/verify?backurl="), location)
        status, _, page = self.get(location)
        self.assertEqual(status, 200)
        self.assertIn("<title>百度安全验证</title>", page)
        self.assertRegex(page, r"<button[^>]*autofocus[^>]*>验证</button>")
        back = re.search(r'name="backurl" value="([^"]*)"', page).group(1)
        self.assertEqual(back, query)
        status, location, _ = self.get("/verify/pass?backurl=" + urllib.parse.quote(back, safe=""))
        self.assertEqual((status, location), (302, query))
        # Passing lets the next N queries through, then the check comes again.
        self.assertEqual(self.get(query)[0], 200)
        self.assertEqual(self.get(query)[0], 200)
        self.assertEqual(self.get(query)[0], 302)

    def test_clients_are_counted_apart_and_backurl_stays_local(self):
        query = "/s?wd=" + gbk_query("红烧肉")
        for _ in range(2):
            self.get(query)
        self.assertEqual(self.get(query)[0], 302)
        self.cookies.clear()  # a new client
        self.assertEqual(self.get(query)[0], 200)
        status, location, _ = self.get("/verify/pass?backurl=" + urllib.parse.quote("//evil.example/"))
        self.assertEqual((status, location), (302, "/"))

    def test_every_engine_counts_its_own_queries(self):
        baidu, web = "/s?wd=" + gbk_query("红烧肉"), "/web?ie=utf8&query=" + urllib.parse.quote("红烧肉")
        for _ in range(2):
            self.assertEqual(self.get(baidu)[0], 200)
        for _ in range(2):
            self.assertEqual(self.get(web)[0], 200)
        status, location, _ = self.get(web)
        self.assertEqual(status, 302)
        self.assertEqual(location, "/antispider/?from=" + urllib.parse.quote(web, safe=""))
        status, _, page = self.get(location)
        self.assertIn('id="seccodeInput"', page)
        self.assertRegex(page, r"<button[^>]*autofocus[^>]*>提交</button>")
        status, location, _ = self.get("/antispider/pass?from=" + urllib.parse.quote(web, safe=""))
        self.assertEqual((status, location), (302, web))
        self.assertEqual(self.get(web)[0], 200)
        self.assertEqual(self.get(baidu)[0], 302)  # Baidu's count went on by itself


class OneEngineGateTest(GatedReplica):
    """--robot-after weixin=N: only the WeChat search asks; a bad engine is refused."""

    ARGS = ("--robot-after", "weixin=1")

    def test_only_that_engine_asks(self):
        weixin = "/weixin?type=2&ie=utf8&query=" + urllib.parse.quote("午休")
        self.assertEqual(self.get(weixin)[0], 200)
        status, location, _ = self.get(weixin)
        self.assertEqual((status, location), (302, "/antispider/?from=" + urllib.parse.quote(weixin, safe="")))
        for path in ("/s?wd=" + gbk_query("红烧肉"), "/web?query=x") * 3:
            self.assertEqual(self.get(path)[0], 200, path)
        self.assertEqual(self.get("/antispider/pass?from=" + urllib.parse.quote(weixin, safe=""))[:2],
                         (302, weixin))
        self.assertEqual(self.get(weixin)[0], 200)
        # Passing leads back to a path of this server only.
        status, location, _ = self.get("/antispider/pass?from=" + urllib.parse.quote("//evil.example/"))
        self.assertEqual((status, location), (302, "/"))

    def test_a_bad_count_or_engine_is_refused(self):
        for value in ("google=2", "weixin=0", "x"):
            with self.subTest(value=value):
                run = subprocess.run([sys.executable, str(SCRIPT), "--robot-after", value],
                                     capture_output=True, timeout=30)
                self.assertEqual(run.returncode, 2)
                self.assertIn(b"--robot-after", run.stderr)


@unittest.skipUnless(os.environ.get("TALLOWIN_ANALYSE"), "TALLOWIN_ANALYSE names no tallowin-analyse")
class AnalyseTest(unittest.TestCase):
    """tallowin-analyse on pages of both layouts that it has never seen: every
    organic result found, exactly the similar ones counted."""

    @classmethod
    def setUpClass(cls):
        cls.today = Replica()
        cls.classic = Replica("--layout", "classic")
        cls.rendered = Replica("--layout", "rendered")
        cls.work = Path(os.environ.get("TMPDIR", "/tmp")) / ("analyse-replica-%d" % os.getpid())
        cls.work.mkdir(parents=True, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.today.stop()
        cls.classic.stop()
        cls.rendered.stop()
        for f in cls.work.iterdir():
            f.unlink()
        cls.work.rmdir()

    def analyse(self, data, engine="baidu", address=None):
        """tallowin-analyse --json on a page; with an address, on the page as a
        check run keeps one: its GBK bytes and the address it was read under."""
        path = self.work / ("page.html" if address is None else "page.gbk.html")
        if address is not None:
            data = (data.decode("utf-8").encode("gbk", errors="replace")
                    + ("\n<!-- tallowin kept page; address: %s -->\n" % address).encode("ascii"))
        path.write_bytes(data)
        out = subprocess.run([os.environ["TALLOWIN_ANALYSE"], "--engine", engine, "--json", str(path)],
                             capture_output=True, check=True).stdout
        return json.loads(out.decode("utf-8"))

    def test_sogou_pages_end_to_end(self):
        """Pages of both Sogou searches read as a run reads them, against their
        reading over Python's parser; every WeChat link followed as it stands."""
        base = "https://127.0.0.1:%d" % self.today.port
        searches = [("sogou", "/web?query=", sogou_reading.web_results),
                    ("weixin", "/weixin?type=2&query=", sogou_reading.weixin_results)]
        kinds = {"results": 0, "no-results": 0}
        for name, url, text in list(corpus_articles(None)) + [("none", "", "紫色大象在月球上弹钢琴qzx")]:
            for engine, path, read in searches:
                with self.subTest(article=name, engine=engine):
                    address = base + path + utf8_query(text[:36]) + "&ie=utf8"
                    status, _, data = self.today.get(address[len(base):])
                    self.assertEqual(status, 200)
                    got = self.analyse(data, engine, address)
                    expected = read(data.decode("utf-8"), address)
                    self.assertEqual(got["engine"], engine)
                    self.assertEqual(got["kind"], "results" if expected else "no-results")
                    fields = ("kind", "address", "url", "title", "red", "rest", "similar")
                    self.assertEqual([tuple(r[f] for f in fields) for r in got["results"]],
                                     [tuple(e[f] for f in fields) for e in expected])
                    self.assertEqual(got["similar"], sum(e["similar"] for e in expected))
                    kinds[got["kind"]] += 1
                    for r in got["results"] if engine == "weixin" else ():
                        status, resp, _ = self.today.get(r["address"][len(base):])
                        self.assertEqual(status, 302)
                        if r["similar"]:
                            self.assertEqual(resp.getheader("Location"), url)
        # Every article in its own searches at least, nothing for the made-up text.
        self.assertGreaterEqual(kinds["results"], len(list(corpus_articles(None))))
        self.assertGreater(kinds["no-results"], 20)
        for engine, path, _ in searches:
            antispider = "%s/antispider/?from=%s" % (base, urllib.parse.quote(path + "x", safe=""))
            got = self.analyse(self.today.get(antispider[len(base):])[2], engine, antispider)
            self.assertEqual((got["kind"], got["results"]), ("robot-check", []))

    def test_pieces_of_every_article_in_both_layouts(self):
        pieces = []
        for _, _, text in corpus_articles():
            pieces += [text[:36], text[len(text) // 3:len(text) // 3 + 36], text[-20:] + "完全不同的文字内容"]
        pieces += ["qzx红烧肉是qzx", "紫色大象在月球上弹钢琴qzx"]
        checked = {"results": 0, "no-results": 0}
        for piece in pieces:
            for replica in (self.today, self.classic, self.rendered):
                classic = replica is self.classic
                with self.subTest(piece=piece, classic=classic, rendered=replica is self.rendered):
                    status, _, data = replica.get("/s?wd=" + gbk_query(piece))
                    self.assertEqual(status, 200)
                    page = data.decode("utf-8")
                    got = self.analyse(data)
                    if classic:
                        expected = [(b[0], "", similarity(b[1], b[2]) > 0.6 + 1e-7) for b in BLOCK.findall(page)]
                    else:
                        expected = organic_results(page)
                    self.assertEqual([(r["address"], r["url"], r["similar"]) for r in got["results"]], expected)
                    self.assertEqual(got["similar"], sum(1 for e in expected if e[2]))
                    self.assertEqual(got["kind"], "results" if expected else "no-results")
                    self.assertEqual(got["reading"], "block-pattern" if classic and expected else "dom")
                    if replica is self.rendered:
                        self.assertFalse(any(r["address"].startswith(("https://ad.", "https://card."))
                                             for r in got["results"]))
                    checked[got["kind"]] += 1
        self.assertGreater(checked["results"], 100)
        self.assertGreater(checked["no-results"], 0)

    def test_pages_that_are_not_result_pages(self):
        for path, kind in [("/robot-check", "robot-check"), ("/test/unknown-layout", "unknown"),
                           ("/", "unknown"), ("/test/status/500", "unknown")]:
            with self.subTest(path=path):
                got = self.analyse(self.today.get(path)[2])
                self.assertEqual(got["kind"], kind)
                self.assertEqual(got["results"], [])


class StopTest(unittest.TestCase):
    def test_sigterm_ends_it_with_a_connection_hanging(self):
        replica = Replica()
        conn = replica.connect(tls=False, timeout=10)
        try:
            conn.request("GET", "/test/never-completes")
            resp = conn.getresponse()
            resp.read(100)
            started = time.monotonic()
            self.assertEqual(replica.stop(timeout=5), 0)
            print("stop %.3f s" % (time.monotonic() - started), file=sys.stderr)
        finally:
            conn.close()

    def test_sigint_ends_it(self):
        replica = Replica()
        replica.proc.send_signal(2)
        self.assertEqual(replica.proc.wait(5), 0)
        replica.proc.stdout.close()


class SourcePagesTest(unittest.TestCase):
    """--source-port: the corpus as the pages the results point to."""

    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([sys.executable, str(SCRIPT), "--source-port", "0", "--layout", "classic"],
                                    stdout=subprocess.PIPE, text=True)
        fields = dict(f.split("=", 1) for f in cls.proc.stdout.readline().split())
        cls.port, cls.source_port = int(fields["port"]), int(fields["source_port"])

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.wait(10)
        cls.proc.stdout.close()

    def get(self, path, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.source_port, timeout=10)
        try:
            conn.request("GET", path, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, resp, resp.read()
        finally:
            conn.close()

    def test_results_point_to_the_source_pages(self):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=10, context=context)
        conn.request("GET", "/s?wd=" + gbk_query("最好选用三层分明的五花肉"))
        page = conn.getresponse().read().decode("utf-8")
        conn.request("GET", "/source/10-yangtai-fanqie")
        resp = conn.getresponse()
        resp.read()
        conn.close()
        links = [b[0] for b in BLOCK.findall(page)]
        self.assertIn("http://127.0.0.1:%d/source/01-hongshaorou" % self.source_port, links)
        # The https address of article 10 leads down to http.
        self.assertEqual(resp.status, 302)
        self.assertEqual(resp.getheader("Location"),
                         "http://127.0.0.1:%d/source/10-yangtai-fanqie" % self.source_port)

    def test_every_kind(self):
        status, resp, body = self.get("/source/02-chengdu-3days")
        self.assertEqual(resp.getheader("Content-Type"), "text/html; charset=GBK")
        self.assertNotIn(b"charset", body)
        self.assertIn("成都".encode("gbk"), body)
        status, resp, body = self.get("/source/03-tiaoshi-wuge-fangfa")
        self.assertEqual(resp.getheader("Content-Type"), "text/html")
        self.assertIn(b"charset=gbk", body)
        status, resp, body = self.get("/source/04-jiuzuo-huyao")
        self.assertIn("時間".encode("utf-8"), body)
        status, resp, body = self.get("/source/05-xiaohuxing-shouna")
        self.assertNotIn("<p>".encode(), body.split(b"<script>")[0])
        self.assertEqual(self.get("/source/06-maomi-huanliang")[0], 403)
        self.assertEqual(self.get("/source/06-maomi-huanliang", {"Sec-Fetch-Mode": "navigate"})[0], 200)
        self.assertEqual(self.get("/source/06-maomi-huanliang", {"Cookie": "a=b; source_ok=1"})[0], 200)
        started = time.monotonic()
        self.assertEqual(self.get("/source/07-shouji-dianchi")[0], 200)
        self.assertGreaterEqual(time.monotonic() - started, 2.9)
        self.assertGreaterEqual(len(self.get("/source/08-kaoyan-beidanci")[2]), 10 * 1024 * 1024)
        status, resp, body = self.get("/source/09-mianshi-ziwojieshao")
        self.assertEqual(resp.getheader("Content-Type"), "application/pdf")
        self.assertTrue(body.startswith(b"%PDF-"))
        self.assertEqual(self.get("/source/99-none")[0], 404)
        self.assertEqual(self.get("/s?wd=x")[0], 404)


class SourceSiteHostsTest(unittest.TestCase):
    """--source-site-hosts: each source page keeps a site of its own under .localhost."""

    def test_sites_stay_apart(self):
        proc = subprocess.Popen([sys.executable, str(SCRIPT), "--source-port", "0", "--layout", "classic",
                                 "--source-site-hosts"], stdout=subprocess.PIPE, text=True)
        try:
            fields = dict(f.split("=", 1) for f in proc.stdout.readline().split())
            port, source_port = int(fields["port"]), int(fields["source_port"])
            context = ssl.create_default_context()
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
            conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=10, context=context)
            conn.request("GET", "/s?wd=" + gbk_query("最好选用三层分明的五花肉"))
            links = [b[0] for b in BLOCK.findall(conn.getresponse().read().decode("utf-8"))]
            conn.close()
            self.assertIn("http://meishi.example.localhost:%d/source/01-hongshaorou" % source_port, links)
            self.assertIn("http://www.example.net.localhost:%d/source/23-12873" % source_port, links)
            # Served whatever the host: .localhost names the loopback address.
            conn = http.client.HTTPConnection("127.0.0.1", source_port, timeout=10)
            conn.request("GET", "/source/23-12873", headers={"Host": "www.example.net.localhost"})
            self.assertEqual(conn.getresponse().status, 200)
            conn.close()
        finally:
            proc.terminate()
            proc.wait(10)
            proc.stdout.close()


if __name__ == "__main__":
    unittest.main()
