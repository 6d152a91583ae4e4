// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout of a team's database and the steps that bring an older one up
// to date. The tables live where the connection's search_path puts them
// (options=-csearch_path=... in the address gives them a schema of their own).

#include <array>

namespace tallowin::history {

// Step i brings a database of version i (tallowin_schema.version) to version
// i + 1; steps are only ever appended. Texts of a check are UTF-8 text, a
// finding's texts the system's own GBK bytes (bytea); times of a check are
// milliseconds since the Unix epoch as the programs keep them, the queue's
// are the server's own clock, so that machines whose clocks differ agree on
// a lease.
inline constexpr std::array<const char*, 3> kPgMigrations = {
    R"sql(
CREATE TABLE tallowin_schema (version integer NOT NULL);
INSERT INTO tallowin_schema VALUES (0);
-- owner: the process running the check, "host/pid:start"; user_name and
-- host_name: who began it, as the team's lists show.
CREATE TABLE checks (
    id            bigserial PRIMARY KEY,
    started_at    bigint NOT NULL,
    ended_at      bigint NOT NULL DEFAULT 0,
    state         text NOT NULL,
    engine_host   text NOT NULL,
    engine        text NOT NULL,
    source        text NOT NULL,
    first_words   text NOT NULL,
    segments      integer NOT NULL,
    read          integer NOT NULL DEFAULT 0,
    flagged       integer NOT NULL DEFAULT 0,
    similar_pages integer NOT NULL DEFAULT 0,
    owner         text NOT NULL DEFAULT '',
    user_name     text NOT NULL,
    host_name     text NOT NULL
);
CREATE INDEX checks_by_time ON checks (started_at DESC, id DESC);
CREATE INDEX checks_by_user ON checks (user_name, started_at DESC, id DESC);
CREATE INDEX checks_by_source ON checks (source, engine, started_at);
CREATE INDEX checks_running ON checks (owner) WHERE state = 'running';
CREATE TABLE articles (
    check_id bigint PRIMARY KEY REFERENCES checks (id) ON DELETE CASCADE,
    text     text NOT NULL
);
CREATE TABLE findings (
    check_id     bigint NOT NULL REFERENCES checks (id) ON DELETE CASCADE,
    number       integer NOT NULL,
    text         bytea NOT NULL,
    state        text NOT NULL,
    reason       text NOT NULL,
    searched_at  bigint NOT NULL DEFAULT 0,
    reused       boolean NOT NULL DEFAULT false,
    page_address bytea NOT NULL DEFAULT '',
    PRIMARY KEY (check_id, number)
);
CREATE INDEX findings_by_text ON findings (text, searched_at);
CREATE TABLE pages (
    check_id bigint NOT NULL,
    number   integer NOT NULL,
    position integer NOT NULL,
    address  bytea NOT NULL,
    url      bytea NOT NULL,
    title    bytea NOT NULL,
    is_similar  boolean NOT NULL,
    is_excluded boolean NOT NULL,
    PRIMARY KEY (check_id, number, position),
    FOREIGN KEY (check_id, number) REFERENCES findings (check_id, number) ON DELETE CASCADE
);
-- Articles waiting for a worker: their text is here, so workers need no
-- shared disk. worker and lease_until: who works on it, and until when it
-- is theirs unless they renew it; a lease run out is anyone's again.
CREATE TABLE queue (
    id          bigserial PRIMARY KEY,
    name        text NOT NULL,
    source      text NOT NULL,
    article     text NOT NULL,
    state       text NOT NULL DEFAULT 'waiting',
    check_id    bigint REFERENCES checks (id) ON DELETE SET NULL,
    worker      text NOT NULL DEFAULT '',
    lease_until timestamptz,
    attempts    integer NOT NULL DEFAULT 0,
    queued_at   timestamptz NOT NULL DEFAULT now(),
    queued_by   text NOT NULL,
    ended_at    timestamptz,
    reason      text NOT NULL DEFAULT ''
);
CREATE INDEX queue_open ON queue (id) WHERE state IN ('waiting', 'running');
CREATE INDEX queue_by_check ON queue (check_id);
CREATE TABLE workers (
    name    text PRIMARY KEY,
    seen_at timestamptz NOT NULL,
    doing   bigint
);
-- Segments being searched right now, so that two members never search the
-- same text at once. Nothing here outlives a lease; lost with a crash, it
-- costs at most a search done twice.
CREATE UNLOGGED TABLE searches (
    engine text NOT NULL,
    text   bytea NOT NULL,
    owner  text NOT NULL,
    until  timestamptz NOT NULL,
    PRIMARY KEY (engine, text)
);
)sql",
    // The sources verified for a check's findings, so that an opened check
    // shows the same verdicts: each page as it was read and compared, the
    // article characters it holds ("from-to" ranges of the comparison's
    // characters) and its shared passages. What came from the web is kept as
    // the bytes it came as. A page's text is kept when it shares a passage,
    // the proof beside the article. Saving a finding drops them: they were
    // verified for the findings before it.
    R"sql(
CREATE TABLE verifications (
    check_id      bigint PRIMARY KEY REFERENCES checks (id) ON DELETE CASCADE,
    article       bytea NOT NULL,
    article_chars integer NOT NULL,
    minimum_run   integer NOT NULL,
    stopped       boolean NOT NULL
);
CREATE TABLE sources (
    check_id      bigint NOT NULL REFERENCES verifications (check_id) ON DELETE CASCADE,
    position      integer NOT NULL,
    address       bytea NOT NULL,
    url           bytea NOT NULL,
    result_title  bytea NOT NULL,
    segments      text NOT NULL,
    final_url     bytea NOT NULL,
    state         text NOT NULL,
    reason        bytea NOT NULL,
    status        bigint NOT NULL,
    title         bytea NOT NULL,
    via_browser   boolean NOT NULL,
    excluded_site boolean NOT NULL,
    matched_chars integer NOT NULL,
    covered       text NOT NULL,
    text          bytea NOT NULL,
    PRIMARY KEY (check_id, position)
);
CREATE TABLE passages (
    check_id       bigint NOT NULL,
    source         integer NOT NULL,
    position       integer NOT NULL,
    article_offset integer NOT NULL,
    article_length integer NOT NULL,
    page_offset    integer NOT NULL,
    page_length    integer NOT NULL,
    chars          integer NOT NULL,
    article_index  integer NOT NULL,
    page_index     integer NOT NULL,
    PRIMARY KEY (check_id, source, position),
    FOREIGN KEY (check_id, source) REFERENCES sources (check_id, position) ON DELETE CASCADE
);
)sql",
    // Several engines per check: each similar page names the engine that
    // found it, each segment keeps every engine's search (its host without a
    // port, as a check's engine) and each verified source the engines that
    // found it; whatever was kept before was Baidu's. A search in flight is
    // one engine's at one host: the table of those makes room for the
    // segments' searches (what it held lasts a lease at most).
    R"sql(
