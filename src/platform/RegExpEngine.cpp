// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegExpEngine.h"

// PCRE2 is built for 16-bit code units here, so PCRE2_SPTR points to 16-bit units, char16_t
// patterns and subjects pass without conversion, and all lengths and offsets count UTF-16 units.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tallowin::platform {

namespace {

// ---- compiled patterns

struct CompiledPattern {
    // Owned by this object and freed when the last shared pointer to it is released, whether the
    // thread's cache or a RegExp holds that pointer.
    pcre2_code* code = nullptr;
    // The number of capturing groups, from PCRE2_INFO_CAPTURECOUNT; a match has groups + 1 offset
    // pairs, and pair 0 is the whole match.
    std::uint32_t groups = 0;

    CompiledPattern() = default;
    // Copying is deleted so the code block has one owner and is freed exactly once.
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;
    ~CompiledPattern() { pcre2_code_free(code); }
};
using CompiledPtr = std::shared_ptr<const CompiledPattern>;

// What one thread needs to match: contexts with our newline and limits, a JIT
// stack, one match data block reused by every search, and the patterns compiled
// last. The analysis of a result page makes a new engine for every small
// pattern it runs, so compiling (and JIT-compiling) each time would cost more
// than the matching.
class ThreadState {
public:
    // Built once per thread by State(); every pcre2_match run with the match context obeys both
    // limits, and the JIT stack starts at 32 KB and may grow to 8 MB. If the stack cannot be made,
    // JIT matching keeps PCRE2's default stack.
    ThreadState() {
        compile_ = pcre2_compile_context_create(nullptr);
        // Only a line feed ends a line, so a carriage return before it is an ordinary character to
        // the dot and to ^ and $ under Multiline.
        pcre2_set_newline(compile_, PCRE2_NEWLINE_LF);
        match_ = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(match_, kRegExpMatchLimit);
        pcre2_set_depth_limit(match_, kRegExpDepthLimit);
        // The default JIT stack (32 KB) runs out on long lines with nested groups.
        jitStack_ =
            pcre2_jit_stack_create(PCRE2_SIZE{32} * 1024, PCRE2_SIZE{8} * 1024 * 1024, nullptr);
        if (jitStack_ != nullptr) pcre2_jit_stack_assign(match_, nullptr, jitStack_);
    }
    ~ThreadState() {
        // Dropping the entries releases the cache's share of each compiled pattern; one still held
        // by a RegExp lives on through that RegExp's pointer.
        cache_.clear();
        pcre2_match_data_free(data_);
        pcre2_jit_stack_free(jitStack_);
        pcre2_match_context_free(match_);
        pcre2_compile_context_free(compile_);
    }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    pcre2_match_context* MatchContext() const { return match_; }

    // One block serves every search on the thread; it only grows and is at least 16 pairs. For
    // example, a pattern with 20 groups asks for 21 pairs, so the 16-pair block is freed and a
    // 21-pair one made. Returns null when creation fails, and each search overwrites what the last
    // one left.
    pcre2_match_data* MatchData(std::uint32_t pairs) {
        if (data_ == nullptr || pairs_ < pairs) {
            pcre2_match_data_free(data_);
            pairs_ = std::max<std::uint32_t>(pairs, 16);
            data_ = pcre2_match_data_create(pairs_, nullptr);
        }
        return data_;
    }

