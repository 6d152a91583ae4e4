// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Report.h"

#include "check/Finding.h"
#include "check/Segmentation.h"
#include "common/TextOps.h"
#include "common/U8.h"
#include "support/CodePages.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include "report/ArticleLayout.h"
#include "report/StatePalette.h"

namespace tallowin::report {
namespace {

using common::U8;

using check::FailReason;
using check::FoundPage;
using check::SegmentFinding;
using check::SegmentState;

// Builds a finding from only the fields these tests vary; the page list is moved in, and reason
// defaults to FailReason::None so only failed segments have to pass one.
SegmentFinding Segment(int number, const char* text, SegmentState state,
                       std::vector<FoundPage> pages = {}, FailReason reason = FailReason::None) {
    SegmentFinding s;
    s.number = number;
    s.text = text;
    s.state = state;
    s.reason = reason;
    s.similarPages = std::move(pages);
    return s;
}

// Four segments: similar (two pages, one on an excluded site), original, failed, unchecked.
ArticleReport Sample() {
    // An engine redirect link as the address and its target as the URL; the quotes, angle brackets
    // and ampersand in URL and title make each format's escaping visible in the assertions below.
    FoundPage real{"https://www.baidu.com/link?url=abc", "https://news.example.com/a?x=1&y=2",
                   "红烧肉的\"做法\"<大全>", true, false};
    // The last flag is the one JSON reports as "excluded"; it keeps this page out of the
    // similar-page count, so segment 1 lists two pages but the article counts one.
    FoundPage own{"https://www.baidu.com/link?url=def", "https://my.blog.cn/p/1", "我的博客", true,
                  true};
    ArticleReport article;
    article.file = U8(u8"文章.txt");
    // Segment 1 starts with "=", which the CSV must not leave as a spreadsheet formula; segment 2
    // carries tags the HTML must escape; segment 3's reason is the only non-None one.
    article.segments = {
        Segment(1, "=红烧肉的做法,先把\"五花肉\"切块", SegmentState::Similar, {real, own}),
        Segment(2, "然后焯水<b>去腥</b>", SegmentState::Original),
        Segment(3, "再放入冰糖炒出糖色", SegmentState::Failed, {}, FailReason::RobotCheck),
        Segment(4, "最后小火慢炖一小时", SegmentState::Unchecked),
    };
    return article;
}

// The engine host and time every report header shows; JSON writes the first as "engine".
const ReportContext kContext{"www.baidu.com", "2026-12-12 17:30"};


// Passes the byte count explicitly, so the whole string is converted; malformed UTF-8 turns into
// U+FFFD, which the UTF-8 test looks for.
QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

TEST(Report, FiguresLeaveUnreadSegmentsOutAndExcludedPagesUncounted) {
    // Only similar and original segments count as read: 2 of 4. Originality is original over read,
    // 1 / 2 = 50%. Failed and unchecked segments are named in the caption instead of lowering the
    // figure.
    const Figures f = FiguresOf(Sample().segments);
    EXPECT_EQ(f.segments, 4);
    EXPECT_EQ(f.read, 2);
    EXPECT_EQ(f.flagged, 1);
    EXPECT_EQ(f.failed, 1);
    EXPECT_EQ(f.unchecked, 1);
    // The excluded page of segment 1 is not counted, so two listed pages give 1.
    EXPECT_EQ(f.similarPages, 1);
    EXPECT_EQ(f.originality, 50);
    EXPECT_EQ(f.originalityCaption, U8(u8"文章原创度：50%（1段未能检索，1段未检查）"));
    EXPECT_EQ(f.similarCaption, U8(u8"该文章在网络上有：1篇相似文章"));

    // With no segment read there is nothing to divide by, so originality is left empty rather than
    // 0.
    const Figures none = FiguresOf({Segment(1, "甲", SegmentState::Failed)});
    EXPECT_FALSE(none.originality.has_value());
}

TEST(Report, JsonReadsBackWithTheCommandLineSchema) {
    const std::string json = JsonReport({Sample()}, kContext);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // On a parse failure the streamed JSON text shows what was written.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["engine"].toString(), u"www.baidu.com"_qs);
    const QJsonObject article = root["articles"].toArray().at(0).toObject();
    EXPECT_EQ(article["file"].toString(), u"文章.txt"_qs);
    EXPECT_EQ(article["originality"].toInt(), 50);
    EXPECT_EQ(article["originality_text"].toString(), u"文章原创度：50%（1段未能检索，1段未检查）"_qs);
    EXPECT_EQ(article["similar_count"].toInt(), 1);
    EXPECT_EQ(article["failed"].toInt(), 1);
    const QJsonArray segments = article["segments"].toArray();
    ASSERT_EQ(segments.size(), 4);
    // States are written as lower-case names in segment order; only the failed segment (index 2)
    // carries a "reason" key, the others omit it.
    const char* states[] = {"similar", "original", "failed", "unchecked"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject s = segments.at(i).toObject();
        EXPECT_EQ(s["number"].toInt(), i + 1);
        EXPECT_EQ(s["state"].toString(), QString::fromLatin1(states[i]));
        EXPECT_EQ(s.contains("reason"), i == 2);
    }
    EXPECT_EQ(segments.at(0)["text"].toString(), u"=红烧肉的做法,先把\"五花肉\"切块"_qs);
    // FailReason::RobotCheck is written as the hyphenated name.
    EXPECT_EQ(segments.at(2)["reason"].toString(), u"robot-check"_qs);
    const QJsonArray pages = segments.at(0)["similar_pages"].toArray();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.at(0)["title"].toString(), u"红烧肉的\"做法\"<大全>"_qs);
    EXPECT_EQ(pages.at(0)["url"].toString(), u"https://news.example.com/a?x=1&y=2"_qs);
    // "site" is the host part of the target URL, not of the engine link.
    EXPECT_EQ(pages.at(0)["site"].toString(), u"news.example.com"_qs);
    EXPECT_TRUE(pages.at(1)["excluded"].toBool());
}

// Two segments reach the same target through different engine links; pages are counted by target,
// so the article has 1 similar page while the per-segment sum is 1 + 1 = 2. The HTML caption uses
// the deduplicated count.
TEST(Report, SummariesCountEachSimilarPageOnce) {
    // The page of segment 1 turns up for segment 2 too, through another link.
    ArticleReport article = Sample();
    article.segments[1].state = SegmentState::Similar;
    article.segments[1].similarPages = {article.segments[0].similarPages[0]};
    article.segments[1].similarPages[0].address = "https://www.baidu.com/link?url=zzz";
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(JsonReport({article}, kContext)))
                                 .object()["articles"].toArray().at(0).toObject();
    EXPECT_EQ(json["similar_count"].toInt(), 1);
    EXPECT_EQ(json["similar_count_per_segment_sum"].toInt(), 2);
    EXPECT_TRUE(Q(HtmlReport(article, kContext)).contains(u"该文章在网络上有：1篇相似文章"_qs));
}

