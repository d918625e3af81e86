/*
 * Checks the bounded page readers, which read little-endian values of one to four bytes from a
 * PageBuffer and give 0 when the read does not fit wholly inside it. It also checks ClampRange,
 * UpToFirstZero and CMdbRecovery::BytesToHexString. Every case uses a page from PageBuilder whose
 * last readable index is 4095, with known bytes placed at the start, at offset 8 and in the final
 * four positions.
 */
#include "reader/bounded_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/mdbrecovery.h"
#include "support/page_builder.h"

using test_bytes::PageBuilder;

namespace {

enum class Reader { Byte, Short, Word, Int24, Int };

struct ReadCase {
    const char* proves;
    Reader reader;
    int pos;
    std::int64_t expected;
};

// Each output starts at 7, so an expected 0 proves that the reader stores 0 on a read out of
// bounds rather than leaving the variable untouched.
std::int64_t ReadWith(Reader reader, const PageBuffer& buf, int pos) {
    switch (reader) {
        case Reader::Byte: {
            std::int32_t v = 7;
            SafeReadByte(buf, pos, v);
            return v;
        }
        case Reader::Short: {
            std::int16_t v = 7;
            SafeReadShort(buf, pos, v);
            return v;
        }
        case Reader::Word: {
            std::int32_t v = 7;
            SafeReadWord(buf, pos, v);
            return v;
        }
        case Reader::Int24: {
            std::int32_t v = 7;
            SafeReadInt24(buf, pos, v);
            return v;
        }
        case Reader::Int: {
            std::int32_t v = 7;
            SafeReadInt(buf, pos, v);
            return v;
        }
    }
    // No listed enumerator reaches this; it returns a value that no case expects.
    return -999;
}

TEST(BoundedRead, ReadersSignAndBounds) {
    // Bytes FF at 0..3, a little-endian pattern at 8, distinct bytes at the end of the buffer.
    const PageBuffer buf = PageBuilder()
                               .Bytes(0, {0xFF, 0xFF, 0xFF, 0xFF})
                               .Bytes(8, {0x01, 0x02, 0x03, 0x84})
                               .Bytes(4092, {0x11, 0x22, 0x33, 0x44})
                               .Buffer();
    // Traced on the FF bytes, Byte, Short and Int come out as -1, while Word gives 65535 and Int24
    // gives 16777215, so those two are never negative. At 8, the bytes 01 02 03 84 taken lowest
    // first give 0x84030201 as Int.
    const std::vector<ReadCase> cases = {
        {"byte FF is -1", Reader::Byte, 0, -1},
        {"word FF FF is 65535", Reader::Word, 0, 65535},
        {"short FF FF is -1", Reader::Short, 0, -1},
        {"int FF FF FF FF is -1", Reader::Int, 0, -1},
        {"int24 FF FF FF never negative", Reader::Int24, 0, 16777215},
        {"little-endian int", Reader::Int, 8, static_cast<std::int32_t>(0x84030201u)},
        {"little-endian int24", Reader::Int24, 8, 0x030201},
        {"little-endian word", Reader::Word, 8, 0x0201},
        {"word with one byte left is 0", Reader::Word, 4095, 0},
        {"word at 4094 reads the last two bytes", Reader::Word, 4094, 0x4433},
        {"int24 at 4093 reads the last three bytes", Reader::Int24, 4093, 0x443322},
        {"int24 at 4094 is 0", Reader::Int24, 4094, 0},
        {"int at 4092 reads the last four bytes", Reader::Int, 4092, 0x44332211},
        {"int at 4093 is 0", Reader::Int, 4093, 0},
        {"byte at 4095 is read", Reader::Byte, 4095, 0x44},
        {"byte at 4096 is 0", Reader::Byte, 4096, 0},
        {"negative position: byte", Reader::Byte, -1, 0},
        {"negative position: short", Reader::Short, -1, 0},
        {"negative position: word", Reader::Word, -2, 0},
        {"negative position: int24", Reader::Int24, -3, 0},
        {"negative position: int", Reader::Int, -4, 0},
        {"huge position does not wrap", Reader::Int, 0x7FFFFFFE, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadWith(c.reader, buf, c.pos), c.expected) << c.proves;
}

TEST(BoundedRead, ByteRanges) {
    PageBuilder page;
    page.Bytes(100, {0x41, 0x00, 0x42, 0x00}).Bytes(4094, {0x58, 0x59});
    const PageBuffer buf = page.Buffer();
    const ByteSpan bytes(buf);
    auto text = [](ByteSpan range) {
        return std::string(reinterpret_cast<const char*>(range.data()), range.size());
    };

    struct Case {
        const char* proves;
        int start;
        int length;
        std::string expected;
    };
    // A range partly before the buffer keeps only its in-buffer part: start -2 with length 4
    // covers indices 0 and 1, both zero, so two zero bytes remain.
    const Case cases[] = {
        {"zero bytes kept", 100, 4, std::string("A\0B\0", 4)},
        {"range cut at the buffer's end", 4094, 10, "XY"},
        {"part before the buffer contributes nothing", -2, 4, std::string("\0\0", 2)},
        {"empty length", 100, 0, ""},
        {"negative length", 100, -5, ""},
        {"range wholly outside", 5000, 4, ""},
        {"end past the largest int does not wrap", 4094, 0x7FFFFFFF, "XY"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(ClampRange(bytes, c.start, c.length)), c.expected) << c.proves;

    // UpToFirstZero cuts "A\0B\0" at its first zero, leaving "A".
    EXPECT_EQ(text(UpToFirstZero(ClampRange(bytes, 100, 4))), "A");
    EXPECT_EQ(text(UpToFirstZero(ClampRange(bytes, 4094, 2))), "XY") << "no zero byte: all";
}

TEST(BoundedRead, HexString) {
    const std::uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    // Each byte becomes two lowercase hex digits, including a leading zero; a count of zero or
    // below gives an empty string.
    EXPECT_EQ(CMdbRecovery::BytesToHexString(bytes, 3), "00ab7f");
    EXPECT_EQ(CMdbRecovery::BytesToHexString(bytes, 0), "");
    EXPECT_EQ(CMdbRecovery::BytesToHexString(bytes, -1), "");
}

}  // namespace
