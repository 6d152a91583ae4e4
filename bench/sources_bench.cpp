// SPDX-License-Identifier: GPL-3.0-or-later
// Matching an article of 5,000 characters against 50 pages of 20,000 each,
// against one bare pass of the same rolling hash over the same normalised
// texts, in the same run; prints both times and their ratio.
// Run from a Release build tree: bench/sources_bench [rounds, default 30]
// Target: ratio <= 4.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "sources/Matching.h"

namespace {

using tallowin::sources::ArticleIndex;
using tallowin::sources::NormalisedText;

constexpr int kArticleChars = 5000;
constexpr int kPages = 50;
constexpr int kPageChars = 20000;
constexpr int kPool = 3500;  // distinct characters of ordinary Chinese text
constexpr char32_t kFirstIdeograph = 0x4E00;

NormalisedText Positions(std::u32string chars) {
    NormalisedText t;
    t.chars = std::move(chars);
    for (int i = 0; i < t.Size(); ++i) {
        t.start.push_back(2 * i);
        t.end.push_back(2 * i + 2);
    }
    return t;
}

std::u32string RandomText(std::mt19937& random, int length) {
    std::uniform_int_distribution<int> pick(0, kPool - 1);
    std::u32string s;
    for (int i = 0; i < length; ++i) s += kFirstIdeograph + static_cast<char32_t>(pick(random));
    return s;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::mt19937 random(20261212);
    const std::u32string article = RandomText(random, kArticleChars);
    // Each page holds three passages of the article, of 40, 200 and 600 characters.
    std::vector<NormalisedText> pages;
    for (int p = 0; p < kPages; ++p) {
        std::u32string page = RandomText(random, kPageChars);
        const int lengths[] = {40, 200, 600};
        for (int k = 0; k < 3; ++k) {
            const int from = (p * 97 + k * 1500) % (kArticleChars - lengths[k]);
            const int at = 2000 + k * 6000;
            page.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(lengths[k]),
                         article, static_cast<std::size_t>(from), static_cast<std::size_t>(lengths[k]));
        }
        pages.push_back(Positions(std::move(page)));
    }
    const NormalisedText normalisedArticle = Positions(article);

    double bestBare = 1e9;
    double bestMatch = 1e9;
    std::uint64_t sink = 0;
    long matched = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        sink ^= tallowin::sources::RollingHashPass(normalisedArticle.chars);
        for (const NormalisedText& page : pages) sink ^= tallowin::sources::RollingHashPass(page.chars);
        bestBare = std::min(bestBare, Seconds(start));

        start = std::chrono::steady_clock::now();
        const ArticleIndex index(normalisedArticle);
        matched = 0;
        for (const NormalisedText& page : pages) matched += index.Match(page).matchedChars;
        bestMatch = std::min(bestMatch, Seconds(start));
    }
    std::printf("article %d chars, %d pages of %d chars, best of %d rounds\n", kArticleChars, kPages,
                kPageChars, rounds);
    std::printf("bare rolling hash: %.3f ms\n", bestBare * 1e3);
    std::printf("matching:          %.3f ms (%ld characters matched)\n", bestMatch * 1e3, matched);
    std::printf("ratio:             %.2f (target <= 4)\n", bestMatch / bestBare);
    return sink == 42 ? 1 : 0;
}
