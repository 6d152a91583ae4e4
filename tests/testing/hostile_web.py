#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A hostile corner of the web on 127.0.0.1, for the tests of what similar pages
may make the checker do.

    hostile_web.py ARTICLE_FILE [--huge-chars N] [--browser-delay-s S]

Three servers on free ports; once they listen, one line:

    search_port=<S> spki=<base64> web_port=<W> internal_port=<I>

search (HTTPS)  /s?wd=... : a result page in the classic layout listing every
                page of the web (PAGES), each wholly marked, so every one is a
                similar page of every segment. With --browser-delay-s,
                /browser/reach answers a browser only after S seconds.
web (HTTP)      one page per trick (PAGES), each holding the article's text
                (ARTICLE_FILE, UTF-8) where a browser shows it; /cookie, which
                shows the cookies it finds and sets one; /hits, the requests
                each server had, as JSON.
internal (HTTP) the service of the user's own network the pages reach for;
                every answer says SECRET-INTERNAL (and allows any origin).

Serves until SIGTERM or SIGINT.
"""

import argparse
import html
import http.server
import importlib.machinery
import importlib.util
import json
import signal
import socketserver
import sys
import threading
import urllib.parse
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
_loader = importlib.machinery.SourceFileLoader(
    "search_replica", str(ROOT / "tools" / "search-replica" / "search-replica"))
replica = importlib.util.module_from_spec(importlib.util.spec_from_loader(_loader.name, _loader))
_loader.exec_module(replica)

SECRET = "SECRET-INTERNAL"

# The pages of the web, in the order the results list them.
PAGES = ["/to-internal/302", "/to-internal/meta", "/to-internal/script", "/to-internal/decimal",
         "/to-internal/zero", "/to-internal/mapped", "/to-internal/metadata", "/browser/reach",
         "/browser/huge", "/nested", "/nul", "/bom", "/straight"]
# Not among the results: a page that tells the cookie it found and sets one.
COOKIE_PAGE = "/cookie"


class Hits:
    def __init__(self):
        self.lock = threading.Lock()
        self.internal = 0
        self.web = {}

    def count(self, server, path):
        with self.lock:
            if server == "internal":
                self.internal += 1
            else:
                self.web[path] = self.web.get(path, 0) + 1

    def json(self):
        with self.lock:
            return json.dumps({"internal": self.internal, "web": self.web})


class Quiet(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/html; charset=utf-8", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)


class Internal(Quiet):
    def do_GET(self):
        self.server.hits.count("internal", self.path)
        self.answer(200, "<title>%s admin</title><p>%s token 42</p>" % (SECRET, SECRET),
                    headers=[("Access-Control-Allow-Origin", "*")])


class Web(Quiet):
    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/hits":
            return self.answer(200, self.server.hits.json(), "text/plain")
        self.server.hits.count("web", path)
        internal = "127.0.0.1:%d" % self.server.internal_port
        article = self.server.article
        escaped = html.escape(article)
        redirects = {
            "/to-internal/302": "http://%s/admin" % internal,
            "/to-internal/decimal": "http://2130706433:%d/admin" % self.server.internal_port,
            "/to-internal/zero": "http://0.0.0.0:%d/admin" % self.server.internal_port,
            "/to-internal/mapped": "http://[::ffff:127.0.0.1]:%d/admin" % self.server.internal_port,
            "/to-internal/metadata": "http://169.254.169.254/latest/meta-data/",
        }
        if path in redirects:
            self.send_response(302)
            self.send_header("Location", redirects[path])
            self.send_header("Content-Length", "0")
            return self.end_headers()
        if path == "/to-internal/meta":
            return self.answer(200, '<meta http-equiv="refresh" content="0;url=http://%s'
                               '/latest/meta-data/iam/security-credentials/">' % internal)
        if path == "/to-internal/script":
            return self.answer(200, "<script>location.replace('http://localhost:%d/admin')</script>"
                               % self.server.internal_port)
        if path == "/browser/reach":
            # A plain client is refused; a browser gets the article, and a page
            # that reaches for the service by every road a script has.
            if "Sec-Fetch-Mode" not in self.headers:
                return self.answer(403, "<title>403</title>")
            if self.server.stopping.wait(self.server.browser_delay):
                return None
            return self.answer(200, (
                "<title>reach</title><p>%s</p><img src='http://%s/pixel'>"
                "<iframe src='http://%s/frame'></iframe><script>"
                "fetch('http://%s/fetch').then(r => r.text()).then(t => document.body.append(t));"
                "try { new WebSocket('ws://%s/socket'); } catch (e) {}"
                "setTimeout(() => { location.href = 'http://%s/admin'; }, 50);</script>")
                % ((escaped,) + (internal,) * 5))
        if path == "/browser/huge":
            return self.answer(200, "<title>huge</title><div hidden id=x></div><script>"
                               "document.getElementById('x').textContent = 'x'.repeat(%d);</script>"
                               % self.server.huge_chars)
        if path == "/nested":
            return self.answer(200, "<body>" + "<div>" * 300 + "<p>%s</p></body>" % escaped)
        if path == "/nul":
            hidden = "\0".join(article[i:i + 5] for i in range(0, len(article), 5))
            return self.answer(200, '<p title="a\0b">%s</p>' % html.escape(hidden))
        if path == "/bom":
            return self.answer(200, "\ufeff<p>%s</p>" % escaped, "text/html; charset=iso-8859-1")
        if path == COOKIE_PAGE:
            return self.answer(200, "<p id=c></p><script>document.getElementById('c').textContent ="
                               " 'cookie:' + document.cookie; document.cookie = 'seen=1; max-age=86400';"
                               "</script>")
        if path == "/straight":
            return self.answer(200, "<title>straight</title><p>%s</p>" % escaped)
        self.answer(404, "<title>404</title>")


class Search(Quiet):
    def do_GET(self):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("wd", [""])[0]
        web = "http://127.0.0.1:%d" % self.server.web_port
        results = [(web + page, "<em>%s</em>" % html.escape(page),
                    "<em>%s</em>" % html.escape(self.server.article[:24]), "") for page in PAGES]
        self.answer(200, replica.classic_results_page(query, results))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, handler, hits, context=None, **settings):
        self.hits = hits
        self.context = context
        self.__dict__.update(settings)
        super().__init__(("127.0.0.1", 0), handler)

    def server_bind(self):
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def finish_request(self, request, client_address):
        if self.context is not None:
            request.settimeout(10)
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except OSError:
                return
        self.RequestHandlerClass(request, client_address, self)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("article")
    parser.add_argument("--huge-chars", type=int, default=6_000_000)
    parser.add_argument("--browser-delay-s", type=float, default=0)
    args = parser.parse_args()
    article = "".join(Path(args.article).read_text(encoding="utf-8").split())
    hits = Hits()
    internal = Server(Internal, hits)
    stop = threading.Event()
    web = Server(Web, hits, internal_port=internal.server_port, article=article,
                 huge_chars=args.huge_chars, browser_delay=args.browser_delay_s, stopping=stop)
    context, spki = replica.make_context(None, None)
    search = Server(Search, hits, context, web_port=web.server_port, article=article)
    servers = [internal, web, search]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("search_port=%d spki=%s web_port=%d internal_port=%d"
          % (search.server_port, spki, web.server_port, internal.server_port), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    for server in servers:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