// A reused segment gains "reused" and "searched_at"; the millisecond timestamp is written as ISO
// UTC to the second, so the trailing 123 ms do not appear.
TEST(Report, JsonMarksSegmentsTakenOverFromAnEarlierCheck) {
    ArticleReport article = Sample();
    article.segments[1].reused = true;
    article.segments[1].searchedAt = 1'796'000'000'123;  // 2026-11-30 00:53:20.123 UTC
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(JsonReport({article}, kContext)));
    const QJsonArray segments = doc.object()["articles"].toArray().at(0).toObject()["segments"].toArray();
    EXPECT_TRUE(segments.at(1)["reused"].toBool());
    EXPECT_EQ(segments.at(1)["searched_at"].toString(), u"2026-11-30T00:53:20Z"_qs);
    // Segments not taken over omit both keys instead of writing false or an empty time.
    EXPECT_FALSE(segments.at(0).toObject().contains("reused"));
    EXPECT_FALSE(segments.at(0).toObject().contains("searched_at"));
}

TEST(Report, CsvHasBomQuotingAndNoFormulas) {
    // The CSV is UTF-8 with a BOM (EF BB BF) and CR LF line ends.
    const std::string csv = CsvReport(Sample());
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    const QStringList lines = Q(csv.substr(3)).split(u"\r\n"_qs);
    ASSERT_EQ(lines.size(), 6);  // header, four rows, the empty piece after the last CR LF
    EXPECT_EQ(lines[0], u"段号,段落文字,状态,原因,相似网页数,相似网页地址,检索引擎"_qs);
    // A field holding a comma or quote is quoted and its quotes doubled; the leading "=" gets an
    // apostrophe prefix so it reads as text. Only the non-excluded page's URL is listed, and the
    // engine column is empty because Sample has no per-engine searches.
    EXPECT_EQ(lines[1],
              u"1,\"'=红烧肉的做法,先把\"\"五花肉\"\"切块\",相似,,1,https://news.example.com/a?x=1&y=2,"_qs);
    // Text without commas or quotes is written bare, tags included: CSV does no HTML escaping.
    EXPECT_EQ(lines[2], u"2,然后焯水<b>去腥</b>,原创,,0,,"_qs);
    EXPECT_EQ(lines[3], u"3,再放入冰糖炒出糖色,检索失败,需要安全验证,0,,"_qs);
    EXPECT_EQ(lines[4], u"4,最后小火慢炖一小时,未检查,,0,,"_qs);
}

