// The value dispatcher and the decoders of fixed-size, binary and text values, on page buffers
// built in the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "decoded_value.h"
#include "reader/mdbrecovery.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Starts from a value-initialized PageBuffer, so every byte outside the copied run reads as zero;
// the offset must not be negative, which CheckCases ensures by clamping it before the call.
PageBuffer PageWith(int offset, const Bytes& bytes) {
    PageBuffer page{};
    // Bytes of a value that runs past the page end are left out: the page holds only its start.
    for (std::size_t i = 0; i < bytes.size() && static_cast<std::size_t>(offset) + i < page.size();
         ++i) {
        page[static_cast<std::size_t>(offset) + i] = bytes[i];
    }
    return page;
}

// Members other than the four set here keep the values a default-constructed Column gives them.
Column ColumnOf(int type, int size = 0, int precision = 0, int scale = 0) {
    Column column;
    column.m_nType = type;
    column.m_nSize = size;
    column.m_nPrecision = precision;
    column.m_nScale = scale;
    return column;
}

// The decoders' bounds checks go by m_nPageSize rather than by the buffer's size, so a Jet 3
// engine treats offsets from 2048 upwards as past its page even though PageBuffer still holds
// bytes there.
struct Engine : CMdbRecovery {
    explicit Engine(int version) {
        m_nVersion = version;
        m_nPageSize = version == 3 ? 2048 : 4096;
    }
};

// One decoder check: the type code, the stored bytes placed at offset in an otherwise zero page,
// and the expected text, or std::nullopt where the decoder must report a null.
struct DecodeCase {
    const char* what;
    int type;
    Bytes bytes;
    int offset = 100;
    int length = -1;  // -1: the bytes' own length
    std::optional<std::string> value;  // std::nullopt: null
};

// A negative offset is clamped to 0 only for building the page; GetColValue still receives the raw
// offset, so its own range check is what the case exercises.
void CheckCases(Engine& engine, std::initializer_list<DecodeCase> cases) {
    for (const DecodeCase& c : cases) {
        const PageBuffer page = PageWith(c.offset < 0 ? 0 : c.offset, c.bytes);
        DecodedValue value;
        // The preset text makes a decoder that leaves the value untouched fail the comparison
        // instead of passing on a default empty or null value.
        value.Set("untouched");
        // The same length serves as both the column size and the length argument. For example, a
        // binary case with one byte, offset 4095 and length 2 gets a page holding only that byte
        // and asks for a value ending at 4097.
        const int length = c.length >= 0 ? c.length : static_cast<int>(c.bytes.size());
        engine.GetColValue(page, ColumnOf(c.type, length), c.offset, value, length);
        EXPECT_EQ(AsOptional(value), c.value) << c.what;
    }
}

}  // namespace

