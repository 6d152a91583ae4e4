#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A throw-away PostgreSQL 15 server for the tests, in a temporary folder.

    pg_test_server.py [--durable]

Runs Debian's initdb and pg_ctl (as the user postgres, or nobody, when started
as root: the server refuses to run as root), listening on a Unix socket in the
folder and on a free port of 127.0.0.1. Prints one line once it accepts
connections:

    port=<N> socket=<folder> user=tallowin password=<P>

The user is a superuser; over the socket it needs no password, over TCP it
needs that one (scram-sha-256). Then reads commands on standard input, one a
line, and answers each with "ok" or "error <why>":

    stop      stops the server (fast shutdown), keeping its data
    start     starts it again on the same port and socket

At the end of standard input (the test ended, or died) the server is stopped
and the folder removed. --durable keeps fsync on (benchmarks); tests run
without it.
"""

import os
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

BIN = "/usr/lib/postgresql/15/bin"
USER = "tallowin"


def server_account():
    """(uid, gid) the server runs as: ours unless we are root."""
    if os.geteuid() != 0:
        return None
    for name in ("postgres", "nobody"):
        try:
            entry = pwd.getpwnam(name)
            return entry.pw_uid, entry.pw_gid
        except KeyError:
            continue
    sys.exit("pg_test_server: running as root and neither postgres nor nobody exists")


def as_server(account, command):
    if account is None:
        return command
    uid, gid = account
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups", "--"] + command


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, durable):
        self.account = server_account()
        # Run as another user, the server needs a folder it can reach: /tmp,
        # not a test's own temporary folder, which only we may enter. Short,
        # too, as the socket's path must be.
        self.folder = tempfile.mkdtemp(prefix="tallowin-pg-", dir="/tmp" if self.account else None)
        self.data = os.path.join(self.folder, "data")
        self.log = os.path.join(self.folder, "server.log")
        self.port = free_port()
        self.password = secrets.token_hex(12)
        self.durable = durable
        if self.account is not None:
            os.chown(self.folder, *self.account)
        env = dict(os.environ, LC_ALL="C.UTF-8")
        pwfile = os.path.join(self.folder, "pw")
        with open(pwfile, "w") as f:
            f.write(self.password + "\n")
        if self.account is not None:
            os.chown(pwfile, *self.account)
        self.run([BIN + "/initdb", "-D", self.data, "-U", USER, "--pwfile=" + pwfile, "-A", "trust",
                  "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"], env)
        os.unlink(pwfile)

    def run(self, command, env=None):
        done = subprocess.run(as_server(self.account, command), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=env or os.environ, cwd=self.folder)
        if done.returncode != 0:
            raise RuntimeError(done.stdout.decode(errors="replace").strip().splitlines()[-1:])

    def start(self):
        options = ["-c listen_addresses=127.0.0.1", "-c port=%d" % self.port,
                   "-c unix_socket_directories=%s" % self.folder, "-c max_connections=60",
                   "-c shared_buffers=16MB"]
        if not self.durable:
            options += ["-c fsync=off", "-c synchronous_commit=off", "-c full_page_writes=off"]
        self.run([BIN + "/pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", "60",
                  "-o", " ".join(options), "start"])

    def stop(self):
        self.run([BIN + "/pg_ctl", "-D", self.data, "-w", "-t", "60", "-m", "fast", "stop"])

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    durable = "--durable" in sys.argv[1:]
    # A signal ends the server as the end of the input does.
    signal.signal(signal.SIGTERM, lambda *_: sys.stdin.close())
    server = Server(durable)
    running = False
    try:
        server.start()
        running = True
        print("port=%d socket=%s user=%s password=%s" % (server.port, server.folder, USER, server.password),
              flush=True)
        for line in sys.stdin:
            command = line.strip()
            try:
                if command == "stop" and running:
                    server.stop()
                    running = False
                elif command == "start" and not running:
                    server.start()
                    running = True
                elif command not in ("stop", "start"):
                    raise RuntimeError("unknown command " + command)
                print("ok", flush=True)
            except RuntimeError as e:
                print("error %s" % e, flush=True)
    except (ValueError, OSError):
        pass  # the input closed under us
    finally:
        if running:
            try:
                server.stop()
            except RuntimeError:
                pass
        server.remove()


if __name__ == "__main__":
    main()