// A segment two engines searched: Baidu read nothing, the WeChat search found
// the copy, and a page Baidu found for the next segment turns up on Sogou too.
TEST(Report, EveryReportNamesTheEngineOfEachSearchAndPage) {
    const auto search = [](const char* engine, SegmentState state, FailReason reason = FailReason::None) {
        return check::EngineSearch{engine, "h", state, reason, Text("https://h/") + engine, 1'796'000'000'000, false};
    };
    ArticleReport article;
    SegmentFinding copied = Segment(1, "老房子翻新之前", SegmentState::Unchecked);
    copied.searches = {search("baidu", SegmentState::Original), search("weixin", SegmentState::Similar)};
    copied.similarPages = {FoundPage{"https://h/link?url=w", "https://mp.example/s/1", "老房子", true, false, "weixin"}};
    // CombineSearches derives the segment's state and pages from its engine searches; the segment
    // starts Unchecked and comes out "similar" because one of its two searches found a copy.
    check::CombineSearches(copied);
    SegmentFinding both = Segment(2, "五件事一定要先想清楚", SegmentState::Unchecked);
    both.searches = {search("baidu", SegmentState::Similar), search("sogou", SegmentState::Similar),
                     search("weixin", SegmentState::Failed, FailReason::RobotCheck)};
    // The second URL differs from the first only by a fragment, and the segment still counts one
    // page: pages are matched without the "#x" part, and the CSV lists the first one with its
    // engine's display name.
    both.similarPages = {FoundPage{"https://h/1", "https://a.example/1", "A", true, false, "baidu"},
                         FoundPage{"https://h/2", "https://a.example/1#x", "A", true, false, "sogou"}};
    check::CombineSearches(both);
    article.segments = {copied, both};

    const QJsonArray segments = QJsonDocument::fromJson(QByteArray::fromStdString(JsonReport({article}, kContext)))
                                    .object()["articles"].toArray().at(0).toObject()["segments"].toArray();
    const QJsonObject first = segments.at(0).toObject();
    EXPECT_EQ(first["state"].toString(), u"similar"_qs);
    EXPECT_EQ(first["similar_count"].toInt(), 1);
    const QJsonArray searches = first["searches"].toArray();
    ASSERT_EQ(searches.size(), 2);
    EXPECT_EQ(searches.at(0)["engine"].toString(), u"baidu"_qs);
    EXPECT_EQ(searches.at(0)["state"].toString(), u"original"_qs);
    EXPECT_EQ(searches.at(1)["engine"].toString(), u"weixin"_qs);
    EXPECT_EQ(searches.at(1)["page_address"].toString(), u"https://h/weixin"_qs);
    EXPECT_EQ(searches.at(1)["searched_at"].toString(), u"2026-11-30T00:53:20Z"_qs);
    EXPECT_EQ(first["similar_pages"].toArray().at(0)["engine"].toString(), u"weixin"_qs);
    const QJsonObject second = segments.at(1).toObject();
    EXPECT_EQ(second["similar_count"].toInt(), 1);  // one page, two engines
    EXPECT_EQ(second["searches"].toArray().at(2)["reason"].toString(), u"robot-check"_qs);

    // The CSV's last column joins each search as display name and result with full-width
    // semicolons: a similar search shows its page count in brackets, a failed one its reason.
    const QStringList rows = Q(CsvReport(article).substr(3)).split(u"\r\n"_qs);
    EXPECT_EQ(rows[1], u"1,老房子翻新之前,相似,,1,https://mp.example/s/1 (搜狗微信),百度：原创；搜狗微信：相似（1）"_qs);
    EXPECT_TRUE(rows[2].endsWith(u",1,https://a.example/1 (百度),百度：相似（1）；搜狗网页：相似（1）；搜狗微信：未能检索，需要安全验证"_qs))
        << rows[2].toStdString();

    const QString html = Q(HtmlReport(article, kContext));
    EXPECT_TRUE(html.contains(u"<span class=\"engine\">搜狗微信</span>"_qs));
    EXPECT_TRUE(html.contains(u"搜狗微信：未能检索，需要安全验证"_qs));
}

