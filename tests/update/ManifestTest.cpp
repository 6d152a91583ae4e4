// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/TextOps.h"
#include "update/Manifest.h"
#include "update/UpdateDownload.h"

namespace tallowin::update {
namespace {

// One key serves three uses: it encodes and decodes the manifests below, separates their fields,
// and gives the tag. Appending "x" to it gives a different key for the negative checks.
const Text kKey = "TESTKEY0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLM,aB3$dE6&gH9(";

// The six inputs are the usual MD5 test vectors, and Md5Text is expected to return lower-case hex.
TEST(Md5, MatchesTheReferenceVectors) {
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5Text(common::ToBytes(c.input)), Text(c.digest))
            << "input \"" << c.input << "\"";
    }
    // HashHex takes an algorithm number and the digest length in bytes, and returns upper-case
    // hex. 0x8003 with 16 gives the same digest as Md5Text for "abc", and 0x800C with 32 gives a
    // 32-byte digest.
    EXPECT_EQ(HashHex(common::ToBytes("abc"), 0x8003, 16),
              Text("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(HashHex(common::ToBytes("abc"), 0x800C, 32),
              Text("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    // A length that does not match the algorithm gives empty text rather than a cut or padded
    // digest.
    EXPECT_EQ(HashHex(common::ToBytes("abc"), 0x8003, 20), Text());  // wrong digest length
    EXPECT_EQ(HashHex(common::ToBytes("abc"), 0x1234, 16), Text());  // unknown algorithm
}

// By these cases, characters that are not hex digits are skipped, so "g5", "5g" and "12-34" give
// 5, 5 and 0x1234. Only the last sixteen digits count, so seventeen digits equal the last sixteen.
// The value wraps into a signed 64-bit integer: sixteen Fs read as -1, and 8 followed by fifteen
// zeros reads as INT64_MIN.
TEST(HexToInteger, TakesTheLastSixteenDigitsAndSkipsTheRest) {
    const struct {
        const char* hex;
        std::int64_t value;
    } cases[] = {
        {"", 0},
        {"7f", 0x7F},
        {"A0", 0xA0},
        {"g5", 5},
        {"zz", 0},
        {"5g", 5},
        {"FFFFFFFFFFFFFFFF", -1},
        {"1FFFFFFFFFFFFFFFF", -1},
        {"12-34", 0x1234},
        {"8000000000000000", INT64_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToInteger(c.hex), c.value) << "hex \"" << c.hex << "\"";
    EXPECT_EQ(HexToBytes("4a6"), (Bytes{0x4A, 0x06}));  // odd length: the last digit alone
}

// The fields are joined with the key itself as the separator. The manifest is the encoded payload
// followed by a nine-character upper-case tag, which is the key's MD5 hex from its third character
// on.
TEST(DecodeManifest, ChecksTheTagAndDecodesThePayload) {
    const Text fields = Text("http://h/a.exe") + kKey + "v1.1.0" + kKey + "说明" + kKey + "真";
    const Text manifest = EncodeManifest(fields, kKey);
    const Text tag = ManifestTag(kKey);
    ASSERT_EQ(tag.Length(), 9);
    EXPECT_EQ(tag, common::ToUpper(common::Mid(Md5Text(common::ToBytes(kKey)), 3, 9)));
    EXPECT_EQ(common::Right(manifest, 9), tag);
    EXPECT_EQ(DecodeManifest(manifest, kKey), fields);

    // The payload's digits may be of either case.
    const Text payload = common::Left(manifest, manifest.Length() - 9);
    // With only the payload lowered it still decodes, so case does not matter there.
    EXPECT_EQ(DecodeManifest(common::ToLower(payload) + tag, kKey), fields);
    // The tag depends on the key alone.
    EXPECT_EQ(common::Right(EncodeManifest("other", kKey), 9), tag);
    EXPECT_NE(ManifestTag(kKey + "x"), tag);

    // Each of these rejected inputs gives empty text: a tag alone, a trailing CR LF, the wrong key
    // and an empty manifest.
    EXPECT_EQ(DecodeManifest(tag, kKey), Text());
    EXPECT_EQ(DecodeManifest(manifest + "\r\n", kKey), Text());
    EXPECT_EQ(DecodeManifest(manifest, kKey + "x"), Text());
    EXPECT_EQ(DecodeManifest("", kKey), Text());
    // Only the payload may be in lower case: any tag letter lowered fails.
    for (int i = 0; i < 9; ++i) {
        // Only the letters A to F have a lower case, so digit positions are skipped.
        if (tag.At(i) >= 'A' && tag.At(i) <= 'F') {
            // Mid counts from 1. So Left(tag, i), the lowered Mid(tag, i + 1, 1) and Mid(tag, i +
            // 2) rebuild the tag with only its character at At(i) changed.
            const Text lowered = common::Left(tag, i) +
                                 common::ToLower(common::Mid(tag, i + 1, 1)) +
                                 common::Mid(tag, i + 2);
            EXPECT_EQ(DecodeManifest(payload + lowered, kKey), Text()) << "tag " << lowered;
        }
    }
    // "10" decodes to a zero byte, which ends the text.
    EXPECT_EQ(DecodeManifest("51"
                             "10"
                             "52" +
                                 tag,
                             kKey),
              Text("A"));
}

// UpdateFileName takes what follows the last slash, and a trailing slash is dropped first, so
// "dir/" gives "dir". It keeps a query and leaves "+" as it is. It decodes escapes in either case
// into bytes, here the UTF-8 of one Chinese character. A malformed escape stays literal.
TEST(UpdateFileName, DecodesTheLastSegment) {
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://h/files/new%E7%89%88.exe", "new版.exe"},
        {"http://h/files/new%e7%89%88.exe", "new版.exe"},
        {"http://h/dir/", "dir"},
        {"http://h/new.exe?v=2", "new.exe?v=2"},
        {"http://h/a+b.exe", "a+b.exe"},
        {"http://h/100%.exe", "100%.exe"},  // "%" without two digits stays
        {"http://h/a%4", "a%4"},
        {"http://h/a%zz.exe", "a%zz.exe"},
        {"http://h/a%00b.exe", "ab.exe"},  // a zero byte is dropped
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateFileName(c.address), Text(c.name)) << "address " << c.address;
    }
    // With false as its second argument, PercentDecode yields the three raw bytes of the escapes.
    EXPECT_EQ(PercentDecode("%E7%89%88", false), Text(std::string_view("\xE7\x89\x88")));
}

// "..%2F..%2Fetc%2Fx" is one segment, which decodes to "../../etc/x". Each slash becomes "_", and
// so do the leading dots, giving "___.._etc_x". A decoded leading dot, as in ".bashrc", turns into
// "_", so the file is not hidden. "." and ".." become all underscores, and an empty name becomes
// "_".
TEST(SafeFileName, KeepsTheNameInsideItsFolderAndInSight) {
    const struct {
        Text name;
        const char* safe;
    } rows[] = {
        {SafeFileName(UpdateFileName("http://h/..%2F..%2Fetc%2Fx")), "___.._etc_x"},
        {UpdateFileName("http://h/%2Ebashrc"), "_bashrc"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"a.b.exe", "a.b.exe"},
        {"new版.exe", "new版.exe"},
    };
    // The first row's name has already been through SafeFileName, so this also checks that a
    // second pass changes nothing.
    for (const auto& row : rows) EXPECT_EQ(SafeFileName(row.name), Text(row.safe)) << row.safe;
}

// " (n)" goes before the last dot only, so "tallowin.tar.gz" becomes "tallowin.tar (2).gz". A name
// with no dot gets it at the end, and n of 0 leaves the name unchanged.
TEST(NumberedFileName, NumbersBeforeTheExtension) {
    const struct {
        const char* name;
        int n;
        const char* numbered;
    } rows[] = {
        {"tallowin.exe", 0, "tallowin.exe"},
        {"tallowin.exe", 1, "tallowin (1).exe"},
        {"tallowin.tar.gz", 2, "tallowin.tar (2).gz"},
        {"README", 3, "README (3)"},
        {"_bashrc", 1, "_bashrc (1)"},
        {"新版.exe", 1, "新版 (1).exe"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NumberedFileName(row.name, row.n), Text(row.numbered)) << row.numbered;
    }
}

}  // namespace
}  // namespace tallowin::update
