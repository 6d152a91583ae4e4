#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs tallowin-check against the search stand-in, offscreen, as a user would."""

import fcntl
import json
import os
import re
import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
REPLICA = ROOT / "tools" / "search-replica" / "search-replica"
CORPUS = ROOT / "tools" / "search-replica" / "corpus"
CHECK = os.environ.get("TALLOWIN_CHECK", "tallowin-check")
HOSTILE_WEB = ROOT / "tests" / "testing" / "hostile_web.py"

ORIGINAL = ("这是一段我自己写的完全原创的文字，讲述了一个关于山间小屋和一只橘猫的故事，"
            "它每天清晨都会跑到溪边看鱼，然后在石头上晒太阳直到中午才回家吃饭。")


# The words of page 30 of the stand-in in their own order: the engine marks
# that page for it, though the page holds no run of 13 of its characters.
SCATTERED = "深夜的灯塔守望者独自擦亮巨大的镜片等待远方归航的渔船平安靠岸回到温暖港湾"


def counts(c):
    """Whether a character counts, as the sources' comparison counts them."""
    return c.isascii() and c.isalnum() or "\u3400" <= c <= "\u9fff"


def corpus_body(name):
    return CORPUS.joinpath(name).read_text(encoding="utf-8").partition("\n\n")[2]


class Replica:
    def __init__(self, *options, log=None):
        self.log = log
        if log is not None:
            options += ("--query-log", str(log))
        self.proc = subprocess.Popen([sys.executable, str(REPLICA), *options], stdout=subprocess.PIPE,
                                     text=True)
        fields = dict(f.split("=", 1) for f in self.proc.stdout.readline().split())
        self.host = "127.0.0.1:" + fields["port"]
        self.spki = fields["spki"]
        self.source_port = fields.get("source_port")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()

    def queries(self, engine, outcome="answered"):
        """The queries its log holds of one engine, in order."""
        lines = self.log.read_text(encoding="utf-8").splitlines() if self.log.exists() else []
        return [f[3] for f in (line.split("\t", 3) for line in lines) if f[1] == engine and f[2] == outcome]


class HostileWeb(Replica):
    """tests/testing/hostile_web.py: a search host whose results are pages that
    reach for a service of the user's network or hide a copy of the article."""

    def __init__(self, article, *options):
        self.proc = subprocess.Popen([sys.executable, str(HOSTILE_WEB), str(article), *options],
                                     stdout=subprocess.PIPE, text=True)
        fields = dict(f.split("=", 1) for f in self.proc.stdout.readline().split())
        self.host = "127.0.0.1:" + fields["search_port"]
        self.spki = fields["spki"]
        self.web = "127.0.0.1:" + fields["web_port"]

    def hits(self):
        with urllib.request.urlopen("http://%s/hits" % self.web, timeout=10) as answer:
            return json.loads(answer.read())


class TallowinCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.work = Path(self.dir.name)
        # Ten segments of a corpus article, and a short original one.
        text = "".join("".join(corpus_body(name).split())
                       for name in ("01-hongshaorou.txt", "02-chengdu.txt", "03-tiaoshi.txt"))
        self.copied = self.work / "copied.txt"
        self.copied.write_text(text[:360], encoding="utf-8")
        self.original = self.work / "original.gbk.txt"
        self.original.write_bytes(ORIGINAL.encode("gbk"))

    def tearDown(self):
        self.dir.cleanup()

    def environment(self, replica, args, lang="C.UTF-8"):
        env = dict(os.environ)
        # The language its messages are in: English unless told.
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            env.pop(name, None)
        env["LANG"] = lang
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "offscreen"
        env["XDG_DATA_HOME"] = str(self.work / "data")
        env["XDG_CONFIG_HOME"] = str(self.work / "config")
        env["XDG_CACHE_HOME"] = str(self.work / "cache")
        env.pop("XDG_RUNTIME_DIR", None)  # as under sudo or in a container: Qt warns of it
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        flags = "--disable-gpu --no-sandbox"
        if replica:
            # One stand-in serves every engine: a bare host is Baidu's.
            flags += " --ignore-certificate-errors-spki-list=" + replica.spki
            args = ("--search-host", replica.host, "--search-host", "sogou=" + replica.host,
                    "--search-host", "weixin=" + replica.host) + args
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = flags
        return env, args

    def run_check(self, replica, *args, stdout=subprocess.PIPE, lang="C.UTF-8"):
        env, args = self.environment(replica, args, lang)
        return subprocess.run([CHECK, *args], stdout=stdout, stderr=subprocess.PIPE, env=env,
                              timeout=300)

    def start_check(self, replica, *args):
        """Starts a run and returns it once it has searched its first segment."""
        # Without the history: segments read by an earlier run of the test would be
        # reused silently, and the run could end before the test acts on it.
        env, args = self.environment(replica, ("--no-history",) + args)
        run = subprocess.Popen([CHECK, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env)
        seen = b""
        while b"/10 " not in seen:
            line = run.stderr.readline()
            if not line:
                break
            seen += line
        return run, seen

    def test_a_killed_run_keeps_what_it_read_and_the_next_run_searches_the_rest(self):
        replica = Replica()
        try:
            env, args = self.environment(replica, ("--engines", "baidu", str(self.copied)))
            proc = subprocess.Popen([CHECK, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    env=env)
            seen = 0
            # A segment's line comes before it is saved: after the fifth line
            # the first four are committed.
            for line in proc.stderr:
                if re.match(rb"\S*copied\.txt: \d+/\d+ ", line):
                    seen += 1
                    if seen == 5:
                        break
            proc.send_signal(signal.SIGKILL)
            proc.wait(30)
            proc.stderr.close()
            self.assertEqual(seen, 5)
            self.assertEqual(proc.returncode, -signal.SIGKILL)

            with sqlite3.connect(self.work / "data" / "tallowin" / "history.sqlite3") as db:
                (state,), = db.execute("SELECT state FROM checks").fetchall()
                read = db.execute("SELECT count(*) FROM findings "
                                  "WHERE state IN ('similar', 'original')").fetchone()[0]
            db.close()
            self.assertEqual(state, "running")
            self.assertGreaterEqual(read, 4)

            # The next check of the file searches only what the killed one did not read.
            again = self.run_check(replica, "--engines", "baidu", str(self.copied))
        finally:
            replica.stop()
        stderr = again.stderr.decode(errors="replace")
        self.assertEqual(again.returncode, 0, stderr[-2000:])
        segments = json.loads(again.stdout)["articles"][0]["segments"]
        self.assertEqual(len(re.findall(r"copied\.txt: \d+/\d+ ", stderr)), len(segments) - read)
        self.assertEqual(sum(1 for s in segments if s.get("reused")), read)

    def test_every_segment_read_gives_exit_0_and_the_report(self):
        replica = Replica()
        try:
            html = self.work / "report.html"
            done = self.run_check(replica, "--html", str(html), "--csv", str(self.work / "r.csv"),
                                  str(self.copied), str(self.original))
        finally:
            replica.stop()
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace")[-2000:])
        report = json.loads(done.stdout)
        copied, original = report["articles"]
        self.assertEqual(len(copied["segments"]), 10)
        self.assertEqual(copied["failed"], 0)
        states = [s["state"] for s in copied["segments"]]
        self.assertEqual(set(states), {"similar", "original"})
        self.assertGreaterEqual(states.count("similar"), 8)
        self.assertEqual(copied["originality"], states.count("original") * 10)
        # Each page once, as the window counts; the per-segment sum beside it.
        self.assertGreaterEqual(copied["similar_count_per_segment_sum"], 10)
        self.assertEqual(copied["similar_count"], copied["similar_pages_distinct"])
        self.assertGreaterEqual(copied["similar_count"], 1)
        self.assertLessEqual(copied["similar_count"], copied["similar_count_per_segment_sum"])
        page = copied["segments"][0]["similar_pages"][0]
        self.assertEqual(set(page), {"address", "url", "title", "similar", "site", "excluded", "engine"})
        self.assertEqual(original["originality"], 100)  # GBK read back without --encoding
        self.assertTrue(all(s["state"] == "original" for s in original["segments"]))
        # One progress line per segment on stderr; one report file per article.
        stderr = done.stderr.decode("utf-8", errors="replace")
        self.assertIn("copied.txt: 10/10 baidu similar", stderr)
        # Only the progress and the summary lines: the engine's start-up talk stays off.
        for line in stderr.splitlines():
            self.assertRegex(line, r"^(%s|%s): " % (self.copied, self.original))
        self.assertTrue((self.work / "report-1.html").is_file())
        self.assertTrue((self.work / "r-2.csv").read_bytes().startswith(b"\xef\xbb\xbf"))

    def test_rendered_pages_read_and_line_breaks_cut_as_the_window_cuts_them(self):
        # The copied text with the line breaks of three systems: cut as if there were none.
        text = self.copied.read_text(encoding="utf-8")
        lines = self.work / "lines.txt"
        lines.write_bytes("\n".join([text[:50], text[50:120] + "\r", text[120:200] + "\r" + text[200:]])
                          .encode("utf-8"))
        replica = Replica("--layout", "rendered")
        try:
            done = self.run_check(replica, str(lines), str(self.original))
        finally:
            replica.stop()
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace")[-2000:])
        copied, original = json.loads(done.stdout)["articles"]
        self.assertEqual([s["text"] for s in copied["segments"]],
                         [text[i:i + 36] for i in range(0, len(text), 36)])
        states = [s["state"] for s in copied["segments"]]
        self.assertEqual(copied["failed"], 0)
        self.assertGreaterEqual(states.count("similar"), 8)
        # The advertisement and the card among the results, wholly marked, never count.
        addresses = [p["address"] for s in copied["segments"] for p in s["similar_pages"]]
        self.assertTrue(addresses)
        self.assertFalse([a for a in addresses if a.startswith(("https://ad.", "https://card."))])
        # No result at all: the 2026 notice, an original segment, not a failure.
        self.assertEqual(original["failed"], 0)
        self.assertEqual(original["originality"], 100)

    def test_pages_are_kept_and_read_again_as_the_run_read_them(self):
        unknown = self.work / "unknown.txt"
        unknown.write_text(ORIGINAL[:20] + "@layout@", encoding="utf-8")
        replica = Replica("--layout", "rendered")
        try:
            failed = self.run_check(replica, "--engines", "baidu", str(unknown))
            every = self.run_check(replica, "--engines", "baidu", "--keep-pages", str(self.work / "every"),
                                   str(self.copied))
        finally:
            replica.stop()
        # A page of a layout no reading knows: failed, and kept where the window keeps it.
        self.assertEqual(failed.returncode, 3)
        segment = json.loads(failed.stdout)["articles"][0]["segments"][0]
        self.assertEqual(segment["reason"], "unknown-page")
        kept = list((self.work / "cache" / "tallowin" / "pages").glob("*-001.gbk.html"))
        self.assertEqual(len(kept), 1)
        self.assertIn("page kept in " + str(kept[0]), failed.stderr.decode("utf-8", errors="replace"))
        # --keep-pages: every page read, one file per segment.
        self.assertEqual(every.returncode, 0)
        segments = json.loads(every.stdout)["articles"][0]["segments"]
        pages = sorted((self.work / "every").glob("*.gbk.html"))
        self.assertEqual(len(pages), len(segments))
        analyse = os.environ.get("TALLOWIN_ANALYSE")
        if analyse:
            for path, found in ((kept[0], None), (pages[0], segments[0])):
                read = json.loads(subprocess.run([analyse, "--json", str(path)], capture_output=True,
                                                 check=True).stdout)
                if found is None:
                    self.assertEqual(read["kind"], "unknown")
                else:
                    self.assertEqual(read["kind"], "results")
                    self.assertEqual([r["address"] for r in read["results"] if r["similar"]],
                                     [p["address"] for p in found["similar_pages"]])
        # A folder that cannot be made: told before any search, not a run that kept nothing.
        blocked = self.run_check(None, "--keep-pages", str(self.copied / "pages"), str(self.copied))
        self.assertEqual(blocked.returncode, 2)
        self.assertIn(b"cannot keep pages in", blocked.stderr)
        self.assertEqual(blocked.stdout, b"")

    def test_robot_check_without_display_fails_the_rest_and_goes_on(self):
        replica = Replica("--robot-after", "3")
        try:
            done = self.run_check(replica, "--engines", "baidu", str(self.copied), str(self.original))
        finally:
            replica.stop()
        self.assertEqual(done.returncode, 3)
        copied, original = json.loads(done.stdout)["articles"]
        states = [s["state"] for s in copied["segments"]]
        self.assertEqual(states, ["similar"] * 3 + ["failed"] * 7)
        self.assertTrue(all(s["reason"] == "robot-check" for s in copied["segments"][3:]))
        self.assertEqual(copied["failed"], 7)
        self.assertEqual(original["failed"], len(original["segments"]))  # still blocked
        self.assertIn("robot check", done.stderr.decode(errors="replace"))

    def wechat_article(self):
        """Twelve segments: six copied from articles Baidu indexes (01, 02), two of
        our own, and four from articles only the WeChat search holds (25-27)."""
        def pieces(name, count):
            body = "".join(corpus_body(name).split())
            return [body[36 * i:36 * (i + 1)] for i in range(count)]
        baidu = pieces("01-hongshaorou.txt", 3) + pieces("02-chengdu.txt", 3)
        own = [ORIGINAL[:36], ORIGINAL[34:70]]
        wechat = (pieces("25-laofang-fanxin.txt", 2) + pieces("26-xinshou-lucying.txt", 1)
                  + pieces("27-wuxiu-xiaojiqiao.txt", 1))
        order = [baidu[0], wechat[0], baidu[1], own[0], wechat[1], baidu[2],
                 baidu[3], wechat[2], own[1], baidu[4], wechat[3], baidu[5]]
        article = self.work / "wechat.txt"
        article.write_text("".join(order), encoding="utf-8")
        return article, [order.index(w) + 1 for w in wechat]

    def test_a_copy_only_the_wechat_search_holds_is_found_by_the_second_look(self):
        article, copies = self.wechat_article()
        replica = Replica(log=self.work / "queries.log")
        try:
            alone = self.run_check(replica, "--no-history", "--engines", "baidu", str(article))
            baidu_alone = len(replica.queries("baidu"))
            both = self.run_check(replica, "--no-history", str(article))  # the window's default
        finally:
            replica.stop()
        self.assertEqual(alone.returncode, 0, alone.stderr.decode(errors="replace")[-2000:])
        segments = json.loads(alone.stdout)["articles"][0]["segments"]
        self.assertEqual(len(segments), 12)
        self.assertEqual([segments[n - 1]["state"] for n in copies], ["original"] * 4)
        self.assertEqual(baidu_alone, 12)

        self.assertEqual(both.returncode, 0, both.stderr.decode(errors="replace")[-2000:])
        report = json.loads(both.stdout)["articles"][0]
        segments = report["segments"]
        for n in copies:
            found = segments[n - 1]
            self.assertEqual(found["state"], "similar", found)
            self.assertEqual({p["engine"] for p in found["similar_pages"]}, {"weixin"})
            self.assertEqual([(s["engine"], s["state"]) for s in found["searches"]],
                             [("baidu", "original"), ("weixin", "similar")])
        # The second look went exactly where Baidu found no similar page.
        blind = [s["number"] for s in segments if s["searches"][0]["state"] == "original"]
        self.assertEqual(len(blind), 6)  # the four copies and our own two
        self.assertEqual(len(replica.queries("baidu")), 24)
        self.assertEqual(len(replica.queries("weixin")), len(blind))
        self.assertEqual(sorted(replica.queries("weixin")), sorted(segments[n - 1]["text"] for n in blind))
        self.assertEqual(report["originality"], 17)  # 2 of 12 segments without a similar page
        stderr = both.stderr.decode("utf-8", errors="replace")
        self.assertIn("wechat.txt: %d/12 weixin similar (1)" % copies[0], stderr)

    def test_a_robot_check_of_one_engine_leaves_the_other_searching(self):
        article, copies = self.wechat_article()
        for engine in ("weixin", "baidu"):
            with self.subTest(engine):
                replica = Replica("--robot-after", engine + "=5", log=self.work / (engine + ".log"))
                try:
                    done = self.run_check(replica, "--no-history", str(article))
                finally:
                    replica.stop()
                stderr = done.stderr.decode("utf-8", errors="replace")
                # Every segment read, by one engine or the other.
                self.assertEqual(done.returncode, 0, stderr[-2000:])
                segments = json.loads(done.stdout)["articles"][0]["segments"]
                self.assertTrue(all(s["state"] in ("similar", "original") for s in segments), segments)
                blocked = [s for s in segments
                           if any(x["engine"] == engine and x.get("reason") == "robot-check" for x in s["searches"])]
                self.assertTrue(blocked)
                self.assertEqual(len(replica.queries(engine)), 5)
                self.assertEqual(len(replica.queries(engine, "robot-check")), 1)
                self.assertIn("%s asks for its robot check" % engine, stderr)
                other = "baidu" if engine == "weixin" else "weixin"
                if other == "baidu":
                    self.assertEqual(len(replica.queries("baidu")), 12)  # Baidu went on to the end
                else:
                    # The WeChat search read what Baidu could not, and its own copies.
                    self.assertEqual(len(replica.queries("weixin")), len(blocked) + sum(
                        1 for s in segments[:5] if s["searches"][0]["state"] == "original"))

    def test_a_recheck_searches_only_what_changed(self):
        # About 3,000 characters of the corpus: 84 segments.
        text = "".join("".join(corpus_body(p.name).split()) for p in sorted(CORPUS.glob("*.txt")))[:3000]
        article = self.work / "long.txt"
        article.write_text(text, encoding="utf-8")
        replica = Replica()
        try:
            first = self.run_check(replica, "--engines", "baidu", str(article))
        finally:
            replica.stop()
        self.assertEqual(first.returncode, 0, first.stderr.decode(errors="replace")[-2000:])
        progress = re.compile(r"long\.txt: \d+/\d+ ")
        self.assertEqual(len(progress.findall(first.stderr.decode(errors="replace"))), 84)
        self.assertTrue((self.work / "data" / "tallowin" / "history.sqlite3").is_file())

        sentences = text.split("。")
        sentences[3] = "这一句已经被作者彻底改写过了，意思差不多但说法不同"
        sentences[35] = "第二处改动把原来的句子换成了一个稍长一些的新句子，用来检验"
        sentences[70] = "最后一处"
        article.write_text("。".join(sentences), encoding="utf-8")
        # The stand-in sends its robot check at the 13th query, which fails the
        # run here: a clean exit proves at most 12 queries reached it.
        replica = Replica("--robot-after", "12")
        try:
            second = self.run_check(replica, "--engines", "baidu", str(article))
        finally:
            replica.stop()
        stderr = second.stderr.decode(errors="replace")
        self.assertEqual(second.returncode, 0, stderr[-2000:])
        searched = len(progress.findall(stderr))
        self.assertLessEqual(searched, 12)
        self.assertGreaterEqual(searched, 3)
        segments = json.loads(second.stdout)["articles"][0]["segments"]
        reused = [s for s in segments if s.get("reused")]
        self.assertEqual(len(reused) + searched, len(segments))
        self.assertTrue(all(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", s["searched_at"])
                            for s in reused))
        self.assertTrue(any(s["state"] == "similar" for s in reused))

        # --fresh searches all again; --no-history neither reads nor writes.
        short = self.work / "short.txt"
        short.write_text(text[:72], encoding="utf-8")
        replica = Replica()
        try:
            runs = [self.run_check(replica, "--engines", "baidu", *args, str(short))
                    for args in ((), ("--fresh",), (), ("--no-history",), ("--max-age", "0"))]
        finally:
            replica.stop()
        counts = [len(re.findall(r"short\.txt: \d+/\d+ ", r.stderr.decode(errors="replace")))
                  for r in runs]
        self.assertEqual(counts, [0, 2, 0, 2, 2])  # its text was read in the long run
        self.assertEqual(self.run_check(None, "--max-age", "x", str(short)).returncode, 2)

    def test_exclusions_and_bad_input(self):
        replica = Replica()
        try:
            done = self.run_check(replica, "--exclude", "meishi.example", "--exclude",
                                  "www.example.net", "--verbose", str(self.copied))
        finally:
            replica.stop()
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"XDG_RUNTIME_DIR", done.stderr)  # --verbose lets Qt's messages through
        report = json.loads(done.stdout)["articles"][0]
        excluded = [p for s in report["segments"] for p in s["similar_pages"] if p["excluded"]]
        self.assertTrue(excluded)

        binary = self.work / "picture.txt"
        binary.write_bytes(b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + ORIGINAL.encode("utf-8"))
        # A command line that cannot be run is followed by how one is written;
        # a file that cannot be read or written is told in its one line.
        for args, usage in (([], True), (["--encoding", "latin1", str(self.copied)], True),
                            (["--bogus", str(self.copied)], True),
                            (["--sources", "--allow-private", "127.0.0.1", str(self.copied)], True),
                            (["--sources", "--allow-private", "http://127.0.0.1:80/", str(self.copied)], True),
                            (["--engines", "baidu,google", str(self.copied)], True),
                            (["--engines", "", str(self.copied)], True),
                            (["--search-host", "bing=127.0.0.1:1", str(self.copied)], True),
                            ([str(binary)], False), ([str(self.work / "missing.txt")], False),
                            ([str(self.work)], False),
                            (["--json", str(self.work / "no-such-dir" / "x.json"), str(self.copied)], False)):
            done = self.run_check(None, *args)
            self.assertEqual(done.returncode, 2, args)
            self.assertEqual(done.stdout, b"", args)
            self.assertEqual(b"usage:" in done.stderr, usage, done.stderr)
            if not usage:
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
            if "--allow-private" in args:
                self.assertIn(b'--allow-private needs HOST:PORT, not "%s"' % args[2].encode(), done.stderr)

    def test_reports_are_written_whole_or_not_at_all(self):
        replica = Replica()
        try:
            # Standard output on a full disk: a failure, not a report.
            with open("/dev/full", "wb") as full:
                done = self.run_check(replica, str(self.copied), stdout=full)
            self.assertEqual(done.returncode, 2)
            self.assertIn(b"cannot write the report to standard output", done.stderr)

            # The HTML report's folder goes away during the run: the JSON promised on
            # stdout is not written either, and a JSON file is a whole report, never a cut one.
            folder = self.work / "reports"
            folder.mkdir()
            old = self.work / "old.json"
            old.write_text("the old report")
            run, _ = self.start_check(replica, "--html", str(folder / "r.html"), str(self.copied))
            folder.rmdir()
            out, err = run.communicate(timeout=300)
            self.assertEqual(run.returncode, 2, err[-2000:])
            self.assertEqual(out, b"")
            self.assertIn(b"cannot write", err)
            folder.mkdir()
            run, _ = self.start_check(replica, "--json", str(old), "--html", str(folder / "r.html"),
                                      str(self.copied))
            folder.rmdir()
            out, err = run.communicate(timeout=300)
            self.assertEqual(run.returncode, 2)
            if old.read_text() != "the old report":
                self.assertEqual(len(json.loads(old.read_text())["articles"]), 1)
        finally:
            replica.stop()
        self.assertEqual(sorted(p.name for p in self.work.iterdir()),
                         ["copied.txt", "data", "old.json", "original.gbk.txt"])

    def test_reports_never_overwrite_an_article_or_each_other(self):
        article = self.copied.read_bytes()
        link = self.work / "link.txt"
        link.symlink_to(self.copied)
        x = str(self.work / "x")
        for args in (["--json", x, "--html", x, "--csv", x, str(self.copied)],
                     ["--json", str(self.copied), str(self.copied)],
                     ["--csv", str(self.work / "sub" / ".." / "copied.txt"), str(self.copied)],
                     ["--html", str(link), str(self.copied)],
                     # numbered per article: r-1.csv and r-2.csv twice
                     ["--html", str(self.work / "r.csv"), "--csv", str(self.work / "r.csv"),
                      str(self.copied), str(self.original)],
                     ["--json", str(self.original), str(self.copied), str(self.original)],
                     # standard output takes one report
                     ["--html", "-", "--csv", "-", str(self.copied)],
                     ["--html", "-", str(self.copied), str(self.original)],
                     ["--csv", "-", "--sources", str(self.copied)]):
            (self.work / "sub").mkdir(exist_ok=True)
            done = self.run_check(None, *args)
            self.assertEqual(done.returncode, 2, args)
            self.assertEqual(done.stdout, b"", args)
            self.assertRegex(done.stderr, rb"overwrite the article|two reports", args)
        self.assertEqual(self.copied.read_bytes(), article)
        self.assertFalse((self.work / "x").exists())

    def test_reports_go_into_pipes_and_standard_output_never_over_them(self):
        fifo = self.work / "report.fifo"
        os.mkfifo(fifo)
        keep = self.work / "keep.fifo"  # the pipe, should a file be renamed over its name
        os.link(fifo, keep)
        received = []
        reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
        reader.start()
        replica = Replica()
        try:
            done = self.run_check(replica, "--json", str(fifo), "--html", "-", str(self.original))
        finally:
            replica.stop()
            if reader.is_alive():  # nothing came through the pipe: let its reader go
                os.close(os.open(keep, os.O_WRONLY | os.O_NONBLOCK))
            reader.join(10)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        self.assertTrue(stat.S_ISFIFO(fifo.lstat().st_mode))
        self.assertEqual(json.loads(received[0])["articles"][0]["originality"], 100)
        self.assertTrue(done.stdout.decode("utf-8").endswith("</html>\n"))

        listening = socket.socket(socket.AF_UNIX)
        listening.bind(str(self.work / "report.socket"))
        try:
            refused = self.run_check(None, "--json", str(self.work / "report.socket"), str(self.copied))
        finally:
            listening.close()
        self.assertEqual(refused.returncode, 2)
        self.assertIn(b"not a regular file, a pipe or a character device", refused.stderr)
        self.assertTrue(stat.S_ISSOCK((self.work / "report.socket").lstat().st_mode))

    def test_only_regular_files_of_at_most_16_mb_are_read(self):
        large = self.work / "large.txt"
        with open(large, "wb") as f:
            f.truncate(16 * 1024 * 1024 + 1)
        fifo = self.work / "fifo.txt"
        os.mkfifo(fifo)
        for path, reason in (("/dev/zero", b"not a regular file"),
                             ("/dev/urandom", b"not a regular file"),
                             (str(fifo), b"not a regular file"),
                             (str(large), b"larger than 16 MB")):
            done = self.run_check(None, path)
            self.assertEqual(done.returncode, 2, path)
            self.assertEqual(done.stdout, b"", path)
            self.assertIn(reason, done.stderr, path)

    def test_an_article_of_blanks_is_not_reported_as_checked(self):
        blanks = self.work / "blanks.txt"
        blanks.write_text(" \n\t\r\n\u3000 \n", encoding="utf-8")
        done = self.run_check(None, str(self.copied), str(blanks))
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, b"")
        self.assertIn(b"nothing to check", done.stderr)

    def test_an_interrupted_run_reports_what_was_read(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            html = self.work / f"report-{signal_number}.html"
            replica = Replica()
            try:
                run, _ = self.start_check(replica, "--html", str(html), str(self.copied),
                                          str(self.original))
                run.send_signal(signal_number)
                out, err = run.communicate(timeout=120)
            finally:
                replica.stop()
            self.assertEqual(run.returncode, 128 + signal_number, err[-2000:])
            copied, original = json.loads(out)["articles"]
            states = [s["state"] for s in copied["segments"]]
            self.assertEqual(len(states), 10)
            self.assertIn(states[0], ("similar", "original"))
            self.assertIn("unchecked", states)
            self.assertEqual(copied["unchecked"], states.count("unchecked"))
            self.assertTrue(all(s["state"] == "unchecked" for s in original["segments"]))
            self.assertTrue(original["segments"])
            for n in (1, 2):
                path = html.with_name(f"report-{signal_number}-{n}.html")
                self.assertTrue(path.read_text(encoding="utf-8").endswith("</html>\n"))

    def test_an_interrupt_ends_the_source_fetches_and_a_second_one_spares_the_reports(self):
        # Source pages that answer only after a minute: the fetches are under way
        # when the signal comes, and only a stop, not their 15 s limit, can end them.
        replica = Replica("--source-port", "0", "--source-delay-ms", "60000")
        html = self.work / "report.html"
        try:
            env, args = self.environment(replica, ("--no-history", "--sources", "--allow-private",
                                                   "127.0.0.1:" + replica.source_port, "--html", str(html),
                                                   str(self.copied)))
            run = subprocess.Popen([CHECK, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            # A pipe smaller than the JSON: writing it waits until this test reads.
            fcntl.fcntl(run.stdout.fileno(), fcntl.F_SETPIPE_SZ, 4096)
            err = b""
            for wanted, then in ((b"similar pages with the article", signal.SIGINT),
                                 (b"interrupted; the reports hold", signal.SIGTERM)):
                while wanted not in err:
                    line = run.stderr.readline()
                    self.assertTrue(line, err.decode(errors="replace")[-2000:])
                    err += line
                run.send_signal(then)
            out = run.stdout.read()
            err += run.stderr.read()
            run.wait(60)
            run.stdout.close()
            run.stderr.close()
        finally:
            replica.stop()
        self.assertEqual(run.returncode, 128 + signal.SIGINT, err.decode(errors="replace")[-2000:])
        self.assertGreater(len(out), 4096)  # the JSON was still being written at the second signal
        article = json.loads(out)["articles"][0]
        self.assertTrue(all(s["state"] in ("similar", "original") for s in article["segments"]))
        self.assertTrue(article["sources"])
        for source in article["sources"]:
            self.assertEqual((source["state"], source.get("reason")), ("failed", "已停止"), source["address"])
        self.assertTrue(article["sources_total"]["stopped"])
        self.assertTrue(html.read_text(encoding="utf-8").endswith("</html>\n"))

    def test_help_version_and_the_sandbox_as_root(self):
        for option, expected in (("--help", b"usage: tallowin-check"), ("--version", b"tallowin-check ")):
            done = self.run_check(None, option, str(self.copied))
            self.assertEqual(done.returncode, 0, option)
            self.assertTrue(done.stdout.startswith(expected), done.stdout)
            self.assertEqual(done.stderr, b"", option)
        self.assertIn(b"--search-host", self.run_check(None, "--help").stdout)
        self.assertRegex(self.run_check(None, "--version").stdout, rb"^tallowin-check \d+\.\d+\.\d+\n$")

        if os.geteuid() != 0:
            self.skipTest("the sandbox refusal is for root")
        env, args = self.environment(None, (str(self.copied),))
        del env["QTWEBENGINE_DISABLE_SANDBOX"]
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu"
        done = subprocess.run([CHECK, *args], capture_output=True, env=env, timeout=120)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, b"")
        self.assertIn(b"QTWEBENGINE_DISABLE_SANDBOX=1", done.stderr)

    def test_the_command_line_speaks_the_writers_language(self):
        """Chinese under a zh_* locale, English otherwise; the JSON's keys stay English."""
        empty = self.work / "empty.txt"
        empty.write_bytes(b"")
        missing = self.work / "missing.txt"
        for lang, words in (("zh_CN.UTF-8", ("用法：tallowin-check", "--search-host [ENGINE=]HOST[:PORT]  搜索引擎的另一个主机",
                                            "是空文件", "无法读取", "不认识的选项", "用法：")),
                            ("en_GB.UTF-8", ("usage: tallowin-check", "--search-host [ENGINE=]HOST[:PORT]  another host",
                                            "is empty", "cannot read", "unknown option", "usage:"))):
            helped = self.run_check(None, "--help", lang=lang)
            self.assertEqual(helped.returncode, 0)
            self.assertTrue(helped.stdout.decode().startswith(words[0]), helped.stdout.decode())
            self.assertIn(words[1], helped.stdout.decode())
            # A missing or empty file: its one line, no usage.
            for path, said in ((empty, words[2]), (missing, words[3])):
                done = self.run_check(None, str(path), lang=lang)
                self.assertEqual(done.returncode, 2)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(said, lines[0])
                self.assertIn(str(path), lines[0])
            bad = self.run_check(None, "--bogus", str(self.copied), lang=lang).stderr.decode()
            self.assertIn(words[4] + "“--bogus”" if lang.startswith("zh") else words[4] + ' "--bogus"', bad)
            self.assertIn(words[5], bad)

        # A check and its recheck in Chinese: each search's line names its engine and
        # counts the segment among the article's ten, however few the recheck searches.
        replica = Replica()
        try:
            first = self.run_check(replica, str(self.copied), lang="zh_CN.UTF-8")
            text = self.copied.read_text(encoding="utf-8")
            self.copied.write_text(text[:200] + "作者在这里加了一句话。" + text[200:], encoding="utf-8")
            second = self.run_check(replica, str(self.copied), lang="zh_CN.UTF-8")
        finally:
            replica.stop()
        for done, searched in ((first, 10), (second, None)):
            stderr = done.stderr.decode()
            self.assertEqual(done.returncode, 0, stderr[-2000:])
            lines = re.findall(r"copied\.txt: 第 (\d+)/(\d+) 段 百度 (相似|原创)", stderr)
            if searched:
                self.assertEqual(len(lines), searched)
            self.assertTrue(lines)
            total = len(json.loads(done.stdout)["articles"][0]["segments"])
            self.assertTrue(all(int(n) <= int(of) == total for n, of, _ in lines), lines)
            self.assertIn("文章原创度 ", stderr)
            self.assertEqual(set(json.loads(done.stdout)["articles"][0]), set(json.loads(first.stdout)["articles"][0]))
        self.assertRegex(second.stderr.decode(), r"copied\.txt: \d+ 段中有 \d+ 段先前已读，检索 [1-3] 段")
        self.assertIn("similar_count", json.loads(second.stdout)["articles"][0])

    def test_an_article_is_read_in_its_own_encoding_or_refused(self):
        text = self.copied.read_text(encoding="utf-8")
        latin1 = self.work / "latin1-letter.txt"   # one é typed in another editor
        latin1.write_bytes(text.encode("utf-8") + "café".encode("latin-1"))
        cut = self.work / "cut.txt"                # the last character cut in two
        cut.write_bytes(text.encode("utf-8")[:-1])
        utf16 = self.work / "utf16.txt"
        utf16.write_bytes(text.encode("utf-16"))  # with its byte-order mark
        beyond_gbk = self.work / "beyond-gbk.txt"  # searched with "?", reported as written
        beyond_gbk.write_text("😀한국𠀀" + ORIGINAL, encoding="utf-8")
        replica = Replica()
        try:
            done = self.run_check(replica, "--csv", str(self.work / "r.csv"), str(latin1), str(cut),
                                  str(utf16), str(beyond_gbk))
        finally:
            replica.stop()
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        articles = json.loads(done.stdout)["articles"]
        self.assertEqual(articles[3]["segments"][0]["text"], ("😀한국𠀀" + ORIGINAL)[:36])
        self.assertIn("😀한국𠀀", (self.work / "r-4.csv").read_text(encoding="utf-8-sig"))
        for article in articles[:3]:
            self.assertLessEqual(article["originality"], 20, article["file"])
            self.assertEqual(article["segments"][0]["text"], text[:36], article["file"])
        self.assertIn(b"latin1-letter.txt: read as UTF-8; 1 broken character was replaced", done.stderr)

        neither = self.work / "neither.txt"
        neither.write_bytes(b"\xff\xff" + "文章".encode("gbk"))
        done = self.run_check(None, str(neither))
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, b"")
        self.assertIn(b"neither UTF-8 nor GBK", done.stderr)

    def test_sources_are_fetched_and_compared(self):
        # The copied article is 01 and the start of 02; the stand-in serves 02 in GBK
        # named only by the header, and 23 reposts a passage of 01.
        replica = Replica("--source-port", "0")
        try:
            csv = self.work / "r.csv"
            scripted = self.work / "scripted.txt"
            scripted.write_text("".join("".join(corpus_body(name).split())
                                        for name in ("05-shouna.txt", "06-maomi-huanliang.txt"))[:216],
                                encoding="utf-8")
            done = self.run_check(replica, "--sources", "--allow-private", "127.0.0.1:" + replica.source_port,
                                  "--csv", str(csv), str(self.copied), str(scripted))
        finally:
            replica.stop()
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace")[-2000:])
        article, scripted = json.loads(done.stdout)["articles"]
        # Text written by script, and a page refused to plain clients: read in the browser.
        browsed = {s["address"].rsplit("/", 1)[-1]: s for s in scripted["sources"]}
        for slug in ("05-xiaohuxing-shouna", "06-maomi-huanliang"):
            self.assertEqual(browsed[slug]["state"], "fetched", browsed[slug])
            self.assertTrue(browsed[slug]["via_browser"], slug)
            self.assertGreater(browsed[slug]["share"], 0.1, slug)
        by_slug = {s["address"].rsplit("/", 1)[-1]: s for s in article["sources"]}
        for slug in ("01-hongshaorou", "02-chengdu-3days", "23-12873"):
            self.assertEqual(by_slug[slug]["state"], "fetched", slug)
            self.assertGreater(by_slug[slug]["share"], 0.1, slug)
        total = article["sources_total"]
        # Every character of the article is on 01 or 02; 23's passage adds none.
        self.assertEqual(total["matched_chars"], total["article_chars"])
        self.assertEqual(by_slug["01-hongshaorou"]["matched_chars"] + by_slug["02-chengdu-3days"]["matched_chars"],
                         total["matched_chars"])
        self.assertEqual(total["largest_share"], by_slug["01-hongshaorou"]["share"])
        self.assertLessEqual(article["similar_pages_distinct"], len(article["sources"]))
        self.assertTrue(any("sources" in s and s["sources"] for s in article["segments"]))
        sources_csv = (self.work / "r-1-sources.csv").read_text(encoding="utf-8-sig")
        self.assertIn("02-chengdu-3days", sources_csv)
        self.assertIn(": copied text in all: ", done.stderr.decode("utf-8", errors="replace"))

    def test_verdicts_agree_with_how_each_article_was_built(self):
        """Articles built from known pieces of the stand-in's pages, each piece's
        verdict known from how it was built, in one run: every counting character's
        verdict and each headline are the truth's."""
        def body(name):
            return "".join(corpus_body(name).split())
        jidangeng = body("17-jidangeng.txt")
        cases = [
            # A copy of 50 characters: its segment is flagged, the next one, 14
            # copied and 22 of the writer's own, is not.
            ("boundary", [(jidangeng[:50], "V"), (ORIGINAL[:40], "O")], "SOO",
             "核对来源后：原创 45%（已核实抄袭 55%，其中 15% 搜索引擎未标出）"),
            # The engine marks words of page 30, which holds them in another order.
            ("scattered", [(SCATTERED, "E"), (ORIGINAL[40:76], "O")], "SO",
             "核对来源后：原创 100%（已核实抄袭 0%；仅搜索引擎标红 56%，计为原创）"),
            # Page 28 is gone (404), page 29 answers after the fetch gave up.
            ("unreachable", [(body("28-laojie-qixing.txt")[:36], "U"), (body("29-lengzhi-feizao.txt")[:36], "U"),
                             (ORIGINAL[:30], "O")], "SSO",
             "核对来源后：原创 30%（已核实抄袭 0%；未核实 70%）"),
            # Page 12, which the engine finds, is on the user's own site (X: only it is similar).
            ("excluded", [(body("12-paobu.txt")[:72], "O")], "XX", "核对来源后：原创 100%（已核实抄袭 0%）"),
            ("original", [(ORIGINAL, "O")], "OO", "核对来源后：原创 100%（已核实抄袭 0%）"),
        ]
        files = []
        for name, pieces, _, _ in cases:
            files.append(self.work / (name + ".txt"))
            files[-1].write_text("".join(text for text, _ in pieces), encoding="utf-8")
        replica = Replica("--source-port", "0", "--source-site-hosts")
        try:
            done = self.run_check(replica, "--sources", "--allow-private", "localhost:" + replica.source_port,
                                  "--exclude", "yundong.example.com.localhost", *map(str, files))
        finally:
            replica.stop()
        stderr = done.stderr.decode("utf-8", errors="replace")
        self.assertEqual(done.returncode, 0, stderr[-3000:])
        names = {"V": "verified", "U": "unverified", "E": "engine-only", "O": "original"}
        for (name, pieces, states, headline), article in zip(cases, json.loads(done.stdout)["articles"]):
            with self.subTest(case=name):
                # What the engine said, before the pages were read.
                said = {(s["state"], tuple(p["excluded"] for p in s["similar_pages"])) for s in article["segments"]}
                self.assertEqual("".join("S" if s["state"] == "similar" else "X" if s["similar_pages"] else "O"
                                         for s in article["segments"]), states, said)
                self.assertTrue(all(p["excluded"] for s in article["segments"] if s["state"] == "original"
                                    for p in s["similar_pages"]), said)
                truth = [names[v] for text, v in pieces for c in text if counts(c)]
                got = [run["verdict"] for s in article["segments"] for run in s["verdicts"]
                       for c in run["text"] if counts(c)]
                self.assertEqual(got, truth, [(s["state"], s["verdicts"]) for s in article["segments"]])
                for verdict, key in (("verified", "verified_chars"), ("unverified", "unverified_chars"),
                                     ("engine-only", "engine_only_chars"), ("original", "original_chars")):
                    self.assertEqual(article[key], truth.count(verdict), key)
                self.assertEqual(article["verdict_text"], headline)
                # Every verified stretch names a page that holds it.
                for s in article["segments"]:
                    for run in s["verdicts"]:
                        self.assertEqual("source" in run, run["verdict"] == "verified", run)
        self.assertIn("boundary.txt: after verifying the sources: 45% original (verified copy 55%, "
                      "15% of it not flagged by the search engine)", stderr)
        # Kept with each check, for the window to open it with the same answer.
        with sqlite3.connect(self.work / "data" / "tallowin" / "history.sqlite3") as db:
            self.assertEqual(db.execute("SELECT count(*) FROM verifications").fetchone()[0], len(cases))

    def hidden_article(self):
        article = self.work / "hidden.txt"
        article.write_text("这是一篇用来检验来源核对的文章，它的每一句话都被藏在别人的网页里，"
                           "有的藏在三百层的方块里，有的夹着看不见的空字符，还有的戴着字节顺序标记。",
                           encoding="utf-8")
        return article

    def test_a_hostile_web_reaches_no_private_service_and_hides_no_copy(self):
        article = self.hidden_article()
        web = HostileWeb(article)
        reports = {name: self.work / name for name in ("r.json", "r.html", "r.csv")}
        # A setting that names no HOST:PORT allows nothing, and says so.
        settings = self.work / "config" / "tallowin" / "tallowin.conf"
        settings.parent.mkdir(parents=True)
        settings.write_text("[sources]\nallowPrivate=%s/admin\n" % web.web, encoding="utf-8")
        try:
            done = self.run_check(web, "--sources", "--allow-private", web.web, "--json", str(reports["r.json"]),
                                  "--html", str(reports["r.html"]), "--csv", str(reports["r.csv"]), str(article))
            hits = web.hits()
        finally:
            web.stop()
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace")[-3000:])
        self.assertIn(('the setting [sources] allowPrivate names "%s/admin", which is not HOST:PORT; '
                       'it allows nothing\n' % web.web).encode(), done.stderr)
        report = json.loads(reports["r.json"].read_text(encoding="utf-8"))["articles"][0]
        sources = {s["engine_address"].split(web.web, 1)[-1]: s for s in report["sources"]}
        self.assertEqual(len(sources), 13)
        for path in ("/to-internal/302", "/to-internal/meta", "/to-internal/script", "/to-internal/decimal",
                     "/to-internal/zero", "/to-internal/mapped", "/to-internal/metadata"):
            self.assertEqual((sources[path]["state"], sources[path]["reason"]),
                             ("unverifiable", "内网地址，未核对"), path)
        self.assertEqual((sources["/browser/huge"]["state"], sources["/browser/huge"]["reason"]),
                         ("unverifiable", "网页超过5 MB，无法核对"))
        # The copies: whole, however they are hidden, and the page a plain client
        # is refused read in the browser, which reaches for the service in vain.
        for path in ("/nested", "/nul", "/bom", "/straight", "/browser/reach"):
            self.assertEqual(sources[path]["state"], "fetched", (path, sources[path]))
            self.assertEqual(sources[path]["matched_chars"], report["sources_total"]["article_chars"], path)
        self.assertTrue(sources["/browser/reach"]["via_browser"])
        self.assertEqual(hits["internal"], 0)
        self.assertEqual(hits["web"]["/straight"], 1)  # resolved and read from one answer
        written = [reports[name].read_bytes() for name in reports] + [(self.work / "r-sources.csv").read_bytes()]
        self.assertFalse([w for w in written if b"SECRET" in w])

    def test_an_interrupt_ends_a_page_the_browser_is_rendering(self):
        # The page a plain client is refused answers the browser only after a
        # minute: the render is under way when the signal comes, and only a stop,
        # not its 15 s limit, can end it.
        article = self.hidden_article()
        web = HostileWeb(article, "--browser-delay-s", "60")
        try:
            env, args = self.environment(web, ("--no-history", "--sources", "--allow-private", web.web,
                                               str(article)))
            run = subprocess.Popen([CHECK, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            # Its second request is the browser's.
            for _ in range(1200):
                if web.hits()["web"].get("/browser/reach", 0) >= 2 or run.poll() is not None:
                    break
                time.sleep(0.1)
            run.send_signal(signal.SIGINT)
            out, err = run.communicate(timeout=60)
        finally:
            web.stop()
        self.assertEqual(run.returncode, 128 + signal.SIGINT, err.decode(errors="replace")[-2000:])
        sources = {s["engine_address"].split(web.web, 1)[-1]: s for s in json.loads(out)["articles"][0]["sources"]}
        self.assertEqual((sources["/browser/reach"]["state"], sources["/browser/reach"]["reason"]),
                         ("failed", "已停止"))
        self.assertEqual(sources["/straight"]["state"], "fetched")  # what was read stays in the report


if __name__ == "__main__":
    unittest.main()