// Queries are GBK, so a segment holds "?" for an emoji, Korean or a rare CJK
// character; the reports show the article as it was written.
TEST(Report, ReportsShowTheArticleAsWritten) {
    // Emoji, Korean and a rare CJK character have no GBK form. Cut with 4, the segments hold at
    // most four characters, each unencodable one becomes "?", and the blank and CR LF are dropped:
    // the literal "?" after "ok" is the article's own.
    const std::string article = U8(u8"红烧肉😀 가\r\n나𠀀ok?");
    common::TextArray cut;
    check::SegmentArticle(support::DecodeArticleFile(article, support::ArticleEncoding::Auto).text, 4,
                          cut);
    ASSERT_EQ(cut, (common::TextArray{"红烧肉?", "???o", "k?"}));
    ArticleReport report;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        report.segments.push_back(Segment(static_cast<int>(i) + 1, "", SegmentState::Original));
        report.segments.back().text = cut[i];
    }
    // WrittenSegments lays each segment back over the article, restoring the characters that
    // became "?"; segment 2 comes back without the blank and line break that were cut out.
    EXPECT_EQ(WrittenSegments(report.segments, article),
              (std::vector<std::string>{U8(u8"红烧肉😀"), U8(u8"가나𠀀o"), "k?"}));
    // With the article attached the reports print the written text, not the GBK-safe segment text.
    report.article = article;
    const std::string json = JsonReport({report}, kContext);
    const std::string csv = CsvReport(report);
    for (const std::string* r : {&json, &csv}) {
        EXPECT_NE(r->find(U8(u8"红烧肉😀")), std::string::npos) << *r;
        EXPECT_NE(r->find(U8(u8"가나𠀀o")), std::string::npos) << *r;
    }
    // The HTML keeps the article's two paragraphs; segment 2 runs from one into the other.
    const QString html = Q(HtmlReport(report, kContext));
    // Paragraph 1 ends with segment 2's first character in its own span, and the next paragraph
    // opens with a second span of the same segment, so a segment may be split across paragraphs.
    const QRegularExpression passages(
        u"<p [^>]*>.*红烧肉😀</span> .*>가</span></p><p [^>]*><span data-segment=\"2\"[^>]*>나𠀀o</span>"_qs);
    EXPECT_TRUE(passages.match(html).hasMatch()) << html.toStdString();

    // Another article than the one cut (edited since): the segments' own text.
    const std::vector<std::string> edited = WrittenSegments(report.segments, U8(u8"红烧肉😀 가다른"));
    // Matching stops where the article no longer fits the segments: segment 1 still matches, the
    // rest come back empty rather than guessed.
    EXPECT_EQ(edited, (std::vector<std::string>{U8(u8"红烧肉😀"), "", ""}));
    EXPECT_EQ(WrittenSegments(report.segments, ""), (std::vector<std::string>(3)));

    // A blank kept between two words stands for its whole run, full-width or not.
    const std::string words = U8(u8"Hi\u3000 there 😀");
    common::TextArray wordCut;
    check::SegmentArticle(support::DecodeArticleFile(words, support::ArticleEncoding::Auto).text, wordCut);
    ASSERT_EQ(wordCut, (common::TextArray{"Hi there?"}));
    SegmentFinding wordSegment = Segment(1, "", SegmentState::Original);
    wordSegment.text = wordCut[0];
    EXPECT_EQ(WrittenSegments({wordSegment}, words), (std::vector<std::string>{U8(u8"Hi there😀")}));
}

