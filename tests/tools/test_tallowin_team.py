#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tallowin-check over a team's PostgreSQL database, against the search stand-in,
offscreen: members sharing findings, workers on the queue, and what they survive.
One server for the module (tests/testing/pg_test_server.py), a database per test."""

import collections
import json
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
REPLICA = ROOT / "tools" / "search-replica" / "search-replica"
CORPUS = ROOT / "tools" / "search-replica" / "corpus"
PG_SERVER = ROOT / "tests" / "testing" / "pg_test_server.py"
PSQL = "/usr/lib/postgresql/15/bin/psql"
CHECK = os.environ.get("TALLOWIN_CHECK", "tallowin-check")
SEGMENT = 36


def corpus(name):
    """An article of the corpus as the checker cuts it: blanks removed."""
    body = CORPUS.joinpath(name).read_text(encoding="utf-8").partition("\n\n")[2]
    return "".join(body.split())


def segments(text):
    return [text[i:i + SEGMENT] for i in range(0, len(text), SEGMENT)]


class Postgres:
    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, str(PG_SERVER)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        fields = dict(f.split("=", 1) for f in self.proc.stdout.readline().split())
        self.port, self.socket = fields["port"], fields["socket"]
        self.databases = 0

    def url(self, database, password=None):
        if password is not None:
            return "postgresql://tallowin:%s@127.0.0.1:%s/%s" % (password, self.port, database)
        return "postgresql://tallowin@/%s?host=%s&port=%s" % (database, self.socket, self.port)

    def sql(self, database, statement):
        """The rows of a statement, each a list of texts."""
        done = subprocess.run([PSQL, "-qAtX", "-F", "\t", "-d", self.url(database), "-c", statement],
                              capture_output=True, text=True, check=True)
        return [line.split("\t") for line in done.stdout.splitlines()]

    def new_database(self):
        self.databases += 1
        name = "team%d" % self.databases
        self.sql("postgres", "CREATE DATABASE " + name)
        return name

    def command(self, what):
        self.proc.stdin.write(what + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline().strip() == "ok"

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(60)
        self.proc.stdout.close()


SERVER = None


def setUpModule():
    global SERVER
    SERVER = Postgres()


def tearDownModule():
    SERVER.close()


class Replica:
    def __init__(self, log, *options):
        self.log = log
        self.proc = subprocess.Popen([sys.executable, str(REPLICA), "--query-log", str(log), *options],
                                     stdout=subprocess.PIPE, text=True)
        fields = dict(f.split("=", 1) for f in self.proc.stdout.readline().split())
        self.host = "127.0.0.1:" + fields["port"]
        self.spki = fields["spki"]
        self.source_port = fields.get("source_port")

    def queries(self, engine="baidu"):
        """The queries one engine received, robot-checked ones included."""
        if not self.log.exists():
            return []
        lines = [line.split("\t", 3) for line in self.log.read_text(encoding="utf-8").splitlines()]
        return [fields[3] for fields in lines if fields[1] == engine]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()


class TeamTest(unittest.TestCase):
    replica_options = ()

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.work = Path(self.dir.name)
        self.database = SERVER.new_database()
        self.url = SERVER.url(self.database)
        self.replica = Replica(self.work / "queries.log", *self.replica_options)

    def tearDown(self):
        self.replica.stop()
        self.dir.cleanup()

    def write(self, name, text):
        path = self.work / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
        return str(path)

    def environment(self, member):
        """A machine of its own for each member: its home, settings and browser profile."""
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("TALLOWIN_STORE", None)
        env.pop("XDG_RUNTIME_DIR", None)
        home = self.work / member
        env.update(QT_QPA_PLATFORM="offscreen", QTWEBENGINE_DISABLE_SANDBOX="1",
                   XDG_DATA_HOME=str(home / "data"), XDG_CONFIG_HOME=str(home / "config"),
                   XDG_CACHE_HOME=str(home / "cache"),
                   QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox "
                                              "--ignore-certificate-errors-spki-list=" + self.replica.spki)
        return env

    def command(self, *args):
        # Baidu alone unless told otherwise; WeChat's search at the stand-in too.
        return [CHECK, "--store", self.url, "--search-host", self.replica.host,
                "--search-host", "weixin=" + self.replica.host, "--engines", "baidu", *args]

    def run_check(self, member, *args):
        return subprocess.run(self.command(*args), capture_output=True, env=self.environment(member), timeout=300)

    def start(self, member, *args):
        return subprocess.Popen(self.command(*args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=self.environment(member))

    def sql(self, statement):
        return SERVER.sql(self.database, statement)


def read_lines_until(process, pattern, seen):
    """Reads the process's stderr into `seen` until a line matches; the line or None."""
    for line in process.stderr:
        seen.append(line.decode("utf-8", errors="replace"))
        if re.search(pattern, seen[-1]):
            return seen[-1]
    return None


