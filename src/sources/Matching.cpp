// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Matching.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace tallowin::sources {

namespace {

// Multiplier of the polynomial rolling hash. All arithmetic wraps modulo 2^64.
constexpr std::uint64_t kBase = 0x100000001B3ULL;
// Spreads the hash bits before the top bits pick a table slot or a filter bit.
constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;
// Left-maximal starts tried per hit. Natural text repeats a 13-character run
// a handful of times at most; an article of one character repeated would
// otherwise give article x page passages. The coverage stays exact.
constexpr int kMaxStartsPerHit = 64;

// The weight of a window's first character, kBase to the power k-1, taken off as the window
// slides. With k=1 it is 1.
std::uint64_t Power(int k) {
    std::uint64_t p = 1;
    for (int i = 1; i < k; ++i) p *= kBase;
    return p;
}

bool SameRun(const char32_t* a, const char32_t* b, int k) {
    return std::equal(a, a + k, b);
}

}  // namespace

// Groups the k-character windows of the article by their text. `groupFirst_` is a group's first
// start, and `nextInGroup_` chains its later starts in increasing order. An open-addressed table
// maps a hash to its group, and a bit filter rejects most page windows cheaply.
ArticleIndex::ArticleIndex(NormalisedText article, int minimumRun)
    : article_(std::move(article)), k_(std::max(1, minimumRun)), topPower_(Power(k_)) {
    const int n = article_.Size();
    const int windows = n >= k_ ? n - k_ + 1 : 0;
    groupOfWindow_.assign(static_cast<std::size_t>(windows), -1);
    nextInGroup_.assign(static_cast<std::size_t>(windows), -1);
    // At least twice the windows, so at most half the slots fill and every probe reaches an empty
    // slot. Example: 100 windows give 256 slots and shift 56.
    const auto capacity = std::bit_ceil(static_cast<std::size_t>(std::max(windows, 8)) * 2);
    slots_.assign(capacity, Slot{});
    shift_ = 64 - std::countr_zero(capacity);
    filter_.assign(std::size_t{1} << (kFilterBits - 6), 0);
    if (windows == 0) return;
    const char32_t* a = article_.chars.data();
    std::vector<int> groupLast;
    std::uint64_t h = 0;
    for (int i = 0; i < k_; ++i) h = h * kBase + a[i];
    for (int i = 0; i < windows; ++i) {
        // Removes the leaving character's weight, then shifts the new one in.
        if (i > 0) h = (h - a[i - 1] * topPower_) * kBase + a[i + k_ - 1];
        const std::uint64_t bit = (h * kMix) >> (64 - kFilterBits);
        filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        std::size_t s = (h * kMix) >> shift_;
        while (slots_[s].group >= 0 && slots_[s].hash != h) s = (s + 1) & (capacity - 1);
        if (slots_[s].group < 0) {
            slots_[s] = Slot{h, static_cast<int>(groupFirst_.size())};
            groupOfWindow_[i] = static_cast<int>(groupFirst_.size());
            groupFirst_.push_back(i);
            groupLast.push_back(i);
        } else {
            const int g = slots_[s].group;
            if (!SameRun(a + groupFirst_[g], a + i, k_)) continue;  // a 64-bit collision
            groupOfWindow_[i] = g;
            nextInGroup_[groupLast[g]] = i;
            groupLast[g] = i;
        }
    }
}

// Probes from the same start as construction and stops at the first empty slot.
int ArticleIndex::Lookup(std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = (hash * kMix) >> shift_;
    while (slots_[s].group >= 0) {
        if (slots_[s].hash == hash) return slots_[s].group;
        s = (s + 1) & mask;
    }
    return -1;
}

