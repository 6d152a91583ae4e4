#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Serves a folder over HTTP on 127.0.0.1 and a free port; prints the port.

/cut/PATH announces the whole length of the file at PATH, sends half of it and
closes the connection, as a download that breaks off part way.
/slow/PATH trickles two bytes a second (for two minutes at most), and
/endless/PATH sends as fast as it can (1 GB at most), whatever PATH is.
"""
import functools
import http.server
import os
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith(("/slow/", "/endless/")):
            return self.stream(self.path.startswith("/slow/"))
        if not self.path.startswith("/cut/"):
            return super().do_GET()
        with open(os.path.join(self.directory, self.path[len("/cut/"):]), "rb") as f:
            content = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        self.wfile.write(content[: len(content) // 2])
        self.wfile.flush()
        self.close_connection = True

    def stream(self, slow):
        self.send_response(200)
        self.end_headers()
        piece, pieces = (b"A", 240) if slow else (b"0" * 65536, 16384)
        try:
            for _ in range(pieces):
                self.wfile.write(piece)
                self.wfile.flush()
                if slow:
                    time.sleep(0.5)
        except OSError:
            pass  # the client gave up
        self.close_connection = True

    def log_message(self, *args):
        pass


handler = functools.partial(Handler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
