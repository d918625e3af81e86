// Calculated columns: the wrapper around their stored values, the layout of a calculated
// decimal, the result type from the table's property blob, and the values as the dispatcher
// decodes them by that type.
#include "reader/calculated_columns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "decoded_value.h"
#include "reader/mdbrecovery.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the string two characters at a time as one hex byte, so "0e00" gives {0x0E, 0x00}. A
// trailing odd digit is dropped by the i + 1 bound, and a pair that is not hex makes std::stoi
// throw.
Bytes Hex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// 16 header bytes, the length, the value, and the three bytes Access adds after it.
Bytes Wrapped(const Bytes& value, std::optional<std::int32_t> length = std::nullopt) {
    // The 16 header bytes are all zero, so the cases depend only on the length word that follows
    // them and on the bytes after it.
    Bytes out(16, 0);
    // The length defaults to the value's own size. A negative override keeps its two's-complement
    // bits, so -5 is written as FB FF FF FF.
    const auto n =
        static_cast<std::uint32_t>(length.value_or(static_cast<std::int32_t>(value.size())));
    // The length is written low byte first.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), value.begin(), value.end());
    // With these three trailing zeros, Wrapped({1, 2}, 9) stores 16 + 4 + 2 + 3 = 25 bytes. Only 5
    // bytes follow the length word, so the unwrapped value is {1, 2, 0, 0, 0} and not 9 bytes.
    out.insert(out.end(), 3, 0);
    return out;
}

// Writes each char16_t unit low byte first, giving UTF-16LE. Every unit is written as it stands,
// so a surrogate pair simply becomes four bytes.
Bytes Utf16(const std::u16string& text) {
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// Writes v as two bytes, low byte first. Bits above 16 are dropped by the masks.
void Append16(Bytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}

// Writes v as four bytes, low byte first.
void Append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Sets the version and the page size directly, so GetColValue can be called on a hand-built page
// without scanning a file.
struct Engine : CMdbRecovery {
    Engine() {
        m_nVersion = 4;
        m_nPageSize = 4096;
    }
};

}  // namespace