ALTER TABLE pages ADD COLUMN engine text NOT NULL DEFAULT 'baidu';
ALTER TABLE sources ADD COLUMN engines text NOT NULL DEFAULT 'baidu';
DROP TABLE searches;
CREATE UNLOGGED TABLE searches_in_flight (
    engine text NOT NULL,
    host   text NOT NULL,
    text   bytea NOT NULL,
    owner  text NOT NULL,
    until  timestamptz NOT NULL,
    PRIMARY KEY (engine, host, text)
);
CREATE TABLE searches (
    check_id     bigint NOT NULL,
    number       integer NOT NULL,
    position     integer NOT NULL,
    engine       text NOT NULL,
    host         text NOT NULL,
    state        text NOT NULL,
    reason       text NOT NULL,
    page_address bytea NOT NULL,
    searched_at  bigint NOT NULL,
    reused       boolean NOT NULL,
    PRIMARY KEY (check_id, number, engine),
    FOREIGN KEY (check_id, number) REFERENCES findings (check_id, number) ON DELETE CASCADE
);
INSERT INTO searches
    SELECT f.check_id, f.number, 1, 'baidu', c.engine, f.state, f.reason, f.page_address, f.searched_at, f.reused
    FROM findings AS f JOIN checks AS c ON c.id = f.check_id WHERE f.state <> 'unchecked';
)sql",
};

inline constexpr int kPgSchemaVersion = static_cast<int>(kPgMigrations.size());

}  // namespace tallowin::history