// Every report is UTF-8 through and through: no byte sequence decodes to a
// replacement character, and the separators read as written.
TEST(Report, EveryReportReadsBackAsUtf8) {
    // All three formats are built once from the same sample, then each decoded and checked for
    // U+FFFD.
    const struct {
        const char* name;
        std::string bytes;
    } reports[] = {
        {"json", JsonReport({Sample()}, kContext)},
        {"csv", CsvReport(Sample())},
        {"html", HtmlReport(Sample(), kContext)},
    };
    for (const auto& r : reports) {
        const QString text = Q(r.bytes);
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << r.name;
    }
    // The header joins time, engine and file name with middle dots, which must survive as UTF-8.
    EXPECT_TRUE(Q(HtmlReport(Sample(), kContext)).contains(u"2026-12-12 17:30 · www.baidu.com · 文章.txt"_qs));
}

TEST(Report, HtmlMarksEverySegmentAndLinksOnlyWebAddresses) {
    ArticleReport article = Sample();
    // A page whose address and URL use non-web schemes and whose title holds a script tag: it must
    // appear with no link and its title escaped.
    article.segments[0].similarPages.push_back(
        {"javascript:alert(1)", "file:///etc/passwd", "<script>x</script>", true, false});
    const QString html = Q(HtmlReport(article, kContext));
    // Every segment, whatever its state, gets a span with number, state name and similar-page
    // count as data attributes.
    for (const char* marker :
         {"data-segment=\"1\" data-state=\"similar\" data-similar=\"2\"",
          "data-segment=\"2\" data-state=\"original\" data-similar=\"0\"",
          "data-segment=\"3\" data-state=\"failed\" data-similar=\"0\"",
          "data-segment=\"4\" data-state=\"unchecked\" data-similar=\"0\""}) {
        EXPECT_TRUE(html.contains(QString::fromLatin1(marker))) << marker;
    }
    // The query's ampersand is escaped inside the href attribute.
    EXPECT_TRUE(html.contains(u"href=\"https://news.example.com/a?x=1&amp;y=2\""_qs));
    EXPECT_TRUE(html.contains(u"红烧肉的&quot;做法&quot;&lt;大全&gt;"_qs));
    EXPECT_TRUE(html.contains(u"然后焯水&lt;b&gt;去腥&lt;/b&gt;"_qs));
    EXPECT_TRUE(html.contains(u"（已排除）"_qs));
    EXPECT_TRUE(html.contains(u"2026-12-12 17:30"_qs));
    EXPECT_TRUE(html.contains(u"文章原创度：50%（1段未能检索，1段未检查）"_qs));
    EXPECT_FALSE(html.contains(u"javascript:"_qs));
    EXPECT_FALSE(html.contains(u"file:"_qs));
    EXPECT_FALSE(html.contains(u"<script"_qs));
    // Self-contained: nothing is fetched from elsewhere.
    EXPECT_FALSE(html.contains(u"src="_qs));
    EXPECT_FALSE(html.contains(u"<link"_qs));
    // Each state in the colours the window shows it in.
    for (const SegmentState state : {SegmentState::Similar, SegmentState::Original,
                                     SegmentState::Failed, SegmentState::Unchecked}) {
        // The CSS rule for each state is built from StateName and ColoursOf, so the HTML uses the
        // same background colours the window does.
        const std::string rule = std::string("[data-state=") + check::StateName(state) +
                                 "]{background:" + ColoursOf(state).background;
        EXPECT_TRUE(html.contains(QString::fromStdString(rule))) << rule;
    }
}

}  // namespace
}  // namespace tallowin::report