    // A small cache ordered by last use, keyed by pattern text and options together. An invalid
    // pattern returns null and is not cached, so compiling it again fails again.
    CompiledPtr Compile(const std::u16string& pattern, std::uint32_t options) {
        auto hit = std::find_if(cache_.begin(), cache_.end(), [&](const Entry& e) {
            return e.options == options && e.pattern == pattern;
        });
        if (hit != cache_.end()) {
            // Moves the hit to the front and shifts the entries before it down one place: a hit at
            // position 3 becomes position 0, and positions 0 to 2 become 1 to 3.
            std::rotate(cache_.begin(), hit, hit + 1);
            return cache_.front().compiled;
        }
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                         pattern.size(), options, &error, &errorOffset, compile_);
        if (code == nullptr) return nullptr;
        // Without JIT support pcre2_match runs the interpreter.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        auto compiled = std::make_shared<CompiledPattern>();
        compiled->code = code;
        // The group count sizes both the match data and the stride of a match collection.
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
        // At capacity the least recently used entry at the back is dropped; a RegExp still holding
        // it keeps the code alive.
        if (cache_.size() == kCacheSize) cache_.pop_back();
        cache_.insert(cache_.begin(), Entry{pattern, options, compiled});
        return compiled;
    }

private:
    // Sixteen entries cover the handful of small patterns one page analysis alternates between.
    static constexpr std::size_t kCacheSize = 16;
    struct Entry {
        std::u16string pattern;
        std::uint32_t options;
        CompiledPtr compiled;
    };

    pcre2_compile_context* compile_ = nullptr;
    pcre2_match_context* match_ = nullptr;
    pcre2_jit_stack* jitStack_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    std::uint32_t pairs_ = 0;
    std::vector<Entry> cache_;
};

// thread_local gives each thread its own contexts, match data and cache, created on first use and
// destroyed at thread exit, so no locking is needed.
ThreadState& State() {
    thread_local ThreadState state;
    return state;
}

// 0xD800 to 0xDBFF is the high (leading) half of a surrogate pair, and 0xDC00 to 0xDFFF is the low
// (trailing) half.
bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Lone surrogates become U+FFFD, unit for unit, so every offset stays valid
// and the searches can skip PCRE2's UTF check (which would otherwise rescan
// the subject on every search of a global run).
bool HasLoneSurrogate(std::u16string_view text) {
    // Blocks without any surrogate unit (nearly every page) are passed over
    // with a loop the compiler vectorises; only blocks holding one are walked.
    constexpr std::size_t kBlock = 64;
    // The text is scanned in 64-unit blocks; the last block may be shorter, and an empty text has
    // no blocks and returns false.
    for (std::size_t start = 0; start < text.size(); start += kBlock) {
        const std::size_t end = std::min(text.size(), start + kBlock);
        bool any = false;
        // The mask keeps the top five bits, so every unit from 0xD800 to 0xDFFF passes: 0xDC12 &
        // 0xF800 is 0xD800, while 0xE000 & 0xF800 is 0xE000.
        for (std::size_t i = start; i < end; ++i) any |= (text[i] & 0xF800) == 0xD800;
        if (!any) continue;
        for (std::size_t i = start; i < end; ++i) {
            // Neighbours are read from the whole text, not just the block, so a pair split across
            // two blocks still counts as a pair.
            if (IsLow(text[i]) && !(i > 0 && IsHigh(text[i - 1]))) return true;
            if (IsHigh(text[i]) && !(i + 1 < text.size() && IsLow(text[i + 1]))) return true;
        }
    }
    return false;
}

// Each lone unit is replaced by a single U+FFFD, so the length and every offset stay the same:
// D800 0041 becomes FFFD 0041, while the pair D800 DC00 is skipped whole.
void RepairUtf16(std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            ++i;
        } else if (IsHigh(text[i]) || IsLow(text[i])) {
            text[i] = 0xFFFD;
        }
    }
}

// Steps over a whole surrogate pair so a search never starts between its halves. At the end of the
// text it returns size + 1, which ends the match loop.
std::size_t NextCharacter(std::u16string_view text, std::size_t at) {
    if (at + 1 < text.size() && IsHigh(text[at]) && IsLow(text[at + 1])) return at + 2;
    return at + 1;
}

