// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which passages of an article a page holds: every run of at least `minimumRun`
// normalised characters the two share, each extended to its maximal length.
// The article is indexed once by hashed character runs; each page is then one
// linear pass, so fifty pages cost fifty reads of a page, never article x page.

#include <cstdint>
#include <string>
#include <vector>

#include "sources/Normalise.h"

namespace tallowin::sources {

inline constexpr int kDefaultMinimumRun = 13;

// One shared passage. Offsets and lengths are bytes of the original texts
// (the article, the page's visible text), 0-based; `chars` counts normalised
// characters.
struct Passage {
    int articleOffset = 0;
    int articleLength = 0;
    int pageOffset = 0;
    int pageLength = 0;
    int chars = 0;
    // The same in normalised characters.
    int articleIndex = 0;
    int pageIndex = 0;
};

struct PageMatch {
    int articleChars = 0;  // normalised characters of the article
    int matchedChars = 0;  // 重合字数: article characters found on the page
    // Passages in the page's order; a page quoting the article twice gives two
    // passages over the same article characters.
    std::vector<Passage> passages;
    // Per normalised article character: found on this page.
    std::vector<bool> covered;

    // 文字复制比: share of the article found on the page, 0 to 1.
    double Share() const {
        return articleChars > 0 ? static_cast<double>(matchedChars) / articleChars : 0.0;
    }
};

class ArticleIndex {
public:
    ArticleIndex(NormalisedText article, int minimumRun = kDefaultMinimumRun);

    PageMatch Match(const NormalisedText& page) const;

    const NormalisedText& Article() const { return article_; }
    int MinimumRun() const { return k_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        int group = -1;  // -1: empty
    };
    int Lookup(std::uint64_t hash) const;

    // One bit per hash fingerprint, small enough to stay in the first-level
    // cache: most runs of a page are in no article, and this tells so at once.
    bool MayHold(std::uint64_t mixed) const {
        const std::uint64_t bit = mixed >> (64 - kFilterBits);
        return (filter_[bit >> 6] >> (bit & 63)) & 1U;
    }
    static constexpr int kFilterBits = 17;

    NormalisedText article_;
    int k_;
    std::vector<std::uint64_t> filter_;
    std::uint64_t topPower_ = 1;  // base^(k-1)
    std::vector<Slot> slots_;
    int shift_ = 0;
    // Identical runs of the article form one group: the first position and a
    // chain through the others.
    std::vector<int> groupFirst_;
    std::vector<int> groupOfWindow_;  // -1 for a window lost to a hash collision
    std::vector<int> nextInGroup_;
};

// Over all sources: 总文字复制比 and the largest single share.
struct SourcesTotal {
    int articleChars = 0;
    int matchedChars = 0;  // article characters found on any source
    double totalShare = 0;
    double largestShare = 0;
    int largestSource = -1;  // index into the matches given, -1 for none
};
SourcesTotal CombineMatches(const std::vector<const PageMatch*>& matches);

// A share as the reports show it: "37.5%".
std::string SharePercent(double share);

// The rolling hash alone over a text, as the matching reads a page; the
// baseline the matching benchmark compares with.
std::uint64_t RollingHashPass(const std::u32string& chars, int minimumRun = kDefaultMinimumRun);

}  // namespace tallowin::sources