namespace tallowin::report {
namespace {

// Two sources of a four-segment article: one page holding the first sentence
// (with markup-like text), one that could not be checked.
sources::SourcesReport SampleSources(const std::string& article) {
    // The index is built once over the normalised article; each page's normalised text is matched
    // against it.
    sources::SourcesReport report;
    report.article = article;
    const sources::ArticleIndex index(sources::Normalise(article));
    report.articleChars = index.Article().Size();
    sources::SourceResult copied;
    // The candidate is reached by one link, found for segment 1 by two engines; its page text
    // holds segment 1 and the start of segment 2 with full-width punctuation.
    copied.candidate = {"https://www.baidu.com/link?url=abc", "https://news.example.com/a?x=1&y=2",
                        U8(u8"红烧肉的\"做法\"<大全>"), {1}, {"baidu", "weixin"}};
    copied.page.finalUrl = "https://news.example.com/a?x=1&y=2";
    copied.page.state = sources::FetchState::Fetched;
    copied.page.title = U8(u8"红烧肉<大全>");
    copied.page.text = U8(u8"导航\n红烧肉的做法：先把五花肉切块，然后焯水去腥。\n页脚");
    copied.match = index.Match(sources::Normalise(copied.page.text));
    sources::SourceResult pdf;
    // Candidate for segments 1 and 2, but never read: it has a reason and no match.
    pdf.candidate = {"https://www.baidu.com/link?url=ghi", "https://files.example.com/a.pdf", U8(u8"文件"), {1, 2}};
    pdf.page.state = sources::FetchState::Unverifiable;
    pdf.page.reason = U8(u8"PDF 文件，无法核对");
    report.sources = {copied, pdf};
    // Only the copied page's match enters the total; a page without text adds nothing.
    report.total = sources::CombineMatches({&report.sources[0].match});
    return report;
}

TEST(Report, SourcesAppearInEveryFormat) {
    ArticleReport article = Sample();
    std::string whole;
    // Segment texts are GBK; joining their UTF-8 forms gives the article the sources are matched
    // against.
    for (const SegmentFinding& s : article.segments) whole += support::GbkToUtf8(s.text).Bytes();
    const sources::SourcesReport report = SampleSources(whole);
    // The article normalises to 13 + 8 ("然后焯水b去腥b": the tag's letter stays) + 9 + 9
    // = 39 characters; the page holds "红烧肉的做法先把五花肉切块然后焯水", 17 of them.
    ASSERT_EQ(report.sources[0].match.matchedChars, 17);
    ASSERT_EQ(report.articleChars, 39);
    article.sources = &report;

    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(JsonReport({article}, kContext)))
                                 .object()["articles"].toArray().at(0).toObject();
    const QJsonArray list = json["sources"].toArray();
    ASSERT_EQ(list.size(), 2);
    // Share is matched over article characters: 17 / 39 = 0.4358…
    EXPECT_DOUBLE_EQ(list.at(0)["share"].toDouble(), 17.0 / 39);
    EXPECT_EQ(list.at(0)["matched_chars"].toInt(), 17);
    EXPECT_EQ(list.at(0)["passages"].toArray().at(0)["page_text"].toString(),
              u"红烧肉的做法：先把五花肉切块，然后焯水"_qs);
    EXPECT_EQ(list.at(0)["engines"].toArray().at(1).toString(), u"weixin"_qs);
    EXPECT_EQ(list.at(1)["state"].toString(), u"unverifiable"_qs);
    // An unread source has no share key, rather than 0.
    EXPECT_FALSE(list.at(1).toObject().contains("share"));
    EXPECT_DOUBLE_EQ(json["sources_total"]["total_share"].toDouble(), 17.0 / 39);
    const QJsonArray segments = json["segments"].toArray();
    // A segment lists every source whose candidate names it: segment 1 both, segment 2 only the
    // PDF, segment 3 none.
    EXPECT_EQ(segments.at(0)["sources"].toArray().size(), 2);
    EXPECT_EQ(segments.at(1)["sources"].toArray().size(), 1);
    EXPECT_EQ(segments.at(2)["sources"].toArray().size(), 0);