// Calls onMatch(ovector) for the first match, or for every non-overlapping
// match from left to right when `global`. A search that fails ends the run;
// false when it failed for another reason than finding no match (a limit, no
// memory), so the matches given are not all there are.
template <typename OnMatch>
bool ForEachMatch(const CompiledPattern& pattern, std::u16string_view subject, bool global,
                  OnMatch&& onMatch) {
    ThreadState& state = State();
    // Match data needs one pair per group plus one for the whole match.
    pcre2_match_data* data = state.MatchData(pattern.groups + 1);
    if (data == nullptr) return false;
    std::size_t offset = 0;
    // Offsets up to and including the subject's size are searched, so an empty match at the very
    // end is still found.
    while (offset <= subject.size()) {
        const int rc =
            pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                        offset, PCRE2_NO_UTF_CHECK, data, state.MatchContext());
        // Running out of matches counts as success; any other negative code, such as a hit match
        // or depth limit or lack of memory, returns false.
        if (rc < 0) return rc == PCRE2_ERROR_NOMATCH;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        // The ovector lives in the shared match data, so onMatch must copy what it needs before
        // the next search overwrites it.
        onMatch(ov);
        if (!global) return true;
        // After an empty match the next search starts one character on. For example, x* on "ab"
        // matches empty at 0, 1 and 2, then the offset becomes 3 and the loop ends.
        std::size_t next = ov[1] > ov[0] ? ov[1] : NextCharacter(subject, ov[1]);
        // A match whose end lies at or before the offset, as with \K inside a lookahead, would
        // repeat the same search, so the offset always moves at least one character.
        if (next <= offset) next = NextCharacter(subject, offset);
        offset = next;
    }
    return true;
}

// Null unless there is exactly one argument that AsInteger can turn into an integer.
std::optional<std::int64_t> IndexArgument(std::span<const Variant> args) {
    if (args.size() != 1) return std::nullopt;
    return args[0].AsInteger();
}

// ---- match collection, match, sub-matches

// Holds the subject and the offsets of every match; texts are cut out only
// when asked for.
class MatchCollection : public Dispatch, public std::enable_shared_from_this<MatchCollection> {
public:
    // The stride is the number of offsets kept per match; with 2 groups it is 6 (pairs for the
    // whole match, group 1 and group 2).
    MatchCollection(std::shared_ptr<const std::u16string> subject, std::uint32_t groups)
        : subject_(std::move(subject)), stride_(2 * (std::size_t{groups} + 1)) {}

    // Copies the stride's worth of offsets out of the shared ovector, which the next search
    // reuses.
    void Add(const PCRE2_SIZE* ovector) {
        offsets_.insert(offsets_.end(), ovector, ovector + stride_);
    }
    std::size_t Count() const { return offsets_.size() / stride_; }
    std::uint32_t Groups() const { return static_cast<std::uint32_t>(stride_ / 2 - 1); }

    // Text of group `group` (0 = the whole match) of match `index`; empty
    // when the group took no part.
    std::u16string Text(std::size_t index, std::uint32_t group) const {
        const auto [start, end] = Span(index, group);
        // PCRE2_UNSET marks a group that took no part; end before start can come from \K, and both
        // give empty text.
        if (start == PCRE2_UNSET || end < start) return {};
        return subject_->substr(start, end - start);
    }
    std::pair<PCRE2_SIZE, PCRE2_SIZE> Span(std::size_t index, std::uint32_t group) const {
        // The match index and group are not checked here; callers range-check them first.
        const PCRE2_SIZE* ov = &offsets_[index * stride_ + 2 * std::size_t{group}];
        return {ov[0], ov[1]};
    }

    // Defined after Match, since Item creates Match objects.
    std::optional<Variant> GetProperty(std::string_view name,
                                       std::span<const Variant> args) override;
    // Forwarding lets every member be reached both as a method and as a property.
    std::optional<Variant> Invoke(std::string_view name, std::span<const Variant> args) override {
        return GetProperty(name, args);
    }

private:
    std::shared_ptr<const std::u16string> subject_;
    std::size_t stride_;
    std::vector<PCRE2_SIZE> offsets_;
};

// A match, or the groups of a match: read-only members, reachable as
// properties or as methods.
class MatchPart : public Dispatch {
public:
    // The shared pointer keeps the collection, and through it the subject, alive as long as any
    // match or submatch taken from it.
    MatchPart(std::shared_ptr<const MatchCollection> matches, std::size_t index)
        : matches_(std::move(matches)), index_(index) {}
    std::optional<Variant> Invoke(std::string_view name, std::span<const Variant> args) override {
        return GetProperty(name, args);
    }

protected:
    std::shared_ptr<const MatchCollection> matches_;
    std::size_t index_;
};