class MembersTest(TeamTest):
    def test_a_colleague_sends_no_query_for_the_same_article_and_only_the_changes_for_an_edit(self):
        text = corpus("01-hongshaorou.txt") + corpus("02-chengdu.txt") + corpus("03-tiaoshi.txt")
        first = self.run_check("anna", self.write("anna/drafts/article.txt", text))
        self.assertEqual(first.returncode, 0, first.stderr.decode(errors="replace")[-2000:])
        searched = len(self.replica.queries())
        self.assertEqual(searched, len(segments(text)))

        # Another machine, another home, another name for the file.
        same = self.run_check("ben", self.write("ben/inbox/copy.txt", text))
        self.assertEqual(same.returncode, 0)
        self.assertEqual(len(self.replica.queries()), searched)
        self.assertEqual(sum(s.get("reused", False) for s in json.loads(same.stdout)["articles"][0]["segments"]),
                         len(segments(text)))

        # Ben rewrites three sentences, each by a different length: only their segments are searched.
        edited = text
        for old, new in (("红烧肉是很多家庭餐桌上的常客", "红烧肉常上桌"), ("成都", "成都这座城市"),
                         ("孩子到了两三岁", "孩子两岁多以后")):
            self.assertIn(old, edited)
            edited = edited.replace(old, new, 1)
        again = self.run_check("ben", self.write("ben/inbox/copy.txt", edited))
        stderr = again.stderr.decode("utf-8", errors="replace")
        self.assertEqual(again.returncode, 0, stderr[-2000:])
        planned = re.search(r"(\d+) of (\d+) segments read before, (\d+) to search", stderr)
        self.assertIsNotNone(planned, stderr)
        to_search = int(planned.group(3))
        self.assertGreater(to_search, 0)
        self.assertLessEqual(to_search, 6)
        self.assertEqual(len(self.replica.queries()), searched + to_search)

        # A colleague's Baidu searches are no WeChat searches: WeChat is asked every segment.
        wechat = self.run_check("cara", self.write("cara/copy.txt", text), "--engines", "weixin")
        self.assertEqual(wechat.returncode, 0, wechat.stderr.decode(errors="replace")[-2000:])
        self.assertEqual(len(self.replica.queries("weixin")), len(segments(text)))
        self.assertEqual(len(self.replica.queries()), searched + to_search)

        # Who ran each check, in the team's history.
        runners = [row[0] for row in self.sql("SELECT user_name FROM checks ORDER BY id")]
        self.assertEqual(len(runners), 4)

    def test_a_server_away_a_refused_password_and_a_newer_schema(self):
        short = self.write("short.txt", corpus("05-shouna.txt")[:72])
        # A refused password: said, exit 2, nothing searched, the password shown nowhere.
        refused = subprocess.run([CHECK, "--store", SERVER.url(self.database, "n0t-it"), short],
                                 capture_output=True, env=self.environment("anna"), timeout=60)
        self.assertEqual(refused.returncode, 2)
        self.assertIn(b"refused the connection", refused.stderr)
        self.assertIn(b"password authentication failed", refused.stderr)
        self.assertNotIn(b"n0t-it", refused.stderr)
        self.assertEqual(refused.stdout, b"")
        # A queue needs a team's database.
        nowhere = subprocess.run([CHECK, "--queue-status"], capture_output=True, env=self.environment("anna"),
                                 timeout=60)
        self.assertEqual(nowhere.returncode, 2)
        self.assertIn(b"a queue lives in a team's database", nowhere.stderr)
        # A newer schema: refused, exit 2, never altered.
        self.assertEqual(self.run_check("anna", "--queue-status").returncode, 0)  # made at this version
        self.sql("UPDATE tallowin_schema SET version = version + 1")
        newer = self.run_check("anna", short)
        self.assertEqual(newer.returncode, 2)
        self.assertIn(b"newer version", newer.stderr)
        self.assertEqual(self.sql("SELECT count(*) FROM checks"), [["0"]])

        # No server: said in one line, and the check goes on in the user's own history.
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        away = subprocess.run([CHECK, "--store", "postgresql://tallowin:n0t-it@127.0.0.1:%d/team" % port,
                               "--search-host", self.replica.host, "--engines", "baidu", short],
                              capture_output=True, env=self.environment("anna"), timeout=300)
        stderr = away.stderr.decode("utf-8", errors="replace")
        self.assertEqual(away.returncode, 0, stderr[-2000:])
        said = [line for line in stderr.splitlines() if "does not answer" in line]
        self.assertEqual(len(said), 1, stderr)
        self.assertIn("kept in the local history", said[0])
        self.assertNotIn("n0t-it", stderr)
        with sqlite3.connect(self.work / "anna" / "data" / "tallowin" / "history.sqlite3") as db:
            self.assertEqual(db.execute("SELECT count(*) FROM checks").fetchone()[0], 1)
        db.close()


