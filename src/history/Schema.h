// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The database's layout and the steps that bring an older file up to date.

#include <array>

namespace tallowin::history {

// Step i brings a database of version i (PRAGMA user_version) to version i + 1.
// Steps are only ever appended: a file written by any earlier version of the
// program must still come up to date.
inline constexpr std::array<const char*, 4> kMigrations = {
    // Texts are BLOBs of the system's own GBK bytes, stored as they are, so
    // nothing a check read is changed by a conversion. Times are milliseconds
    // since the Unix epoch; states and reasons are their report names. A
    // check's owner is the process running it ("pid:start time"); its engine
    // is the engine host without a port, what tells whose results it holds.
    R"sql(
CREATE TABLE checks (
    id            INTEGER PRIMARY KEY,
    started_at    INTEGER NOT NULL,
    ended_at      INTEGER NOT NULL DEFAULT 0,
    state         TEXT NOT NULL,
    engine_host   BLOB NOT NULL,
    engine        BLOB NOT NULL,
    source        BLOB NOT NULL,
    first_words   BLOB NOT NULL,
    segments      INTEGER NOT NULL,
    read          INTEGER NOT NULL DEFAULT 0,
    flagged       INTEGER NOT NULL DEFAULT 0,
    similar_pages INTEGER NOT NULL DEFAULT 0,
    owner         TEXT NOT NULL DEFAULT ''
);
CREATE INDEX checks_by_time ON checks (started_at, id);
-- Apart from the checks, whose rows then stay small: a list of them reads a
-- few pages, not one page per article.
CREATE TABLE articles (
    check_id INTEGER PRIMARY KEY REFERENCES checks (id) ON DELETE CASCADE,
    text     BLOB NOT NULL
);
CREATE INDEX checks_running ON checks (started_at) WHERE state = 'running';
CREATE INDEX checks_by_source ON checks (source, engine, started_at);
CREATE TABLE findings (
    check_id    INTEGER NOT NULL REFERENCES checks (id) ON DELETE CASCADE,
    number      INTEGER NOT NULL,
    text        BLOB NOT NULL,
    state       TEXT NOT NULL,
    reason      TEXT NOT NULL,
    searched_at INTEGER NOT NULL DEFAULT 0,
    reused      INTEGER NOT NULL DEFAULT 0,
    page_address BLOB NOT NULL DEFAULT x'',
    PRIMARY KEY (check_id, number)
) WITHOUT ROWID;
CREATE INDEX findings_by_text ON findings (text, searched_at);
CREATE TABLE pages (
    check_id INTEGER NOT NULL,
    number   INTEGER NOT NULL,
    position INTEGER NOT NULL,
    address  BLOB NOT NULL,
    url      BLOB NOT NULL,
    title    BLOB NOT NULL,
    similar  INTEGER NOT NULL,
    excluded INTEGER NOT NULL,
    PRIMARY KEY (check_id, number, position),
    FOREIGN KEY (check_id, number) REFERENCES findings (check_id, number) ON DELETE CASCADE
) WITHOUT ROWID;
)sql",
    // The texts of a check (its article, source, engine and first words) become
    // UTF-8 TEXT, as the program speaks them; findings keep their GBK bytes.
    // utf8_of_gbk is the store's own function, there while the steps run.
    R"sql(
UPDATE checks SET engine_host = utf8_of_gbk(engine_host), engine = utf8_of_gbk(engine),
                  source = utf8_of_gbk(source), first_words = utf8_of_gbk(first_words);
UPDATE articles SET text = utf8_of_gbk(text);
)sql",
    // The sources verified for a check's findings, so that an opened check
    // shows the same verdicts: each page as it was read and compared, the
    // article characters it holds ("from-to" ranges of the comparison's
    // characters) and its shared passages. A page's text is kept when it
    // shares a passage, the proof beside the article. Saving a finding drops
    // them: they were verified for the findings before it.
    R"sql(
CREATE TABLE verifications (
    check_id      INTEGER PRIMARY KEY REFERENCES checks (id) ON DELETE CASCADE,
    article       TEXT NOT NULL,
    article_chars INTEGER NOT NULL,
    minimum_run   INTEGER NOT NULL,
    stopped       INTEGER NOT NULL
);
CREATE TABLE sources (
    check_id      INTEGER NOT NULL REFERENCES verifications (check_id) ON DELETE CASCADE,
    position      INTEGER NOT NULL,
    address       TEXT NOT NULL,
    url           TEXT NOT NULL,
    result_title  TEXT NOT NULL,
    segments      TEXT NOT NULL,
    final_url     TEXT NOT NULL,
    state         TEXT NOT NULL,
    reason        TEXT NOT NULL,
    status        INTEGER NOT NULL,
    title         TEXT NOT NULL,
    via_browser   INTEGER NOT NULL,
    excluded_site INTEGER NOT NULL,
    matched_chars INTEGER NOT NULL,
    covered       TEXT NOT NULL,
    text          TEXT NOT NULL,
    PRIMARY KEY (check_id, position)
) WITHOUT ROWID;
CREATE TABLE passages (
    check_id       INTEGER NOT NULL,
    source         INTEGER NOT NULL,
    position       INTEGER NOT NULL,
    article_offset INTEGER NOT NULL,
    article_length INTEGER NOT NULL,
    page_offset    INTEGER NOT NULL,
    page_length    INTEGER NOT NULL,
    chars          INTEGER NOT NULL,
    article_index  INTEGER NOT NULL,
    page_index     INTEGER NOT NULL,
    PRIMARY KEY (check_id, source, position),
    FOREIGN KEY (check_id, source) REFERENCES sources (check_id, position) ON DELETE CASCADE
) WITHOUT ROWID;
)sql",
    // Several engines per check: each similar page names the engine that found
    // it, and each segment keeps every engine's search (its host without a
    // port, as a check's engine), and each verified source the engines that
    // found it. Whatever was kept before was Baidu's.
    R"sql(
ALTER TABLE pages ADD COLUMN engine TEXT NOT NULL DEFAULT 'baidu';
ALTER TABLE sources ADD COLUMN engines TEXT NOT NULL DEFAULT 'baidu';
CREATE TABLE searches (
    check_id     INTEGER NOT NULL,
    number       INTEGER NOT NULL,
    position     INTEGER NOT NULL,
    engine       TEXT NOT NULL,
    host         TEXT NOT NULL,
    state        TEXT NOT NULL,
    reason       TEXT NOT NULL,
    page_address BLOB NOT NULL,
    searched_at  INTEGER NOT NULL,
    reused       INTEGER NOT NULL,
    PRIMARY KEY (check_id, number, engine),
    FOREIGN KEY (check_id, number) REFERENCES findings (check_id, number) ON DELETE CASCADE
) WITHOUT ROWID;
INSERT INTO searches
    SELECT f.check_id, f.number, 1, 'baidu', c.engine, f.state, f.reason, f.page_address, f.searched_at, f.reused
    FROM findings AS f JOIN checks AS c ON c.id = f.check_id WHERE f.state <> 'unchecked';
)sql",
};

inline constexpr int kSchemaVersion = static_cast<int>(kMigrations.size());

}  // namespace tallowin::history