class SubMatches : public MatchPart {
public:
    using MatchPart::MatchPart;

    std::optional<Variant> GetProperty(std::string_view name,
                                       std::span<const Variant> args) override {
        // The count excludes group 0, the whole match.
        if (SameName(name, "Count") && args.empty())
            return Variant(static_cast<std::int64_t>(matches_->Groups()));
        if (SameName(name, "Item")) {
            const auto j = IndexArgument(args);
            // Item is 0-based over capturing groups, so Item(0) reads group 1; the bound is
            // checked before converting the index.
            if (!j || *j < 0 || *j >= matches_->Groups()) return std::nullopt;
            return Variant(matches_->Text(index_, static_cast<std::uint32_t>(*j + 1)));
        }
        return std::nullopt;
    }
};

class Match : public MatchPart {
public:
    using MatchPart::MatchPart;

    std::optional<Variant> GetProperty(std::string_view name,
                                       std::span<const Variant> args) override {
        // Every member of a match takes no arguments.
        if (!args.empty()) return std::nullopt;
        if (SameName(name, "Value")) return Variant(matches_->Text(index_, 0));
        // The whole-match span is read once and serves both FirstIndex and Length.
        const auto [start, end] = matches_->Span(index_, 0);
        if (SameName(name, "FirstIndex")) return Variant(static_cast<std::int64_t>(start));
        if (SameName(name, "Length"))
            return Variant(static_cast<std::int64_t>(end > start ? end - start : 0));
        if (SameName(name, "SubMatches"))
            return Variant(AutomationObject(std::make_shared<SubMatches>(matches_, index_)));
        return std::nullopt;
    }
};

std::optional<Variant> MatchCollection::GetProperty(std::string_view name,
                                                    std::span<const Variant> args) {
    if (SameName(name, "Count") && args.empty()) return Variant(static_cast<std::int64_t>(Count()));
    if (SameName(name, "Item")) {
        const auto i = IndexArgument(args);
        // The index is range-checked before the Match is built; shared_from_this works because the
        // collection is always created with make_shared in Execute.
        if (!i || *i < 0 || static_cast<std::size_t>(*i) >= Count()) return std::nullopt;
        return Variant(AutomationObject(
            std::make_shared<Match>(shared_from_this(), static_cast<std::size_t>(*i))));
    }
    return std::nullopt;
}

// ---- replacement text

// A replacement text cut into literal pieces and references, once per Replace.
class Replacement {
public:
    // Group is $n, Whole is $&, Before is $` (the text before the match) and After is $' (the text
    // after it).
    enum class Kind { Literal, Group, Whole, Before, After };
    struct Piece {
        Kind kind;
        std::u16string text;  // Literal
        std::uint32_t group;  // Group
    };