class SlowEngineTest(TeamTest):
    # Each query answered after a while, as the real engine is, so that a test can act mid-run.
    replica_options = ("--query-delay-ms", "400")

    def test_a_connection_lost_mid_run_keeps_the_findings_and_writes_them_when_it_returns(self):
        text = corpus("07-dianchi.txt") + corpus("08-kaoyan-danci.txt")
        run = self.start("anna", self.write("a.txt", text))
        seen = []
        try:
            self.assertIsNotNone(read_lines_until(run, r"a\.txt: 3/", seen), "".join(seen))
            self.assertTrue(SERVER.command("stop"))
            self.assertIsNotNone(read_lines_until(run, r"a\.txt: 6/", seen), "".join(seen))
            self.assertTrue(SERVER.command("start"))
            out, err = run.communicate(timeout=180)
        finally:
            if run.poll() is None:
                run.kill()
            SERVER.command("start")
        stderr = "".join(seen) + err.decode("utf-8", errors="replace")
        self.assertEqual(run.returncode, 0, stderr[-3000:])
        self.assertIn("暂存在本机", stderr)
        self.assertEqual(len(self.replica.queries()), len(segments(text)))
        (state, read, count), = self.sql(
            "SELECT state, read, (SELECT count(*) FROM findings f WHERE f.check_id = c.id "
            "AND f.state IN ('similar', 'original')) FROM checks c")
        self.assertEqual((state, int(read), int(count)), ("finished", len(segments(text)), len(segments(text))))

    def test_workers_finish_each_article_once_even_when_one_is_killed(self):
        # Five segments of their own each, and two every article shares.
        shared = corpus("21-yuedu.txt")[:2 * SEGMENT]
        names = ("09-mianshi.txt", "10-fanqie.txt", "11-shouchong.txt", "12-paobu.txt")
        articles = [self.write("batch/%d-%s" % (i, name), corpus(name)[:5 * SEGMENT] + shared)
                    for i, name in enumerate(names)]
        distinct = {s for path in articles for s in segments(Path(path).read_text(encoding="utf-8"))}
        queued = self.run_check("lead", "--queue", *articles)
        self.assertEqual(queued.returncode, 0, queued.stderr)
        self.assertEqual(len(queued.stdout.splitlines()), 4)

        # Two workers of one machine: each a browser profile of its own, one pace between them.
        first = self.start("farm", "--worker", "--lease", "4")
        second = self.start("farm", "--worker", "--lease", "4")
        seen = []
        try:
            self.assertIsNotNone(read_lines_until(first, r": [2-9]/7 ", seen), "".join(seen))
            first.send_signal(signal.SIGKILL)
            first.wait(30)
            out, err = second.communicate(timeout=240)
        finally:
            for worker in (first, second):
                if worker.poll() is None:
                    worker.kill()
                    worker.wait()
                worker.stdout.close()
                worker.stderr.close()
        stderr = err.decode("utf-8", errors="replace")
        self.assertEqual(second.returncode, 0, stderr[-3000:])
        self.assertIn("going on with check", stderr)

        rows = self.sql("SELECT state, check_id, attempts FROM queue ORDER BY id")
        self.assertEqual([r[0] for r in rows], ["done"] * 4)
        self.assertEqual(len({r[1] for r in rows}), 4)
        self.assertEqual(sorted(int(r[2]) for r in rows)[-1], 2)  # the killed one's, continued
        findings = self.sql("SELECT q.id, count(*), count(*) FILTER (WHERE f.state IN ('similar', 'original')) "
                            "FROM queue q JOIN findings f ON f.check_id = q.check_id GROUP BY q.id")
        self.assertEqual(sorted((int(r[1]), int(r[2])) for r in findings), [(7, 7)] * 4)
        # Each distinct segment searched once; the page in flight when the worker died, twice at most.
        asked = collections.Counter(self.replica.queries())
        self.assertEqual(set(asked), distinct)
        self.assertLessEqual(sum(asked.values()), len(distinct) + 1, asked)
        status = self.run_check("lead", "--queue-status")
        self.assertIn(b"done 4", status.stdout)

        reports = self.run_check("lead", "--queue-reports", str(self.work / "reports"), "--html")
        self.assertEqual(reports.returncode, 0, reports.stderr)
        written = sorted(p.name for p in (self.work / "reports").iterdir())
        self.assertEqual(written, sorted(["%d-%s.%s" % (i, Path(n).stem, kind)
                                          for i, n in enumerate(names) for kind in ("json", "html")]))
        report = json.loads((self.work / "reports" / ("0-" + Path(names[0]).stem + ".json")).read_text("utf-8"))
        self.assertEqual(len(report["articles"][0]["segments"]), 7)


