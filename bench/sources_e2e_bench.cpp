// SPDX-License-Identifier: GPL-3.0-or-later
// The sources of a 3,000-character article on the search stand-in: 30 pages,
// each answered after 300 ms, fetched and compared; prints the wall time.
// Run from the build tree: bench/sources_e2e_bench
// Target: under 4 s.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/TextOps.h"
#include "sources/PageText.h"
#include "sources/Verify.h"
#include "support/CodePages.h"
#include "testing/ServerProcess.h"

namespace {

using tallowin::common::Text;
namespace check = tallowin::check;
namespace sources = tallowin::sources;

// Corpus articles served as plain pages (the others are the slow, huge, refused ... kinds).
const char* const kPlain[][2] = {
    {"01-hongshaorou.txt", "01-hongshaorou"},  {"11-shouchong.txt", "11-shouchong-rumen"},
    {"12-paobu.txt", "12-paobu-xinshou"},      {"13-jizhang.txt", "13-jizhang-cunqian"},
    {"14-jiaquan.txt", "14-xinfang-chujiaquan"}, {"15-shimian.txt", "15-shimian-zhumian"},
    {"16-yunnan.txt", "16-yunnan-yuji"},       {"17-jidangeng.txt", "17-jidangeng"},
    {"18-gougou-xiatian.txt", "18-gougou-xiatian"},    {"19-fushi.txt", "19-baobao-fushi"},
};

std::string CorpusBody(const std::string& name) {
    std::ifstream in(std::string(TALLOWIN_SOURCE_DIR) + "/tools/search-replica/corpus/" + name);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string body = all.substr(all.find("\n\n") + 2);
    std::erase_if(body, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
    return body;
}

}  // namespace

int main() {
    tallowin::test_servers::ServerProcess replica(
        {std::string(TALLOWIN_SOURCE_DIR) + "/tools/search-replica/search-replica", "--port", "0",
         "--source-port", "0", "--source-delay-ms", "300"},
        true);
    const std::string& line = replica.FirstLine();
    const std::size_t at = line.find("source_port=");
    if (at == std::string::npos) {
        std::fprintf(stderr, "the stand-in did not start: %s\n", line.c_str());
        return 1;
    }
    const int sourcePort = std::atoi(line.c_str() + at + 12);
    const std::string base = "http://127.0.0.1:" + std::to_string(sourcePort) + "/source/";

    // The article: the plain corpus articles in turn, then words of the writer's
    // own (common ideographs in a pseudo-random order) up to 3,000 characters.
    std::string article;
    for (const auto& entry : kPlain) article += CorpusBody(entry[0]);
    int characters = static_cast<int>(
        std::count_if(article.begin(), article.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    unsigned seed = 12345;
    for (; characters < 3000; ++characters) {
        seed = seed * 1103515245u + 12345u;
        tallowin::support::AppendUtf8(article, 0x4E00 + (seed >> 16) % 3760);
    }
    // 30 distinct pages: each plain article under three addresses, one per segment.
    std::vector<check::SegmentFinding> findings;
    for (int n = 0; n < 30; ++n) {
        check::SegmentFinding f;
        f.number = n + 1;
        f.state = check::SegmentState::Similar;
        check::FoundPage page;
        page.url = Text(base + kPlain[n % 10][1] + "?copy=" + std::to_string(n / 10));
        page.address = page.url;
        page.similar = true;
        f.similarPages.push_back(page);
        findings.push_back(f);
    }
    const auto start = std::chrono::steady_clock::now();
    sources::VerifyOptions options;
    options.limits.addresses.Allow({"127.0.0.1", sourcePort});  // the stand-in's pages are on this machine
    const sources::SourcesReport report = sources::VerifySources(article, findings, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int fetched = 0;
    for (const sources::SourceResult& r : report.sources) fetched += r.page.state == sources::FetchState::Fetched;
    std::printf("article %d characters, %zu pages answered after 300 ms, %d fetched\n", report.articleChars,
                report.sources.size(), fetched);
    std::printf("total share %s, wall %.2f s (target < 4 s)\n",
                sources::SharePercent(report.total.totalShare).c_str(), seconds);
    return fetched == 30 ? 0 : 1;
}