TEST(CalculatedColumns, UnwrapTakesTheCountedBytesAfterTheHeader) {
    struct Case {
        const char* what;
        Bytes stored;
        std::optional<Bytes> value;
    };
    // A 19-byte input is one byte short of the 16 header bytes plus the 4-byte length word. Length
    // 0 still gives a value, an empty span, while a negative length gives none.
    const Case cases[] = {
        {"value of its own length", Wrapped({1, 2, 3}), Bytes{1, 2, 3}},
        {"length beyond the stored bytes is cut there", Wrapped({1, 2}, 9), Bytes{1, 2, 0, 0, 0}},
        {"length 0 gives no bytes", Wrapped({}, 0), Bytes{}},
        {"negative length", Wrapped({1}, -5), std::nullopt},
        {"shorter than the header", Bytes(19, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ByteSpan> value = UnwrapCalculatedValue(c.stored);
        // ASSERT stops the case on a mismatch of presence, so the dereference of c.value below
        // only runs when both sides hold a value.
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.what;
        if (value) {
            EXPECT_EQ(Bytes(value->begin(), value->end()), *c.value) << c.what;
        }
    }
}

TEST(CalculatedColumns, DecimalsInTheirOwnLayout) {
    struct Case {
        const char* what;
        std::string hex;
        std::optional<std::string> text;
    };
    // The "shorter than its length says" case has the same first ten bytes as the first case and
    // then stops, so only the lack of bytes makes it nullopt. The "zero" case has an all-zero
    // magnitude and still prints eight places.
    const Case cases[] = {
        // Values Access stored in calcFieldTestV2010.accdb.
        {"4-byte group then an 8-byte group, scale 10", "0e000a0000000000ec04b01fe7ae0000",
         "19230.7692307692"},
        {"length word 0: the value's own size counts",
         "0000060000000000"
         "08e6ff0200000000",
         "50.325000"},
        {"negative, scale 28, no digit before the point", "0e001c80fe1d8902cc7b3b5ad09f1971",
         "-0.0784734499180612994241100748"},
        {"zero keeps its scale",
         "0e00080000000000"
         "0000000000000000",
         "0.00000000"},
        {"one 8-byte group",
         "0a000200"
         "3930000000000000",
         "123.45"},
        {"two 8-byte groups, the more significant first",
         "120000000100000000000000"
         "0200000000000000",
         "18446744073709551618"},
        {"magnitude cut to 16 bytes", "1600000001000000000000000200000000000000ffffffff",
         "18446744073709551618"},
        {"shorter than its length says", "0e000a0000000000ec04", std::nullopt},
        {"shorter than the layout's header", "0e00", std::nullopt},
    };
    // The expected nullopt stands for input the decimal layout cannot be read from.
    for (const Case& c : cases) EXPECT_EQ(CalculatedDecimalText(Hex(c.hex)), c.text) << c.what;
}

TEST(CalculatedColumns, ResultTypesFromThePropertyBlob) {
    // "MR2", the property names, then one block per object: the table's (no name) and columns'.
    const auto names = [](const std::vector<std::u16string>& list) {
        Bytes chunk;
        for (const auto& n : list) {
            Append16(chunk, static_cast<int>(n.size() * 2));
            const Bytes text = Utf16(n);
            chunk.insert(chunk.end(), text.begin(), text.end());
        }
        return chunk;
    };
    struct Entry {
        int nameIndex;
        int type;
        Bytes value;
    };
    const auto block = [](const std::u16string& object, const std::vector<Entry>& entries) {
        // Four zero bytes open each block, then the object's name written like the names above. An
        // empty object name gives a length of 0, as in the table's own block.
        Bytes chunk(4, 0);
        Append16(chunk, static_cast<int>(object.size() * 2));
        const Bytes text = Utf16(object);
        chunk.insert(chunk.end(), text.begin(), text.end());
        for (const Entry& e : entries) {
            // The entry length covers its own 8-byte header (length, zero byte, type, name index,
            // value length) plus the value. {1, 2, {10}} therefore gets a length of 9.
            Append16(chunk, static_cast<int>(8 + e.value.size()));
            chunk.push_back(0);
            chunk.push_back(static_cast<std::uint8_t>(e.type));
            Append16(chunk, e.nameIndex);
            Append16(chunk, static_cast<int>(e.value.size()));
            chunk.insert(chunk.end(), e.value.begin(), e.value.end());
        }
        return chunk;
    };
    const auto blob = [](const std::vector<std::pair<int, Bytes>>& chunks) {
        // "MR2" and a zero byte come first. Each chunk then gets a 32-bit length equal to the body
        // plus 6 (the 4 length bytes and the 2 kind bytes). Kind 0x80 holds the names, kind 0 the
        // table's block and kind 1 a column's block.
        Bytes out = {'M', 'R', '2', 0};
        for (const auto& [kind, body] : chunks) {
            Append32(out, static_cast<std::uint32_t>(body.size() + 6));
            Append16(out, kind);
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    };
    // Index 0 is Expression, 1 is ResultType and 2 is Format, matching the nameIndex values in the
    // blocks below.
    const Bytes nameList = names({u"Expression", u"ResultType", u"Format"});
    // The first entry uses Expression with a UTF-16 text value. The second uses ResultType with
    // one byte, 10, which is the number the map expects for "Full name".
    const Bytes calc = block(u"Full name", {{0, 12, Utf16(u"[A] & [B]")}, {1, 2, {10}}});
    const Bytes plain = block(u"A", {{1, 2, {0}}, {2, 10, Utf16(u"@")}});
    // Its name holds a non-ASCII unit, to check that the map key is built from the UTF-16 name.
    const Bytes flag = block(u"Rich\u00e9", {{1, 2, {1}}});

    struct Case {
        const char* what;
        Bytes blob;
        std::map<std::u32string, int> types;
    };
    const Case cases[] = {
        {"every column block with the property",
         blob({{0x80, nameList},
               {0, block(u"", {{2, 10, Utf16(u"x")}})},
               {1, calc},
               {1, plain},
               {1, flag}}),
         {{U"Full name", 10}, {U"A", 0}, {U"Rich\u00e9", 1}}},
        {"a chunk running past the blob ends the reading",
         [&] {
             // Removing one byte makes the last chunk's length run past the blob. The "Rich" block
             // is lost, while the calc block before it is kept.
             Bytes b = blob({{0x80, nameList}, {1, calc}, {1, flag}});
             b.resize(b.size() - 1);
             return b;
         }(),
         {{U"Full name", 10}}},
        {"property names come before the blocks that use them",
         blob({{1, calc}, {0x80, nameList}}),
         {}},
        {"an entry of length 0 ends its block",
         blob({{0x80, nameList},
               {1,
                [&] {
                    // Bytes 8 and 9 are the first entry's length: 4 leading zero bytes, 2
                    // name-length bytes and the 2 bytes of "Z". Zeroing them leaves the block with
                    // no readable entry.
                    Bytes b = block(u"Z", {{1, 2, {4}}});
                    b[4 + 2 + 2] = 0;
                    b[4 + 2 + 3] = 0;
                    return b;
                }()}}),
         {}},
        {"too short for a blob", Bytes{'M', 'R'}, {}},
    };
    // The map only holds columns whose block carries ResultType. The table's block and blocks read
    // before the names are absent.
    for (const Case& c : cases) EXPECT_EQ(ResultTypesFromProperties(c.blob), c.types) << c.what;
}

TEST(CalculatedColumns, ValuesDecodedByTheirResultType) {
    Engine engine;
    struct Case {
        const char* what;
        int type;
        Bytes stored;
        std::optional<std::string> text;  // std::nullopt: null
    };
    // This is a 12-byte long-value header whose low byte is set below to the wrapped size: 16 + 4
    // + 18 + 3 = 41 for the nine UTF-16 characters. The wrapped bytes follow it directly.
    Bytes memo = {0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes memoValue = Wrapped(Utf16(u"Doe, John"));
    memo[0] = static_cast<std::uint8_t>(memoValue.size());
    memo.insert(memo.end(), memoValue.begin(), memoValue.end());
    // Type 7 is given the same four bytes that decode as a single under type 6, and gets null.
    // Four bare bytes without the wrapper also give null.
    const Case cases[] = {
        {"compressed text", 10, Wrapped(Hex("fffe5761796e652c204272756365")), "Wayne, Bruce"},
        {"memo stored as a long value whose bytes are wrapped", 12, memo, "Doe, John"},
        {"yes/no true", 1, Wrapped({0xFF}), "1"},
        {"yes/no false", 1, Wrapped({0x00}), "0"},
        {"long integer", 4, Wrapped(Hex("0c000000")), "12"},
        {"currency", 5, Wrapped(Hex("55a8ab3100000000")), "83333.3333"},
        {"single", 6, Wrapped(Hex("59732145")), "2583.2092"},
        {"decimal", 16, Wrapped(Hex("0e000a0000000000ec04b01fe7ae0000")), "19230.7692307692"},
        {"a fixed-size result of the wrong size", 7, Wrapped(Hex("59732145")), std::nullopt},
        {"an empty result", 10, Wrapped({}), std::nullopt},
        {"stored bytes too short for the wrapper", 4, Hex("0c000000"), std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh zeroed page is made for each case, so bytes left by an earlier case cannot reach
        // the next one. The value is placed at offset 100, the offset passed to GetColValue.
        PageBuffer page{};
        std::copy(c.stored.begin(), c.stored.end(), page.begin() + 100);
        Column column;
        column.m_nType = c.type;
        // The calculated flag makes the stored bytes go through the wrapper before they are
        // decoded by m_nType.
        column.m_bCalculated = true;
        DecodedValue value;
        // A non-null preset makes a decoder that leaves the value alone fail the comparison, both
        // for text cases and for null cases.
        value.Set("untouched");
        engine.GetColValue(page, column, 100, value, static_cast<int>(c.stored.size()));
        EXPECT_EQ(AsOptional(value), c.text) << c.what;
    }
}