    // SkipEmptyParts drops the piece after the last CR LF; the copied page takes two rows, one for
    // the page and one for its passage.
    const QStringList rows = Q(SourcesCsvReport(article)).split(u"\r\n"_qs, Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4);  // header, the copied page and its passage, the PDF
    EXPECT_TRUE(rows[1].startsWith(u"1,https://news.example.com/a?x=1&y=2,"_qs)) << rows[1].toStdString();
    // The printed share is cut, not rounded: 43.58…% shows as 43.5%.
    EXPECT_TRUE(rows[2].contains(u",43.5%,17,1,1,"_qs)) << rows[2].toStdString();
    EXPECT_TRUE(rows[2].endsWith(u",百度 搜狗微信"_qs)) << rows[2].toStdString();
    EXPECT_TRUE(rows[0].endsWith(u"来源,网址,标题,状态,原因,文字复制比,重合字数,段落,重合片段,原文内容,相似内容,检索引擎"_qs));
    // An unread source leaves share and counts empty and lists its segments separated by blanks.
    EXPECT_TRUE(rows[3].contains(u"无法核对,PDF 文件，无法核对,,,1 2"_qs)) << rows[3].toStdString();

    const QString html = Q(HtmlReport(article, kContext));
    EXPECT_TRUE(html.contains(u"总文字复制比：43.5%"_qs));
    // The mark covers the article's written text across the segment 1/2 boundary, with its ASCII
    // comma and escaped quotes, but not the leading "=", which normalisation drops.
    EXPECT_TRUE(html.contains(u"<mark>红烧肉的做法,先把&quot;五花肉&quot;切块然后焯水</mark>"_qs)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"红烧肉&lt;大全&gt;"_qs));
    EXPECT_FALSE(html.contains(u"<大全>"_qs));
    EXPECT_TRUE(html.contains(u"无法核对：PDF 文件"_qs));
    // The caption counts pages, not pages per segment.
    EXPECT_TRUE(html.contains(u"该文章在网络上有：1篇相似文章"_qs));
    // The sources' separators are UTF-8 like the rest of the file.
    EXPECT_FALSE(html.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(html.contains(u"43.5% · "_qs));
}

}  // namespace
}  // namespace tallowin::report