// Currency bytes are a little-endian count of ten-thousandths: 98 3A is 0x3A98 = 15000, printed as
// 1.5000. The GUID shows its first three groups byte-reversed and its last eight bytes in stored
// order. An unknown type code prints as 32-bit hex, so -1 becomes ffffffff.
TEST(ValueDecoders, FixedSizeTypes) {
    Engine engine(4);
    CheckCases(
        engine,
        {
            {"byte is unsigned", 2, {0xFF}, 100, -1, "255"},
            {"integer FF FF", 3, {0xFF, 0xFF}, 100, -1, "-1"},
            {"integer 00 80", 3, {0x00, 0x80}, 100, -1, "-32768"},
            {"long integer FF x4", 4, {0xFF, 0xFF, 0xFF, 0xFF}, 100, -1, "-1"},
            {"currency 1.5", 5, {0x98, 0x3A, 0, 0, 0, 0, 0, 0}, 100, -1, "1.5000"},
            {"currency FF x8", 5, Bytes(8, 0xFF), 100, -1, "-0.0001"},
            {"currency zero", 5, Bytes(8, 0x00), 100, -1, "0.0000"},
            {"currency 1234.5678", 5, {0x4E, 0x61, 0xBC, 0, 0, 0, 0, 0}, 100, -1, "1234.5678"},
            {"currency top byte 01 is positive",
             5,
             {0, 0, 0, 0, 0, 0, 0, 0x01},
             100,
             -1,
             "7205759403792.7936"},
            {"currency largest",
             5,
             {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
             100,
             -1,
             "922337203685477.5807"},
            {"currency smallest", 5, {0, 0, 0, 0, 0, 0, 0, 0x80}, 100, -1, "-922337203685477.5808"},
            {"single 0.5", 6, {0x00, 0x00, 0x00, 0x3F}, 100, -1, "0.500000"},
            {"single 804983.375 keeps its fraction",
             6,
             {0x76, 0x87, 0x44, 0x49},
             100,
             -1,
             "804983.4"},
            {"double 1", 7, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 100, -1, "1.000000000000000"},
            // 36526.60434027778 = 2000-01-01 14:30:15
            {"date/time",
             8,
             {0x17, 0x6C, 0xC1, 0x56, 0xD3, 0xD5, 0xE1, 0x40},
             100,
             -1,
             "01/01/2000 14:30:15"},
            {"date/time not a number", 8, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, 100, -1, std::nullopt},
            {"GUID",
             15,
             {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
              0xEE, 0xFF},
             100,
             -1,
             "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
            {"type 13 has no decoder", 13, {0}, 100, -1, "UNKNOWN-DATATYPE = 0xd"},
            {"type -1 prints as eight digits", -1, {0}, 100, -1, "UNKNOWN-DATATYPE = 0xffffffff"},
        });
}

// The dispatcher returns -1 for a type with no decoder and 1 otherwise, even when the value comes
// out null. LongIntToString on its own returns 0 for the same out-of-range offset. The same
// DecodedValue is reused across the calls.
TEST(ValueDecoders, DispatcherResults) {
    Engine engine(4);
    const PageBuffer page = PageWith(100, {1, 0, 0, 0});
    DecodedValue text;
    EXPECT_EQ(engine.GetColValue(page, ColumnOf(13), 100, text, 4), -1);
    EXPECT_EQ(engine.GetColValue(page, ColumnOf(4), 100, text, 4), 1);
    // 4094 + 4 = 4098 runs past the 4096-byte page.
    EXPECT_EQ(engine.GetColValue(page, ColumnOf(4), 4094, text, 4), 1) << "a null is still 1";
    EXPECT_TRUE(text.null);
    EXPECT_EQ(engine.GetFixedColValue(page, ColumnOf(13), 100, text), 1);
    EXPECT_EQ(engine.LongIntToString(page, 4094, text), 0);
    EXPECT_EQ(engine.LongIntToString(page, 100, text), 1);
}

// For long integers and doubles, a value whose end equals the page size already decodes as null:
// 4092 + 4 = 4096 is null while 4091 + 4 is read. A single byte at 4095 is still read.
TEST(ValueDecoders, FixedSizeBoundsAtThePageEnd) {
    Engine engine(4);
    CheckCases(engine,
               {
                   {"byte on the last byte is read", 2, {7}, 4095, -1, "7"},
                   {"byte at the page size", 2, {}, 4096, -1, std::nullopt},
                   {"negative offset", 3, {}, -1, -1, std::nullopt},
                   {"long integer ending at the page end", 4, {1, 0, 0, 0}, 4092, -1, std::nullopt},
                   {"long integer ending before it", 4, {1, 0, 0, 0}, 4091, -1, "1"},
                   {"double ending at the page end", 7, Bytes(8, 0), 4088, -1, std::nullopt},
               });
    // A Jet 3 page ends at 2048 although the buffer holds 4096 bytes.
    Engine jet3(3);
    // 2046 + 4 = 2050 passes the Jet 3 page size of 2048, although the buffer holds all four
    // bytes.
    CheckCases(jet3, {{"Jet 3 long integer past its page", 4, {1, 0, 0, 0}, 2046, -1, std::nullopt}});
}

// Byte 0 is the sign (0x80 is negative) and bytes 13 to 16 hold the low word. A precision of 4
// does not cut the six digits of 123456, and scale 2 places the point, giving -1234.56.
TEST(ValueDecoders, NumericUsesSignByteAndWholeMagnitude) {
    Engine engine(4);
    Bytes bytes(17, 0);
    bytes[0] = 0x80;
    bytes[13] = 0x40;  // low word 0x0001E240 = 123456
    bytes[14] = 0xE2;
    bytes[15] = 0x01;
    const PageBuffer page = PageWith(100, bytes);
    DecodedValue text;
    engine.GetColValue(page, ColumnOf(16, 17, 4, 2), 100, text, 17);
    EXPECT_EQ(AsOptional(text), "-1234.56");
    // 4080 + 17 = 4097. Since that part of the page is all zero, only the bounds check can yield
    // the null.
    engine.GetColValue(page, ColumnOf(16, 17, 10, 2), 4080, text, 17);
    EXPECT_TRUE(text.null) << "a value reaching the page end";
}

// Binary prints two lower-case hex digits per byte. The end limit here admits 4094 + 2 = 4096,
// unlike the fixed-size long integer.
TEST(ValueDecoders, BinaryAsLowerCaseHex) {
    Engine engine(4);
    CheckCases(engine, {
                           {"three bytes", 9, {0x00, 0xAB, 0x7F}, 100, -1, "00ab7f"},
                           {"zero-length binary is a value", 9, {}, 100, 0, ""},
                           {"ending at the page's last byte", 9, {0x01, 0x02}, 4094, -1, "0102"},
                           {"ending a byte later", 9, {0x01}, 4095, 2, std::nullopt},
                       });
}

// A leading FF FE marks compressed text, where each byte is one character; a 00 byte toggles
// between one-byte and two-byte units. Tracing 41 00 3A 04 00 42 gives A, then U+043A (UTF-8 D0
// BA), then a switch back and B. A lone byte left after a switch to two-byte units is dropped. An
// unpaired high surrogate becomes U+FFFD. Texts that look like markers, such as #TEXT or NULL,
// stay ordinary values.
TEST(ValueDecoders, Jet4TextToUtf8) {
    Engine engine(4);
    CheckCases(engine,
               {
                   {"UTF-16LE", 10, {0x41, 0x00, 0x42, 0x00}, 100, -1, "AB"},
                   {"compressed", 10, {0xFF, 0xFE, 0x41, 0x42}, 100, -1, "AB"},
                   {"compressed Latin-1 range",
                    10,
                    {0xFF, 0xFE, 0x55, 0x6D, 0x73, 0xE4, 0x74, 0x7A, 0x65},
                    100,
                    -1,
                    "Ums\xC3\xA4tze"},
                   {"compressed run switching to two-byte characters and back",
                    10,
                    {0xFF, 0xFE, 0x41, 0x00, 0x3A, 0x04, 0x00, 0x42},
                    100,
                    -1,
                    "A\xD0\xBA"
                    "B"},
                   {"compressed with a lone byte after the switch",
                    10,
                    {0xFF, 0xFE, 0x41, 0x00, 0x42},
                    100,
                    -1,
                    "A"},
                   {"surrogate pair", 10, {0x3D, 0xD8, 0x00, 0xDE}, 100, -1, "\xF0\x9F\x98\x80"},
                   {"unpaired surrogate",
                    10,
                    {0x3D, 0xD8, 0x41, 0x00},
                    100,
                    -1,
                    "\xEF\xBF\xBD"
                    "A"},
                   {"Cyrillic", 10, {0x1F, 0x04, 0x40, 0x04}, 100, -1, "\xD0\x9F\xD1\x80"},
                   {"the text #TEXT is a value",
                    10,
                    {'#', 0, 'T', 0, 'E', 0, 'X', 0, 'T', 0},
                    100,
                    -1,
                    "#TEXT"},
                   {"the text NULL is a value", 10, {'N', 0, 'U', 0, 'L', 0, 'L', 0}, 100, -1, "NULL"},
                   {"a zero character is kept",
                    10,
                    {'A', 0, 0, 0, 'B', 0},
                    100,
                    -1,
                    std::string("A\0B", 3)},
                   {"another preset is a value",
                    10,
                    {'#', 0, 'B', 0, 'I', 0, 'N', 0, 'A', 0, 'R', 0, 'Y', 0},
                    100,
                    -1,
                    "#BINARY"},
                   {"zero-length text is a value", 10, {}, 100, 0, ""},
                   {"past the page", 10, {0x41, 0x00}, 4095, 2, std::nullopt},
               });
}

// Jet 3 bytes are mapped through Windows-1252, so 0x80 is the euro sign and FF FE is just two
// characters. The final case ends at 2047 + 2 = 2049, past the 2048-byte Jet 3 page.
TEST(ValueDecoders, Jet3TextFromCodePage) {
    Engine engine(3);
    CheckCases(engine,
               {
                   {"Windows-1252",
                    10,
                    {0x55, 0x6D, 0x73, 0xE4, 0x74, 0x7A, 0x65},
                    100,
                    -1,
                    "Ums\xC3\xA4tze"},
                   {"euro sign", 10, {0x80}, 100, -1, "\xE2\x82\xAC"},
                   {"FF FE is text in Jet 3", 10, {0xFF, 0xFE}, 100, -1, "\xC3\xBF\xC3\xBE"},
                   {"a zero byte is kept", 10, {0x41, 0x00, 0x42}, 100, -1, std::string("A\0B", 3)},
                   {"past the Jet 3 page", 10, {0x41, 0x42}, 2047, 2, std::nullopt},
               });
}
