// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CodePages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace tallowin::support {

namespace {

using platform::kCodePageAnsi;
using platform::kCodePageGbk;
using platform::kCodePageUtf8;

Bytes UnitsToBytes(const std::u16string& units, std::size_t totalUnits) {
    Bytes out(totalUnits * 2, 0);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), units.data(), units.size() * 2);
    } else {
        for (std::size_t i = 0; i < units.size(); ++i) {
            out[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
        }
    }
    return out;
}

// The whole UTF-16LE units of the buffer up to the first zero unit, or all of
// them when it has none; an odd last byte is no unit.
std::u16string UnitsToTerminator(const Bytes& wide) {
    const std::size_t count = wide.size() / 2;
    std::u16string units(count, u'\0');
    if constexpr (std::endian::native == std::endian::little) {
        // An empty vector's data() may be null, which memcpy must never get.
        if (count > 0) std::memcpy(units.data(), wide.data(), count * 2);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            units[i] = static_cast<char16_t>(wide[2 * i] | (wide[2 * i + 1] << 8));
    }
    if (const auto zero = units.find(u'\0'); zero != std::u16string::npos) units.resize(zero);
    return units;
}

}  // namespace

Bytes TextToWide(const Text& text, std::optional<int> codePage) {
    const int page = codePage.value_or(kCodePageUtf8);
    // The room is measured in the ANSI code page whatever page is asked for,
    // terminator included; units the conversion leaves over stay zero.
    const std::size_t measured = platform::MultiByteToWide(text.View(), kCodePageAnsi).size() + 1;
    const std::u16string units = platform::MultiByteToWide(text.View(), page);
    // Where the asked page needs more than measured (invalid UTF-8 read as GBK
    // can pair bytes that UTF-8 replaces one by one), take all of it rather
    // than cut the text.
    return UnitsToBytes(units, std::max(measured, units.size() + 1));
}

Text WideToText(const Bytes& wide, std::optional<int> codePage) {
    return Text(
        platform::WideToMultiByte(UnitsToTerminator(wide), codePage.value_or(kCodePageAnsi)));
}

// A Text holds no NUL, so no conversion of it yields a zero unit, and the
// wide buffer's padding and terminator change nothing: one pass each way,
// without the copies, which a page of megabytes feels.
Text GbkToUtf8(const Text& text) {
    return Text(platform::WideToMultiByte(platform::MultiByteToWide(text.View(), kCodePageGbk),
                                          kCodePageUtf8));
}

Text Utf8ToGbk(const Text& text) {
    // ASCII is the same in both and most of a page's bytes: it is copied as it
    // stands, and only the stretches between are converted, in pieces of at
    // most about 64 KB, so a page of megabytes needs no wide copy of itself.
    // No character and no invalid sequence spans an ASCII byte or a cut before
    // a byte that is no continuation byte.
    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::string_view rest = text.View();
    std::string out;
    out.reserve(rest.size());
    while (!rest.empty()) {
        const std::size_t plain =
            static_cast<std::size_t>(std::find_if_not(rest.begin(), rest.end(), ascii) - rest.begin());
        out.append(rest.substr(0, plain));
        rest.remove_prefix(plain);
        if (rest.empty()) break;
        std::size_t cut = static_cast<std::size_t>(std::find_if(rest.begin(), rest.end(), ascii) - rest.begin());
        if (cut > kPiece) {
            cut = kPiece;
            while (cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) ++cut;
        }
        out += platform::WideToMultiByte(
            platform::MultiByteToWide(rest.substr(0, cut), kCodePageUtf8), kCodePageGbk);
        rest.remove_prefix(cut);
    }
    return Text(std::move(out));
}

Text WideBufferToGbk(const Bytes& wide) {
    // A zero unit ends the text; converting only what stands before it gives
    // the same text as converting everything and cutting at the first NUL.
    return Text(platform::WideToMultiByte(UnitsToTerminator(wide), kCodePageGbk, true));
}