class RobotCheckTest(TeamTest):
    replica_options = ("--robot-after", "4")

    def test_a_worker_without_a_display_gives_its_article_back_at_the_robot_check(self):
        text = corpus("13-jizhang.txt")
        self.assertEqual(len(segments(text)), 6)
        self.assertEqual(self.run_check("lead", "--queue", self.write("long.txt", text)).returncode, 0)
        waiting = self.start("pc-1", "--worker", "--cool-down", "600")
        seen = []
        try:
            self.assertIsNotNone(read_lines_until(waiting, r"goes back to the queue", seen), "".join(seen))
            # Another machine, a browser the engine has not seen: it goes on where the first stopped.
            other = self.run_check("pc-2", "--worker")
            waiting.send_signal(signal.SIGTERM)
            waiting.wait(60)
        finally:
            if waiting.poll() is None:
                waiting.kill()
                waiting.wait()
            waiting.stdout.close()
            waiting.stderr.close()
        stderr = other.stderr.decode("utf-8", errors="replace")
        self.assertEqual(other.returncode, 0, stderr[-2000:])
        self.assertEqual(waiting.returncode, 128 + signal.SIGTERM)
        self.assertIn("going on with check", stderr)
        self.assertEqual(len(re.findall(r"long: \d+/6 ", stderr)), 2, stderr)
        self.assertEqual(self.sql("SELECT state FROM queue"), [["done"]])
        # Four read by the first machine, the one its check stopped, and two by the second.
        asked = collections.Counter(self.replica.queries())
        self.assertEqual(sum(asked.values()), 7)
        self.assertEqual(sorted(asked.values()), [1] * 5 + [2])



class SourcesTest(TeamTest):
    replica_options = ("--source-port", "0")

    def test_a_worker_keeps_the_verified_sources_with_its_check_and_their_verdict_in_its_report(self):
        text = corpus("01-hongshaorou.txt")[:3 * SEGMENT]
        self.assertEqual(self.run_check("lead", "--queue", self.write("pork.txt", text)).returncode, 0)
        worked = self.run_check("pc-1", "--worker", "--sources", "--allow-private",
                                "127.0.0.1:" + self.replica.source_port)
        stderr = worked.stderr.decode("utf-8", errors="replace")
        self.assertEqual(worked.returncode, 0, stderr[-2000:])
        self.assertIn("pork: comparing", stderr)
        self.assertEqual(self.sql("SELECT state FROM queue"), [["done"]])

        reports = self.run_check("lead", "--queue-reports", str(self.work / "reports"))
        self.assertEqual(reports.returncode, 0, reports.stderr)
        article = json.loads((self.work / "reports" / "pork.json").read_text("utf-8"))["articles"][0]
        fetched = {s["address"].rsplit("/", 1)[-1]: s for s in article["sources"] if s["state"] == "fetched"}
        self.assertIn("01-hongshaorou", fetched)
        self.assertEqual(fetched["01-hongshaorou"]["matched_chars"], article["sources_total"]["article_chars"])
        self.assertIn("verdict_text", article)


if __name__ == "__main__":
    unittest.main()
