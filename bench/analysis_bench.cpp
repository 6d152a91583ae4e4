// SPDX-License-Identifier: GPL-3.0-or-later
// The result-page reading and analysis against the bare work underneath them:
// the classic analysis against a bare PCRE2 JIT scan of its block pattern, the
// DOM reading of today's layout against libxml2's bare parse of the same page;
// pages built to hurt a reader; the segmentation of a long article and the
// wide-to-GBK conversion.
//
//   cmake --preset release && cmake --build --preset release --target analysis_bench
//   build/release/bench/analysis_bench
//
// Targets: the whole classic analysis of the generated 600 KB page within 3x of
// the bare scan of the same page; the reading of a 1.7 MB page of today's layout
// (and of the 2022 page in ../shared/fixtures/serp-measure/ when it is there)
// within 1.5x of the bare parse of the same page; every hostile page ends with a
// defined kind; SegmentArticle over 1 MB under 20 ms.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "check/PageReading.h"
#include "check/ResultPageAnalysis.h"
#include "check/Segmentation.h"
#include "common/TextOps.h"
#include "platform/CodePage.h"
#include "support/CodePages.h"

namespace {

using tallowin::common::Text;
using tallowin::common::TextArray;

// A result page in the layout the analysis reads: a head with style and script,
// then about 600 KB of result blocks, one per line, with em marks, a date span
// and the footer links and tools of a real block; every third one is similar.
Text GeneratedPage() {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>原创度检查_百度搜索</title>"
        "<style>.c-container{width:538px;font-size:13px}.c-abstract{word-break:break-all}</style>"
        "<script>var bds={se:{},comm:{ishome:0,sid:\"1426_21089_18560\",queryEnc:\"%D4%AD\"}};"
        "</script></head><body><div id=\"wrapper\"><div id=\"content_left\">\n";
    const Text similarTitle = "<em>文章原创度检查</em>工具";
    const Text plainTitle = "文章<em>原创度</em>检查工具的使用方法和常见问题_百度经验";
    const Text similarAbstract =
        "<span class=\" newTimeFactor_before_abs m\">2019年4月28日&nbsp;-&nbsp;</span>"
        "<em>文章原创度检查是指用工具把文章分成若干段</em>，逐段<em>在搜索引擎上查找</"
        "em>相同的句子。";
    const Text plainAbstract =
        "<span class=\" newTimeFactor_before_abs m\">2020年1月3日&nbsp;-&nbsp;</span>"
        "写作者在发布之前，常常想知道自己的<em>文章</em>在网上是否已有相似的内容，"
        "于是有了各种<em>原创度</em>检测的办法，本文介绍其中最常用的几种，并比较它们的优缺点。";
    int block = 0;
    while (page.size() < std::size_t{600} * 1024) {
        const bool similar = block % 3 == 0;
        const std::string n = std::to_string(block + 1);
        const std::string link =
            "http://www.baidu.com/link?url=Kq3dF7pLx9Vb2Rm" + n + "Tz8Wc1Ny5Hs0Je6Ua4Gi";
        page += "<div class=\"result c-container \" id=\"" + n +
                "\" srcid=\"1599\" tpl=\"se_com_default\" data-click=\"{&quot;rsv_bdr&quot;:"
                "&quot;0&quot;,&quot;p5&quot;:" +
                n + "}\"><h3 class=\"t\"><a href=\"" + link +
                "\" target=\"_blank\" data-click=\"{'F':'778317EA','F1':'9D73F1E4','T':'1426','y':"
                "'FDFBF6F7'}\">" +
                (similar ? similarTitle : plainTitle).Bytes() +
                "</a></h3><div class=\"c-abstract\">" +
                (similar ? similarAbstract : plainAbstract).Bytes() +
                "</div><div class=\"f13\"><a target=\"_blank\" href=\"" + link +
                "\" class=\"c-showurl\" style=\"text-decoration:none;\">jingyan.baidu.com/article/"
                "a3aad71a&nbsp;</a><div class=\"c-tools\" id=\"tools_" +
                n + "\" data-tools='{\"title\":\"文章原创度检查工具\",\"url\":\"" + link +
                "\"}'><a class=\"c-tip-icon\"><i class=\"c-icon c-icon-triangle-down-g\"></i></a>"
                "</div><span class=\"c-icons-outer\"><span class=\"c-icons-inner\"></span></span>"
                " - <a data-click=\"{'rsv_snapshot':'1'}\" href=\"http://cache.baiducontent.com/"
                "c?m=9d78d513d9d431a94f9d" +
                n +
                "&amp;p=8b2a971d\" target=\"_blank\" class=\"m\">"
                "百度快照</a></div></div>\n";
        ++block;
    }
    page += "</div></div></body></html>\n";
    return Text(std::move(page));
}

const Text& Page() {
    static const Text page = GeneratedPage();
    return page;
}

void BM_AnalyseGeneratedPage(benchmark::State& state) {
    const Text& page = Page();
    int count = 0;
    int blocks = 0;
    TextArray urls;
    for (auto _ : state) {
        tallowin::check::AnalyseResultPage(tallowin::check::SimilarityThreshold, page, count, urls,
                                           &blocks);
        benchmark::DoNotOptimize(count);
    }
    state.counters["blocks"] = blocks;
    state.counters["similar"] = count;
    state.SetBytesProcessed(state.iterations() * page.Length());
}
BENCHMARK(BM_AnalyseGeneratedPage)->Unit(benchmark::kMillisecond);

// What a regex engine must do at least: one JIT scan of the block pattern over
// the page already in UTF-16, collecting the matches and nothing else.
void BM_BarePcre2BlockScan(benchmark::State& state) {
    const Text& page = Page();
    const std::u16string wide = tallowin::platform::MultiByteToWide(page.View(), 936);
    const std::string patternBytes =
        tallowin::common::ReplaceAll(tallowin::check::ResultBlockPattern, "#引号", "\"").Bytes();
    const std::u16string pattern = tallowin::platform::MultiByteToWide(patternBytes, 936);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_UTF, &error, &errorOffset, nullptr);
    if (code == nullptr || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(wide.data());
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        PCRE2_SIZE offset = 0;
        while (offset <= wide.size() &&
               pcre2_jit_match(code, subject, wide.size(), offset, 0, match, nullptr) > 0) {
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
            ++matches;
            offset = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["blocks"] = matches;
    state.SetBytesProcessed(state.iterations() * page.Length());
    pcre2_match_data_free(match);
    pcre2_code_free(code);
}
BENCHMARK(BM_BarePcre2BlockScan)->Unit(benchmark::kMillisecond);

// ---- today's layout

// A result page of today's layout, about 1.7 MB as the engine's are: a head of
// styles and scripts, then cards of 2026 and results of 2022 in turn, each with
// the comment of JSON the engine puts beside it (holding decoy copies with em),
// a card among them and related searches at the end; every third result similar.
Text TodaysPage() {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>原创度检查_百度搜索</title>";
    // The engine's pages carry some 400 KB of inline style and script.
    std::string style = "<style>";
    for (int i = 0; style.size() < std::size_t{150} * 1024; ++i) {
        style += ".c-container-" + std::to_string(i) +
                 "{width:538px;font-size:13px;line-height:1.54;word-wrap:break-word}";
    }
    page += style + "</style>";
    std::string script = "<script>var s_session={\"sid\":\"1426_21089\",\"titles\":[";
    for (int i = 0; script.size() < std::size_t{250} * 1024; ++i) {
        script += "\"<em>文章原创度检查</em>工具" + std::to_string(i) + "\",";
    }
    page += script + "\"\"]};</script></head><body><div id=\"content_left\">\n";
    page +=
        "<div class=\"result-op c-container xpath-log new-pmd\" tpl=\"ai_agent_distribute\" "
        "mu=\"https://nourl.ubs.baidu.com/61344\"><h3 class=\"cosc-title t\"><a "
        "href=\"https://chat.baidu.com/\"><em>文章原创度检查</em></a></h3></div>\n";
    const std::string similarTitle = "<em>文章原创度检查</em>工具";
    const std::string plainTitle = "文章<em>原创度</em>检查工具的使用方法和常见问题_百度经验";
    const std::string similarAbstract =
        "<em>文章原创度检查是指用工具把文章分成若干段</em>，逐段<em>在搜索引擎上查找</em>"
        "相同的句子。";
    const std::string plainAbstract =
        "写作者在发布之前，常常想知道自己的<em>文章</em>在网上是否已有相似的内容，"
        "于是有了各种<em>原创度</em>检测的办法，本文介绍其中最常用的几种，并比较它们的优缺点。";
    std::string json = "{\"tplData\":{\"ttsInfo\":{\"ext\":\"";
    while (json.size() < std::size_t{6} * 1024) json += "%E5%8E%9F%E5%88%9B%E5%BA%A6%E6%A3%80%E6%9F%A5";
    json += "\"}}}";
    for (int n = 1; page.size() < std::size_t{1700} * 1024; ++n) {
        const bool similar = n % 3 == 1;
        const std::string& title = similar ? similarTitle : plainTitle;
        const std::string& abstract = similar ? similarAbstract : plainAbstract;
        const std::string id = std::to_string(n);
        const std::string link = "http://www.baidu.com/link?url=Kq3dF7pLx9Vb2Rm" + id + "Tz8Wc1";
        const std::string decoy =
            "<!--s-data:{\"title\":\"<em>" + title + "</em>\",\"data\":" + json + "}-->";
        if (n % 2 == 1) {
            page += "<div class=\"result c-container xpath-log new-pmd\"\n srcid=\"1599\"\n id=\"" +
                    id + "\"\n tpl=\"www_index\"\n mu=\"https://www.example.com/" + id +
                    "\"\n nr=\"1\">\n<div class=\"cosc-card\"><div class=\"title-box_6uu5k\"><h3 "
                    "class=\"cosc-title t\n title_4QsBx\n\" data-module=\"title\"><a "
                    "class=\"cosc-title-a\" href=\"" +
                    link + "\" target=\"_blank\" href=\"" + link +
                    "\"><span class=\"cosc-title-slot\"><span class=\"tts-b-hl\" "
                    "data-click=\"{&quot;F&quot;:&quot;778317EA&quot;,&quot;T&quot;:1786030617}\">"
                    "<!--s-text-->" +
                    title + "<!--/s-text--></span></span></a></h3></div>" + decoy +
                    "<div data-module=\"abstract\"><div class=\"summary-gap_68jXq\"><span "
                    "class=\"prefix-time_650Xx\">3天前</span><span class=\"  summary-text_15QGa "
                    "click-area\">" +
                    abstract + "</span></div></div><div class=\"cosc-source\"><a href=\"" + link +
                    "\"><span>www.example.com/</span><div data-feedback=\"{&quot;url&quot;:&quot;"
                    "https://www.example.com/" +
                    id + "&quot;}\" class=\"cosc-feedback\"><i></i></div></a></div></div></div>\n";
        } else {
            page += "<div class=\"result c-container xpath-log new-pmd\"\n srcid=\"1599\"\n id=\"" +
                    id + "\"\n tpl=\"se_com_default\"\n mu=\"https://www.example.net/" + id +
                    "\">\n<div class=\"c-container\">" + decoy +
                    "<div has-tts=\"true\"><h3 class=\"c-title t tts-title\"><a\n "
                    "data-click=\"{\n'F':'778F37EA'\n}\"\n href = \"" +
                    link + "\"\n target=\"_blank\">" + title +
                    "</a></h3><div><div class=\"c-gap-top-small\"><span "
                    "class=\"c-color-gray2\">6小时前 </span><span class=\"content-right_8Zs40\">" +
                    abstract + "</span><div class=\"c-row source_1Vdff\"><a href=\"" + link +
                    "\"><span class=\"c-color-gray\">网站</span></a></div></div></div></div>"
                    "</div></div>\n";
        }
        if (n == 3) {
            page +=
                "<div class=\"result-op c-container new-pmd\" tpl=\"recommend_list\" "
                "mu=\"http://28608.recommend_list.baidu.com\"><h3><a href=\"/s?wd=x\">大家还在搜"
                "</a></h3></div>\n";
        }
    }
    page +=
        "</div><div class=\"result-molecule new-pmd\" tpl=\"app/rs\"><a href=\"/s?wd=x\">"
        "<em>原创度</em>检查</a></div></body></html>\n";
    return Text(std::move(page));
}

const Text& Todays() {
    static const Text page = TodaysPage();
    return page;
}

const Text kResultAddress = "https://www.baidu.com/s?wd=%D4%AD";

void BM_ReadPage(benchmark::State& state, const Text& html) {
    tallowin::check::PageReading reading;
    for (auto _ : state) {
        reading = tallowin::check::ReadResultPage(tallowin::check::SimilarityThreshold, html,
                                                  kResultAddress);
        benchmark::DoNotOptimize(reading.similarCount);
    }
    state.counters["results"] = static_cast<double>(reading.results.size());
    state.counters["similar"] = reading.similarCount;
    state.counters["dom"] = reading.domReading;
    state.counters["kind"] = static_cast<double>(reading.kind);
    state.SetBytesProcessed(state.iterations() * html.Length());
}

// What the DOM reading must do at least: libxml2's HTML parse of the page as
// the system holds it (GBK, decoded by the parser as the reading has it do)
// and freeing the tree.
void BM_BareLibxml2Parse(benchmark::State& state, const Text& page) {
    constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                             HTML_PARSE_NONET | HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC;
    long nodes = 0;
    for (auto _ : state) {
        xmlDoc* doc = htmlReadMemory(page.CStr(), page.Length(), nullptr, "CP936", kOptions);
        nodes = doc != nullptr ? static_cast<long>(xmlChildElementCount(xmlDocGetRootElement(doc)))
                               : -1;
        xmlFreeDoc(doc);
    }
    state.counters["root_children"] = static_cast<double>(nodes);
    state.SetBytesProcessed(state.iterations() * page.Length());
}

void BM_ReadTodaysPage(benchmark::State& state) { BM_ReadPage(state, Todays()); }
BENCHMARK(BM_ReadTodaysPage)->Unit(benchmark::kMillisecond);
void BM_BareLibxml2ParseTodaysPage(benchmark::State& state) {
    BM_BareLibxml2Parse(state, Todays());
}
BENCHMARK(BM_BareLibxml2ParseTodaysPage)->Unit(benchmark::kMillisecond);

// ---- pages built to hurt a reader: each must end, with a defined kind

Text Repeated(const std::string& piece, std::size_t bytes) {
    std::string page;
    while (page.size() < bytes) page += piece;
    return Text(std::move(page));
}

Text Times(const std::string& piece, int count, const std::string& head = "",
           const std::string& tail = "") {
    std::string page = head;
    page.reserve(head.size() + piece.size() * static_cast<std::size_t>(count) + tail.size());
    for (int i = 0; i < count; ++i) page += piece;
    return Text(page + tail);
}

Text Nested(const std::string& open, const std::string& close, int depth,
            const std::string& inner) {
    std::string page = "<html><body>";
    for (int i = 0; i < depth; ++i) page += open;
    page += inner;
    for (int i = 0; i < depth; ++i) page += close;
    return Text(page + "</body></html>");
}

void RegisterHostilePages() {
    static std::vector<Text> pages;  // outlives the benchmarks that refer to it
    static std::vector<std::string> names;
    pages.reserve(8);
    // 5 MB on one line, full of block starts that never complete.
    names.push_back("OneLineOfUnmatchedBlockStarts5MB");
    pages.push_back(Repeated(
        "<div class=\"result c-container x\" id=\"1\"><h3 class=\"t\"><a href=\"http://a/\" "
        "x=\"y\">title <em>red</em></a></h3><div class=\"other\">text</div></div>",
        std::size_t{5} * 1024 * 1024));
    // A classic block whose title holds 20,000 em and span starts, nested.
    names.push_back("ClassicTitleOfNestedEmAndSpan");
    {
        std::string title;
        for (int i = 0; i < 20000; ++i) title += "<em><span>字";
        title += "</em>";
        pages.push_back(
            Text("<div class=\"result c-container \"><h3 class=\"t\"><a href=\"http://a/\">" +
                 title + "</a></h3><div class=\"c-abstract\">x</div></div>\n"));
    }
    // Today's layout with its title 20,000 em and span elements deep.
    names.push_back("DomTitleOfNestedEmAndSpan");
    pages.push_back(Nested("<em><span>", "</span></em>", 20000, "字"));
    pages.back() = Text("<div class=\"result c-container\"\n><h3><a href=\"http://a/\">" +
                        pages.back().Bytes() + "</a></h3></div>");
    // 100,000 result blocks in the classic layout, and 100,000 of today's.
    names.push_back("HundredThousandClassicBlocks");
    pages.push_back(Times(
        "<div class=\"result c-container \"><h3 class=\"t\"><a href=\"http://a/\"><em>ab</em>c"
        "</a></h3><div class=\"c-abstract\">d</div></div>\n",
        100000));
    names.push_back("HundredThousandDomResults");
    pages.push_back(Times(
        "<div class=\"result c-container\"\n mu=\"https://a/\"><h3><a href=\"http://a/\"><em>ab"
        "</em>c</a></h3><span class=\"content-right_1\">d</span></div>\n",
        100000, "<html><body>", "</body></html>"));
    // 100,000 nested divs around a result.
    names.push_back("HundredThousandNestedDivs");
    pages.push_back(Nested("<div>", "</div>", 100000,
                           "<div class=\"result c-container\"\n><h3><a href=\"http://a/\">"
                           "<em>ab</em></a></h3></div>"));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        benchmark::RegisterBenchmark(("BM_ReadHostilePage/" + names[i]).c_str(), BM_ReadPage,
                                     std::cref(pages[i]))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

// The 2022 page kept beside the project for measuring (its licence keeps it
// out of the repository): read from where it lies, skipped when it is not there.
void RegisterMeasurePage() {
    const std::filesystem::path path =
        TALLOWIN_SHARED_FIXTURES "/serp-measure/yaklang__yaklang__baidu-serp-2022-12.html";
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "analysis_bench: %s is not there; its benchmarks are skipped\n",
                     path.c_str());
        return;
    }
    static Text page;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    page = tallowin::support::Utf8ToGbk(Text(bytes.str()));
    benchmark::RegisterBenchmark("BM_ReadPage/serp-measure-2022", BM_ReadPage, std::cref(page))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BareLibxml2Parse/serp-measure-2022", BM_BareLibxml2Parse,
                                 std::cref(page))
        ->Unit(benchmark::kMillisecond);
}