namespace tallowin::report {
namespace {

// The sample's sources judged: the page holds segment 1 and runs on into the
// start of segment 2, which the engine did not flag; segment 1's other page is
// a PDF; segments 3 and 4 were not read.
TEST(Report, VerdictsMarkEachPassageInEveryFormat) {
    ArticleReport article = Sample();
    // The article is the joined segments, so every segment maps onto it and verdicts can cover
    // written text.
    for (const SegmentFinding& s : article.segments) article.article += support::GbkToUtf8(s.text).Bytes();
    const sources::SourcesReport report = SampleSources(article.article);
    article.sources = &report;
    // Read segments hold 13 + 8 = 21 characters; 17 are on the page (81%), 4 of them in segment 2,
    // which the engine did not flag (19%), and "b去腥b" is original: 4 / 21 = 19%. Segments 3 and 4
    // are left out of every figure.
    const std::string headline =
        U8(u8"核对来源后：原创 19%（已核实抄袭 81%，其中 19% 搜索引擎未标出；1段未能检索，1段未检查，不计）");

    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(JsonReport({article}, kContext)))
                                 .object()["articles"].toArray().at(0).toObject();
    EXPECT_EQ(json["verified_chars"].toInt(), 17);
    EXPECT_EQ(json["verified_unflagged_chars"].toInt(), 4);
    EXPECT_EQ(json["unverified_chars"].toInt(), 0);
    EXPECT_EQ(json["engine_only_chars"].toInt(), 0);
    EXPECT_EQ(json["original_chars"].toInt(), 4);
    EXPECT_EQ(json["verdict_originality"].toInt(), 19);
    EXPECT_EQ(json["verdict_text"].toString(), Q(headline));
    const QJsonArray segments = json["segments"].toArray();
    // Half verified, half original: the graver verdict is the row's.
    EXPECT_EQ(segments.at(1)["verdict"].toString(), u"verified"_qs);
    const QJsonArray runs = segments.at(1)["verdicts"].toArray();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.at(0)["text"].toString(), u"然后焯水"_qs);
    EXPECT_EQ(runs.at(0)["chars"].toInt(), 4);
    EXPECT_EQ(runs.at(0)["source"].toString(), u"https://news.example.com/a?x=1&y=2"_qs);
    EXPECT_EQ(runs.at(1)["verdict"].toString(), u"original"_qs);
    // The original run's text is the article as written, tags included, and has no source since no
    // page holds it.
    EXPECT_EQ(runs.at(1)["text"].toString(), u"<b>去腥</b>"_qs);
    EXPECT_FALSE(runs.at(1).toObject().contains("source"));
    // The segment's PDF was not read, but the other page holds all of it, marks and all.
    ASSERT_EQ(segments.at(0)["verdicts"].toArray().size(), 1);
    EXPECT_EQ(segments.at(0)["verdicts"].toArray().at(0)["text"].toString(), u"=红烧肉的做法,先把\"五花肉\"切块"_qs);
    EXPECT_EQ(segments.at(0)["verified_chars"].toInt(), 13);
    // Failed and unchecked segments get "unread" and contribute no original characters.
    EXPECT_EQ(segments.at(2)["verdict"].toString(), u"unread"_qs);
    EXPECT_EQ(segments.at(2)["original_chars"].toInt(), 0);

    const QStringList csv = Q(CsvReport(article).substr(3)).split(u"\r\n"_qs);
    EXPECT_TRUE(csv[0].endsWith(u",相似网页地址,检索引擎,核对结论"_qs)) << csv[0].toStdString();
    EXPECT_TRUE(csv[1].endsWith(u",已核实"_qs)) << csv[1].toStdString();
    EXPECT_TRUE(csv[2].endsWith(u",已核实 4 字，原创 4 字"_qs)) << csv[2].toStdString();
    EXPECT_TRUE(csv[3].endsWith(u",未能检索"_qs)) << csv[3].toStdString();

    const QString html = Q(HtmlReport(article, kContext));
    EXPECT_TRUE(html.contains(u"<strong>"_qs + Q(headline).toHtmlEscaped() + u"</strong>"_qs));
    EXPECT_TRUE(html.contains(u"搜索引擎（按段计，核对来源前）"_qs));
    EXPECT_TRUE(html.contains(u"仅搜索引擎标红：网页里没有，计为原创"_qs));  // the legend
    // Segment 2 in two stretches, the verified one naming the page that proves it.
    const QRegularExpression verified(
        u"<span id=\"s2\" data-segment=\"2\" data-state=\"original\" data-verdict=\"verified\" [^>]*"
        u"title=\"第 2 段\n已核实：搜索引擎没有标出，但网页 \\[1\\] 红烧肉&lt;大全&gt; 含有这段文字（占全文 43.5%）\""
        u"[^>]*>然后焯水</span><span data-segment=\"2\" data-state=\"original\" data-verdict=\"original\"[^>]*>"
        u"&lt;b&gt;去腥"_qs);
    EXPECT_TRUE(verified.match(html).hasMatch()) << html.toStdString();
    // Without the sources nothing of it shows.
    article.sources = nullptr;
    EXPECT_FALSE(Q(HtmlReport(article, kContext)).contains(u"data-verdict"_qs));
    EXPECT_FALSE(Q(JsonReport({article}, kContext)).contains(u"verdict"_qs));
    EXPECT_FALSE(Q(CsvReport(article)).contains(u"核对结论"_qs));
}

}  // namespace
}  // namespace tallowin::report