// Slides a window over the page. Each verified hit starts a passage at each article position of
// its group and extends it right as far as both texts agree. Example, k=3, article "abcd", page
// "xabcd": j=1 gives one passage of 4, and j=2 at i=1 is skipped because it extends left.
PageMatch ArticleIndex::Match(const NormalisedText& page) const {
    PageMatch result;
    const int n = article_.Size();
    const int m = page.Size();
    result.articleChars = n;
    result.covered.assign(static_cast<std::size_t>(n), false);
    if (groupFirst_.empty() || m < k_) return result;
    std::vector<bool> groupFound(groupFirst_.size(), false);
    const char32_t* a = article_.chars.data();
    const char32_t* p = page.chars.data();
    std::uint64_t h = 0;
    for (int j = 0; j < k_; ++j) h = h * kBase + p[j];
    for (int j = 0; j + k_ <= m; ++j) {
        if (j > 0) h = (h - p[j - 1] * topPower_) * kBase + p[j + k_ - 1];
        if (!MayHold(h * kMix)) continue;
        const int g = Lookup(h);
        if (g < 0 || !SameRun(a + groupFirst_[g], p + j, k_)) continue;
        groupFound[g] = true;
        int tried = 0;
        for (int i = groupFirst_[g]; i >= 0 && tried < kMaxStartsPerHit; i = nextInGroup_[i], ++tried) {
            // Inside a passage already found from an earlier start.
            if (i > 0 && j > 0 && a[i - 1] == p[j - 1]) continue;
            int length = k_;
            while (i + length < n && j + length < m && a[i + length] == p[j + length]) ++length;
            const int ia = i + length - 1;
            const int jp = j + length - 1;
            result.passages.push_back(Passage{
                article_.start[i], article_.end[ia] - article_.start[i], page.start[j],
                page.end[jp] - page.start[j], length, i, j});
        }
    }
    // A character is found when a found run covers it.
    int coveredUntil = 0;
    const int windows = static_cast<int>(groupOfWindow_.size());
    // Every window of a found group covers its k characters, including starts past the cap.
    // Example, k=3: a found window at 2 covers 2 to 4.
    for (int i = 0; i < n; ++i) {
        if (i < windows && groupOfWindow_[i] >= 0 && groupFound[groupOfWindow_[i]])
            coveredUntil = i + k_;
        if (i < coveredUntil) {
            result.covered[i] = true;
            ++result.matchedChars;
        }
    }
    return result;
}

// Covered flags are unioned over all matches, sized by the first. The largest source is the first
// with the highest share. `totalShare` is 0 when there are no article characters.
SourcesTotal CombineMatches(const std::vector<const PageMatch*>& matches) {
    SourcesTotal total;
    std::vector<bool> any;
    for (std::size_t s = 0; s < matches.size(); ++s) {
        const PageMatch& match = *matches[s];
        if (any.empty()) {
            total.articleChars = match.articleChars;
            any.assign(match.covered.size(), false);
        }
        for (std::size_t i = 0; i < match.covered.size() && i < any.size(); ++i)
            if (match.covered[i]) any[i] = true;
        if (total.largestSource < 0 || match.Share() > total.largestShare) {
            total.largestShare = match.Share();
            total.largestSource = static_cast<int>(s);
        }
    }
    total.matchedChars = static_cast<int>(std::count(any.begin(), any.end(), true));
    total.totalShare =
        total.articleChars > 0 ? static_cast<double>(total.matchedChars) / total.articleChars : 0.0;
    return total;
}

std::string SharePercent(double share) {
    constexpr double kPerMille = 1000.0;
    // One decimal, rounded down, so that a share short of the whole never reads 100%.
    const double tenths = std::floor(share * kPerMille + 1e-9);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", tenths / 10.0);
    return buffer;
}

// XORs the top 24 bits of each mixed window hash, using the same rolling hash as Match. Text
// shorter than the run gives 0.
std::uint64_t RollingHashPass(const std::u32string& chars, int minimumRun) {
    const int k = std::max(1, minimumRun);
    const int m = static_cast<int>(chars.size());
    if (m < k) return 0;
    const std::uint64_t top = Power(k);
    std::uint64_t h = 0;
    std::uint64_t sum = 0;
    for (int j = 0; j < k; ++j) h = h * kBase + chars[j];
    for (int j = 0; j + k <= m; ++j) {
        if (j > 0) h = (h - chars[j - 1] * top) * kBase + chars[j + k - 1];
        sum ^= (h * kMix) >> 40;
    }
    return sum;
}

}  // namespace tallowin::sources