void BM_AnalyseRealPage(benchmark::State& state, const Text& page) {
    int count = 0;
    TextArray urls;
    for (auto _ : state) {
        tallowin::check::AnalyseResultPage(tallowin::check::SimilarityThreshold, page, count, urls);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * page.Length());
}

void BM_SegmentArticle(benchmark::State& state) {
    // 1 MB of Chinese prose with blanks, full-width blanks and CR LF paragraph ends.
    const Text paragraph =
        "写作者在发布之前， 常常想知道自己的文章在网上是否已有相似的内容。　"
        "于是有了各种原创度检测的办法 and some ASCII words.\r\n";
    std::string article;
    while (article.size() < std::size_t{1024} * 1024) article += paragraph.Bytes();
    const Text text(std::move(article));
    for (auto _ : state) {
        TextArray segments;
        tallowin::check::SegmentArticle(text, segments);
        benchmark::DoNotOptimize(segments.data());
    }
    state.SetBytesProcessed(state.iterations() * text.Length());
}
BENCHMARK(BM_SegmentArticle)->Unit(benchmark::kMillisecond);

void BM_WideBufferToGbk(benchmark::State& state) {
    // 1 MB of UTF-16LE: Chinese, ASCII and a character GBK lacks.
    const std::u16string piece = u"原创度检查 originality check 한";
    std::u16string wide;
    while (wide.size() * 2 < std::size_t{1024} * 1024) wide += piece;
    tallowin::common::Bytes bytes(wide.size() * 2);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
    }
    for (auto _ : state) {
        const Text text = tallowin::support::WideBufferToGbk(bytes);
        benchmark::DoNotOptimize(text.Length());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_WideBufferToGbk)->Unit(benchmark::kMillisecond);

void RegisterRealPages() {
    static std::vector<Text> pages;  // outlives the benchmarks that refer to it
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(TALLOWIN_FIXTURES "/serp")) {
        if (entry.path().extension() == ".html") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    pages.reserve(paths.size());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        pages.push_back(tallowin::support::Utf8ToGbk(Text(bytes.str())));
        benchmark::RegisterBenchmark(("BM_AnalyseRealPage/" + path.stem().string()).c_str(),
                                     BM_AnalyseRealPage, std::cref(pages.back()))
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRealPages();
    RegisterMeasurePage();
    RegisterHostilePages();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