    // Parsed once per Replace call; groups bounds which $n references are accepted.
    Replacement(std::u16string_view text, std::uint32_t groups) {
        std::u16string literal;
        // Consecutive literal characters gather into one piece, and the buffer is cleared after
        // the move so it can be reused.
        auto flush = [&] {
            if (!literal.empty()) pieces_.push_back({Kind::Literal, std::move(literal), 0});
            literal.clear();
        };
        auto reference = [&](Kind kind, std::uint32_t group = 0) {
            flush();
            pieces_.push_back({kind, {}, group});
        };
        auto digit = [&](std::size_t at) -> int {
            return at < text.size() && text[at] >= u'0' && text[at] <= u'9' ? text[at] - u'0' : -1;
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A '$' that ends the replacement stays literal.
            if (text[i] != u'$' || i + 1 == text.size()) {
                literal.push_back(text[i]);
                continue;
            }
            const char16_t next = text[i + 1];
            if (next == u'$') {
                literal.push_back(u'$');
                ++i;
            } else if (next == u'&') {
                reference(Kind::Whole);
                ++i;
            } else if (next == u'`') {
                reference(Kind::Before);
                ++i;
            } else if (next == u'\'') {
                reference(Kind::After);
                ++i;
            } else if (const int d1 = digit(i + 1); d1 >= 0) {
                // Two digits when they name a group, else one, else no reference.
                const int d2 = digit(i + 2);
                const int two = d2 >= 0 ? d1 * 10 + d2 : -1;
                // The two-digit form wins when it names a group. With 12 groups, "$12" is group
                // 12; with 5 groups, "$12" is group 1 followed by a literal "2", and "$05" is
                // group 5.
                if (two >= 1 && static_cast<std::uint32_t>(two) <= groups) {
                    reference(Kind::Group, static_cast<std::uint32_t>(two));
                    i += 2;
                } else if (d1 >= 1 && static_cast<std::uint32_t>(d1) <= groups) {
                    reference(Kind::Group, static_cast<std::uint32_t>(d1));
                    i += 1;
                } else {
                    // No such group (including "$0"): the '$' is kept and the digits follow as
                    // literals.
                    literal.push_back(u'$');
                }
            } else {
                literal.push_back(u'$');
            }
        }
        flush();
    }

    // ov belongs to the current match; group numbers were bounded by the group count at parse
    // time, so every pair read lies within the ovector.
    void AppendTo(std::u16string& out, std::u16string_view subject, const PCRE2_SIZE* ov) const {
        for (const Piece& piece : pieces_) {
            switch (piece.kind) {
                case Kind::Literal:
                    out += piece.text;
                    break;
                case Kind::Whole:
                    out.append(subject.substr(ov[0], ov[1] - ov[0]));
                    break;
                case Kind::Before:
                    out.append(subject.substr(0, ov[0]));
                    break;
                case Kind::After:
                    out.append(subject.substr(ov[1]));
                    break;
                case Kind::Group: {
                    // A group that took no part adds nothing.
                    const PCRE2_SIZE start = ov[2 * std::size_t{piece.group}];
                    const PCRE2_SIZE end = ov[2 * std::size_t{piece.group} + 1];
                    if (start != PCRE2_UNSET && end >= start)
                        out.append(subject.substr(start, end - start));
                    break;
                }
            }
        }
    }

private:
    std::vector<Piece> pieces_;
};

// ---- the RegExp object

class RegExp : public Dispatch {
public:
    // Every property read takes no arguments.
    std::optional<Variant> GetProperty(std::string_view name,
                                       std::span<const Variant> args) override {
        if (!args.empty()) return std::nullopt;
        if (SameName(name, "Pattern")) return Variant(pattern_);
        if (SameName(name, "IgnoreCase")) return Variant(ignoreCase_);
        if (SameName(name, "Global")) return Variant(global_);
        if (SameName(name, "Multiline")) return Variant(multiline_);
        if (SameName(name, "LimitHit")) return Variant(limitHit_);
        return std::nullopt;
    }

    bool SetProperty(std::string_view name, const Variant& value) override {
        // Global only changes how ForEachMatch runs, not the compiled code, so the compiled
        // pattern is kept.
        if (SameName(name, "Global")) {
            global_ = value.AsBool();
            return true;
        }
        if (SameName(name, "Pattern")) {
            pattern_ = value.AsWide();
        } else if (SameName(name, "IgnoreCase")) {
            ignoreCase_ = value.AsBool();
        } else if (SameName(name, "Multiline")) {
            multiline_ = value.AsBool();
        } else {
            return false;
        }
        // Any other change invalidates the compiled pattern; the next call compiles again,
        // possibly served from the thread's cache.
        compiled_.reset();
        return true;
    }

