/*
 * Checks the byte-to-UTF-8 converters declared in text_encoding.h against byte vectors whose UTF-8
 * result is known. UTF-16LE input is covered for ASCII, the Latin-1 range, BMP and surrogate-pair
 * characters, unpaired surrogates, an odd trailing byte and zero units, both as a fresh string and
 * appended to existing text. Latin-1 appending is checked with one non-ASCII byte at every place
 * in a 20-byte run. Code page conversion is checked with 1252, 1251, code page 0 and an unknown
 * page.
 */
#include "reader/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One conversion case: raw input bytes, the UTF-8 expected, and a label streamed into failure
// messages.
struct Case {
    const char* proves;
    std::vector<std::uint8_t> bytes;
    std::string expected;
};

TEST(TextEncoding, Utf16LeToUtf8) {
    // An unpaired surrogate becomes one replacement sequence, and the unit after it is still read,
    // so A survives. A zero unit is kept here, unlike in the appending form below. An odd last
    // byte is dropped rather than half-read.
    const std::vector<Case> cases = {
        {"ASCII", {0x49, 0x00, 0x44, 0x00}, "ID"},
        {"Latin-1 range", {0xE4, 0x00}, "\xC3\xA4"},
        {"above U+00FF (Q with dot: U+0151)", {0x51, 0x01}, "\xC5\x91"},
        {"BMP CJK", {0x2D, 0x4E}, "\xE4\xB8\xAD"},
        {"surrogate pair (U+1F600)", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {"unpaired high surrogate",
         {0x3D, 0xD8, 0x41, 0x00},
         "\xEF\xBF\xBD"
         "A"},
        {"lone low surrogate", {0x00, 0xDE}, "\xEF\xBF\xBD"},
        {"odd trailing byte ignored", {0x41, 0x00, 0x42}, "A"},
        {"empty", {}, ""},
        {"a zero unit inside ASCII is kept",
         {'a', 0, 0, 0, 'b', 0},
         std::string("a\0b", 3)},
        {"ASCII on both sides of other characters",
         {'a', 0, 'b', 0, 0xE4, 0, 'c', 0, 0x3D, 0xD8, 0x00, 0xDE, 'd', 0},
         "ab\xC3\xA4" "c\xF0\x9F\x98\x80" "d"},
        {"a unit with a high byte is not ASCII", {'a', 0, 0x41, 0x01, 'b', 0}, "a\xC5\x81" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16LeToUtf8(c.bytes), c.expected) << c.proves;
}

TEST(TextEncoding, Utf16LeAppendedWithoutZeroUnits) {
    const std::vector<Case> cases = {
        {"zero units left out of ASCII", {0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0}, "ab"},
        {"after text already there", {'c', 0, 0xE4, 0}, "prefix:c\xC3\xA4"},
    };
    for (const auto& c : cases) {
        // out starts with "prefix:" only for the case whose expected text does, which shows the
        // function appends to existing text.
        std::string out = c.expected.starts_with("prefix:") ? "prefix:" : "";
        // true asks for zero units to be left out, which the first case relies on; Utf16LeToUtf8
        // keeps them.
        AppendUtf16LeAsUtf8(out, c.bytes, true);
        EXPECT_EQ(out, c.expected) << c.proves;
    }
}

// Latin-1 runs are searched eight bytes at a time for a byte that needs two in UTF-8.
TEST(TextEncoding, Latin1NonAsciiByteAtAnyPlace) {
    // Moving the byte through all 20 places puts it in each of the two full eight-byte blocks and
    // in the four-byte tail after them.
    for (std::size_t at = 0; at < 20; ++at) {
        std::vector<std::uint8_t> bytes(20, 'x');
        bytes[at] = 0xE9;
        std::string expected(20, 'x');
        expected.replace(at, 1, "\xC3\xA9");
        // The leading > shows that output is appended, not overwritten.
        std::string out = ">";
        AppendLatin1AsUtf8(out, bytes);
        EXPECT_EQ(out, ">" + expected) << "at " << at;
    }
}

TEST(TextEncoding, Windows1252ToUtf8) {
    const std::vector<Case> cases = {
        {"ASCII unchanged", {'a', 'Z', '1'}, "aZ1"},
        {"umlaut", {'U', 'm', 's', 0xE4, 't', 'z', 'e'}, "Ums\xC3\xA4tze"},
        {"euro sign", {0x80}, "\xE2\x82\xAC"},
        {"curly quote", {0x93}, "\xE2\x80\x9C"},
        {"undefined byte maps to C1 control", {0x81}, "\xC2\x81"},
        {"no-break space", {0xA0}, "\xC2\xA0"},
        {"y diaeresis", {0xFF}, "\xC3\xBF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.expected) << c.proves;
        EXPECT_EQ(CodePageToUtf8(c.bytes, 1252), c.expected) << c.proves;
        // Code page 0 gives the same result as 1252.
        EXPECT_EQ(CodePageToUtf8(c.bytes, 0), c.expected) << "unknown code page: " << c.proves;
    }
}

TEST(TextEncoding, OtherCodePages) {
    const std::vector<std::uint8_t> cyrillic = {0xC0, 0xE1};  // "Аб" in 1251
    EXPECT_EQ(CodePageToUtf8(cyrillic, 1251), "\xD0\x90\xD0\xB1");
    const std::vector<std::uint8_t> umlaut = {0xE4};
    // 0xE4 under 99999 yields the same UTF-8 as under 1252 in the umlaut case.
    EXPECT_EQ(CodePageToUtf8(umlaut, 99999), "\xC3\xA4")
        << "a code page nobody knows reads as 1252";
}

}  // namespace
