#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs tallowin-check against the search stand-in, offscreen, as a user would."""

import json
import os
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
REPLICA = ROOT / "tools" / "search-replica" / "search-replica"
CORPUS = ROOT / "tools" / "search-replica" / "corpus"
CHECK = os.environ.get("TALLOWIN_CHECK", "tallowin-check")

ORIGINAL = ("这是一段我自己写的完全原创的文字，讲述了一个关于山间小屋和一只橘猫的故事，"
            "它每天清晨都会跑到溪边看鱼，然后在石头上晒太阳直到中午才回家吃饭。")


def corpus_body(name):
    return CORPUS.joinpath(name).read_text(encoding="utf-8").partition("\n\n")[2]


class Replica:
    def __init__(self, *options):
        self.proc = subprocess.Popen([sys.executable, str(REPLICA), *options], stdout=subprocess.PIPE,
                                     text=True)
        fields = dict(f.split("=", 1) for f in self.proc.stdout.readline().split())
        self.host = "127.0.0.1:" + fields["port"]
        self.spki = fields["spki"]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()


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

    def check_env(self, replica, args):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "offscreen"
        env["XDG_DATA_HOME"] = str(self.work / "data")
        env["XDG_CONFIG_HOME"] = str(self.work / "config")
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        flags = "--disable-gpu --no-sandbox"
        if replica:
            flags += " --ignore-certificate-errors-spki-list=" + replica.spki
            args = ("--search-host", replica.host) + args
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = flags
        return env, args

    def run_check(self, replica, *args):
        env, args = self.check_env(replica, args)
        return subprocess.run([CHECK, *args], capture_output=True, env=env, timeout=300)

    def test_a_killed_run_keeps_what_it_read_and_the_next_run_searches_the_rest(self):
        replica = Replica()
        try:
            env, args = self.check_env(replica, (str(self.copied),))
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
            again = self.run_check(replica, str(self.copied))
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
        self.assertGreaterEqual(copied["similar_count"], 10)
        page = copied["segments"][0]["similar_pages"][0]
        self.assertEqual(set(page), {"address", "url", "title", "similar", "site", "excluded"})
        self.assertEqual(original["originality"], 100)  # GBK read back without --encoding
        self.assertTrue(all(s["state"] == "original" for s in original["segments"]))
        # One progress line per segment on stderr; one report file per article.
        stderr = done.stderr.decode("utf-8", errors="replace")
        self.assertIn("copied.txt: 10/10 similar", stderr)
        self.assertTrue((self.work / "report-1.html").is_file())
        self.assertTrue((self.work / "r-2.csv").read_bytes().startswith(b"\xef\xbb\xbf"))

    def test_robot_check_without_display_fails_the_rest_and_goes_on(self):
        replica = Replica("--robot-after", "3")
        try:
            done = self.run_check(replica, str(self.copied), str(self.original))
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

    def test_a_recheck_searches_only_what_changed(self):
        # About 3,000 characters of the corpus: 84 segments.
        text = "".join("".join(corpus_body(p.name).split()) for p in sorted(CORPUS.glob("*.txt")))[:3000]
        article = self.work / "long.txt"
        article.write_text(text, encoding="utf-8")
        replica = Replica()
        try:
            first = self.run_check(replica, str(article))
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
            second = self.run_check(replica, str(article))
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
            runs = [self.run_check(replica, *args, str(short))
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
                                  "www.example.net", str(self.copied))
        finally:
            replica.stop()
        self.assertEqual(done.returncode, 0)
        report = json.loads(done.stdout)["articles"][0]
        excluded = [p for s in report["segments"] for p in s["similar_pages"] if p["excluded"]]
        self.assertTrue(excluded)

        binary = self.work / "picture.txt"
        binary.write_bytes(b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + ORIGINAL.encode("utf-8"))
        for args in ([], ["--encoding", "latin1", str(self.copied)], ["--bogus", str(self.copied)],
                     [str(binary)],
                     [str(self.work / "missing.txt")], [str(self.work)],
                     ["--json", str(self.work / "no-such-dir" / "x.json"), str(self.copied)]):
            done = self.run_check(None, *args)
            self.assertEqual(done.returncode, 2, args)
            self.assertEqual(done.stdout, b"", args)
            self.assertIn(b"usage:", done.stderr)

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
            done = self.run_check(replica, "--sources", "--csv", str(csv), str(self.copied), str(scripted))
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
        self.assertIn("总文字复制比", done.stderr.decode("utf-8", errors="replace"))


if __name__ == "__main__":
    unittest.main()