    // Methods are recognised only with the right argument count; anything else falls through to
    // the properties, so Pattern and the rest can also be read through Invoke.
    std::optional<Variant> Invoke(std::string_view name, std::span<const Variant> args) override {
        if (SameName(name, "Execute") && args.size() == 1) return Execute(args[0]);
        if (SameName(name, "Test") && args.size() == 1) return Test(args[0]);
        if (SameName(name, "Replace") && args.size() == 2) return Replace(args[0], args[1]);
        return GetProperty(name, args);
    }

private:
    // Compiles lazily and returns null for an invalid pattern; compiled_ then stays empty, so each
    // later call tries again.
    const CompiledPattern* Compiled() {
        if (!compiled_) {
            // JavaScript-style: $ without Multiline only at the very end, \uhhhh
            // and \xhh escapes, an unset group's back reference matches empty.
            std::uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX |
                                    PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
            if (ignoreCase_) options |= PCRE2_CASELESS;
            if (multiline_) options |= PCRE2_MULTILINE;
            compiled_ = State().Compile(pattern_, options);
        }
        return compiled_.get();
    }

    // The subject as given, copied only when it needs repair.
    static std::shared_ptr<const std::u16string> Subject(const Variant& value) {
        std::shared_ptr<const std::u16string> subject = value.SharedWide();
        // The string from SharedWide is returned as it is unless it holds a lone surrogate; only
        // then is a repaired copy made.
        if (!HasLoneSurrogate(*subject)) return subject;
        auto repaired = std::make_shared<std::u16string>(*subject);
        RepairUtf16(*repaired);
        return repaired;
    }

    std::optional<Variant> Execute(const Variant& value) {
        // Reset before compiling, so a failed compile leaves LimitHit false.
        limitHit_ = false;
        const CompiledPattern* pattern = Compiled();
        if (pattern == nullptr) return std::nullopt;
        const std::shared_ptr<const std::u16string> subject = Subject(value);
        // The collection shares the searched (possibly repaired) subject, so its offsets always
        // refer to the text they came from.
        auto matches = std::make_shared<MatchCollection>(subject, pattern->groups);
        limitHit_ = !ForEachMatch(*pattern, *subject, global_,
                                  [&](const PCRE2_SIZE* ov) { matches->Add(ov); });
        // When a limit stopped the run, the collection still holds the matches found before it.
        return Variant(AutomationObject(matches));
    }

    std::optional<Variant> Test(const Variant& value) {
        limitHit_ = false;
        const CompiledPattern* pattern = Compiled();
        if (pattern == nullptr) return std::nullopt;
        const auto shared = Subject(value);
        const std::u16string& subject = *shared;
        bool found = false;
        limitHit_ =
            !ForEachMatch(*pattern, subject, false, [&](const PCRE2_SIZE*) { found = true; });
        return Variant(found);
    }

    std::optional<Variant> Replace(const Variant& value, const Variant& replacementValue) {
        limitHit_ = false;
        const CompiledPattern* pattern = Compiled();
        if (pattern == nullptr) return std::nullopt;
        const auto shared = Subject(value);
        const std::u16string& subject = *shared;
        const Replacement replacement(replacementValue.AsWide(), pattern->groups);
        std::u16string out;
        out.reserve(subject.size());
        // done marks the end of the last match replaced; text before it is already in out.
        std::size_t done = 0;
        limitHit_ = !ForEachMatch(*pattern, subject, global_, [&](const PCRE2_SIZE* ov) {
            if (ov[0] < done || ov[1] < ov[0]) return;  // \K games; keep the text as it is
            // Copies the unmatched text between the previous match and this one.
            out.append(subject, done, ov[0] - done);
            replacement.AppendTo(out, subject, ov);
            done = ov[1];
        });
        // Appends the rest after the last match; with no match, out is the whole subject as
        // searched.
        out.append(subject, done);
        return Variant(std::move(out));
    }

    std::u16string pattern_;
    bool ignoreCase_ = false;
    bool global_ = false;
    bool multiline_ = false;
    // Set by each Execute, Test or Replace and kept until the next one.
    bool limitHit_ = false;
    // Shared with the thread's cache, so eviction from the cache does not free code this object
    // still uses.
    CompiledPtr compiled_;
};

}  // namespace

// Each call creates an independent object with an empty pattern and all flags false.
std::shared_ptr<Dispatch> CreateRegExpObject() { return std::make_shared<RegExp>(); }

}  // namespace tallowin::platform