Utf8Character DecodeUtf8At(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = byte(at);
    std::size_t length = 0;
    char32_t min = 0;
    char32_t cp = 0;
    if (b < 0x80) return {b, 1};
    if ((b & 0xE0) == 0xC0) {
        length = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return {};
    }
    if (at + length > bytes.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (byte(at + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length};
}

namespace {

// Length of the well-formed UTF-8 sequence at byte i, or 0.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) { return DecodeUtf8At(s, i).length; }

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

// Well-formed multi-byte sequences and the broken stretches between them.
struct Utf8Census {
    std::size_t multiByte = 0;
    int broken = 0;
};

Utf8Census CountUtf8(std::string_view bytes) {
    Utf8Census census;
    bool inBroken = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            if (!inBroken) ++census.broken;
            inBroken = true;
            ++i;
            continue;
        }
        inBroken = false;
        if (length > 1) ++census.multiByte;
        i += length;
    }
    return census;
}

// GBK text pairs a lead byte of 0x81-0xFE with a trail byte of 0x40-0x7E or
// 0x80-0xFE; 0x80 stands alone.
bool IsValidGbk(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x81) continue;
        if (b == 0xFF || i + 1 >= bytes.size()) return false;
        const auto t = static_cast<unsigned char>(bytes[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
    }
    return true;
}

// GBK broken in a few places is more likely than UTF-8 that is: a GBK text
// forms a well-formed UTF-8 sequence only now and then, so take UTF-8 when
// its well-formed sequences outnumber the broken stretches many times over.
constexpr std::size_t kWellFormedPerBroken = 8;

ArticleDecoding FromUtf16(std::string_view bytes, bool bigEndian) {
    ArticleDecoding out;
    out.encoding = bigEndian ? "UTF-16BE" : "UTF-16LE";
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    if (units.find(u'\0') != std::u16string::npos) {
        out.refusal = ArticleRefusal::NotText;
        return out;
    }
    if (bytes.size() % 2 != 0) ++out.repaired;  // half a character at the end
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            units[i] = u'\uFFFD';
            ++out.repaired;
        }
    }
    out.text = Text(platform::WideToMultiByte(units, kCodePageGbk));
    out.written = platform::WideToMultiByte(units, kCodePageUtf8);
    return out;
}

ArticleDecoding FromUtf8(std::string_view bytes, int broken) {
    ArticleDecoding out;
    out.encoding = "UTF-8";
    out.repaired = broken;
    const std::u16string units = platform::MultiByteToWide(bytes, kCodePageUtf8);
    out.text = Text(platform::WideToMultiByte(units, kCodePageGbk));
    out.written = broken == 0 ? std::string(bytes) : platform::WideToMultiByte(units, kCodePageUtf8);
    return out;
}

}  // namespace

ArticleDecoding DecodeArticleFile(std::string_view bytes, ArticleEncoding encoding) {
    if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), true);
    if (bytes.find('\0') != std::string_view::npos) {
        ArticleDecoding refused;
        refused.refusal = ArticleRefusal::NotText;
        return refused;
    }
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (encoding == ArticleEncoding::Gbk && !bom) {
        ArticleDecoding out;
        out.encoding = "GBK";
        out.text = Text(bytes);
        out.written = GbkToUtf8(out.text).Bytes();
        return out;
    }
    if (bom) bytes.remove_prefix(3);
    const Utf8Census census = CountUtf8(bytes);
    if (encoding == ArticleEncoding::Utf8 || bom || census.broken == 0 ||
        census.multiByte >= kWellFormedPerBroken * static_cast<std::size_t>(census.broken)) {
        return FromUtf8(bytes, census.broken);
    }
    ArticleDecoding out;
    if (!IsValidGbk(bytes)) {
        out.refusal = ArticleRefusal::UnknownEncoding;
        return out;
    }
    out.encoding = "GBK";
    out.text = Text(bytes);
    out.written = GbkToUtf8(out.text).Bytes();
    return out;
}

}  // namespace tallowin::support
