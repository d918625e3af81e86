// The SQL the program sends and the value texts its decoders write: parsed exactly, or refused.
#include <gtest/gtest.h>

#include "dao/dao.h"
#include "dao/field_codec.h"
#include "dao/sql.h"
#include "dao/text_codec.h"
#include "jet/format.h"

namespace tw::dao {
namespace {

using namespace jet;
using namespace jet::jet4;

// Checks the SQL parser against the CREATE TABLE and SELECT texts the program sends, and checks
// that any text outside that subset throws DaoException. It also checks that single and double
// field texts encode to exact stored bits, and that text storage uses its compressed form only
// when it should. Parse returns a variant and each test takes the expected alternative with
// std::get, so a statement parsed as the wrong kind throws std::bad_variant_access instead of
// reporting a mismatch. Value texts go through EncodeFieldText with a bare ColumnDef, and texts
// round-trip through EncodeText and DecodeText.
TEST(SqlParser, CreateTableInBothSpacingsAndEveryTypeWord) {
    // The first statement uses CRLF-and-tab spacing and the second is compact. "[a]]b]" shows that
    // a doubled closing bracket inside a bracketed name is one literal ']', giving the name "a]b".
    // Lower-case "bit" and "decimal" show that type words match in any case.
    const auto create = std::get<sql::CreateTable>(
        sql::Parse("CREATE TABLE [Orders] \r\n(\r\n\t[ID] COUNTER, \r\n\t[Name] TEXT(100), "
                   "\r\n\t[a]]b] bit, \r\n\t[B] BYTE, "
                   "\r\n\t[I] INT, \r\n\t[L] LONG, \r\n\t[C] CURRENCY, \r\n\t[S] SINGLE, \r\n\t[D] "
                   "DOUBLE, \r\n\t[T] DATE, "
                   "\r\n\t[Bin] BINARY, \r\n\t[O] OLEOBJECT, \r\n\t[M] MEMO, \r\n\t[G] GUID, "
                   "\r\n\t[N] DECIMAL(18,4), "
                   "\r\n\t[P] decimal, \r\n\t[Tx] TEXT\r\n);"));
    EXPECT_EQ(create.table, "Orders");
    // One row per column in declaration order. Size is non-zero only for TEXT with an explicit
    // length, so bare TEXT gives 0. Bare DECIMAL gives precision 18 and scale 0, and COUNTER is a
    // long integer with autoNumber set.
    struct Expected {
        const char* name;
        std::uint8_t type;
        int size, precision, scale;
        bool counter;
    } expected[] = {
        {"ID", kTypeLongInteger, 0, 0, 0, true}, {"Name", kTypeText, 100, 0, 0, false},
        {"a]b", kTypeYesNo, 0, 0, 0, false},     {"B", kTypeByte, 0, 0, 0, false},
        {"I", kTypeInteger, 0, 0, 0, false},     {"L", kTypeLongInteger, 0, 0, 0, false},
        {"C", kTypeCurrency, 0, 0, 0, false},    {"S", kTypeSingle, 0, 0, 0, false},
        {"D", kTypeDouble, 0, 0, 0, false},      {"T", kTypeDateTime, 0, 0, 0, false},
        {"Bin", kTypeBinary, 0, 0, 0, false},    {"O", kTypeOleObject, 0, 0, 0, false},
        {"M", kTypeMemo, 0, 0, 0, false},        {"G", kTypeGuid, 0, 0, 0, false},
        {"N", kTypeNumeric, 0, 18, 4, false},    {"P", kTypeNumeric, 0, 18, 0, false},
        {"Tx", kTypeText, 0, 0, 0, false}};
    // ASSERT rather than EXPECT, so the loop never indexes past the parsed columns when the counts
    // differ.
    ASSERT_EQ(create.columns.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& c = create.columns[i];
        EXPECT_EQ(c.name, expected[i].name);
        // Streaming the column name makes each failure say which column it was.
        EXPECT_EQ(c.type, expected[i].type) << c.name;
        EXPECT_EQ(c.size, expected[i].size) << c.name;
        EXPECT_EQ(c.precision, expected[i].precision) << c.name;
        EXPECT_EQ(c.scale, expected[i].scale) << c.name;
        EXPECT_EQ(c.autoNumber, expected[i].counter) << c.name;
    }

    // No blanks between a closing bracket and the next name. The bracketed name "Order" is taken
    // as a column name even though a bare ORDER clause is refused.
    const auto compact = std::get<sql::CreateTable>(
        sql::Parse("CREATE TABLE [ASysQueries]([ObjectId] COUNTER,[Attribute] INT, [Order] "
                   "INT,[Name1] TEXT(255), "
                   "[Name2] TEXT(255), [Expression] MEMO, [Flag] INT, [LvExtra] LONG);"));
    EXPECT_EQ(compact.table, "ASysQueries");
    ASSERT_EQ(compact.columns.size(), 8u);
    EXPECT_EQ(compact.columns[2].name, "Order");
    EXPECT_EQ(compact.columns[5].type, kTypeMemo);
}

TEST(SqlParser, SelectsTheProgramSends) {
    // An empty columns vector stands for "*". A nullopt whereColumn means the left operand is a
    // literal, as in "1=-1", and whereValue is always the right-hand integer.
    struct Case {
        const char* text;
        const char* table;
        std::vector<std::string> columns;
        bool hasWhere;
        std::optional<std::string> whereColumn;
        std::int64_t whereValue;
    } cases[] = {
        {"select * from [Orders] where 1=-1", "Orders", {}, true, std::nullopt, -1},
        {"select LvExtra ,Id ,Name from ASysObjects where Type = 5",
         "ASysObjects",
         {"LvExtra", "Id", "Name"},
         true,
         "Type",
         5},
        {"Select * from ASysQueries where ObjectId = 1234",
         "ASysQueries",
         {},
         true,
         "ObjectId",
         1234},
        {"SELECT [a]]b], [x y] FROM [t]]]", "t]", {"a]b", "x y"}, false, std::nullopt, 0},
        {"sElEcT * FrOm T;", "T", {}, false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // "[t]]]" reads as bracket, "t", an escaped "]]", then the closing bracket, so the table
        // is "t]". A trailing ';' is accepted.
        const auto s = std::get<sql::Select>(sql::Parse(c.text));
        EXPECT_EQ(s.table, c.table) << c.text;
        EXPECT_EQ(s.columns, c.columns) << c.text;
        ASSERT_EQ(s.where.has_value(), c.hasWhere) << c.text;
        if (!c.hasWhere) continue;
        // The where clause holds a left and a right operand; each carries either a column name or
        // an integer value.
        const auto& [left, right] = *s.where;
        if (c.whereColumn) {
            EXPECT_EQ(left.column, c.whereColumn) << c.text;
            EXPECT_EQ(right.value, c.whereValue) << c.text;
        } else {
            EXPECT_EQ(left.value, 1);
            EXPECT_EQ(right.value, c.whereValue);
        }
    }
}

TEST(SqlParser, RefusesWhatItDoesNotKnow) {
    // Each text breaks one rule: empty or truncated statements, TEXT(0), precision 29, scale above
    // precision, a NOT NULL clause, the word INTEGER (only INT is known), a trailing comma, a
    // column compared with a column, AND, ORDER BY, a quoted string and INSERT.
    for (const char* text :
         {"", "CREATE TABLE", "CREATE TABLE [T]", "CREATE TABLE [T] ([a] TEXT(0))",
          "CREATE TABLE [T] ([a] DECIMAL(29,2))", "CREATE TABLE [T] ([a] DECIMAL(5,6))",
          "CREATE TABLE [T] ([a] LONG NOT NULL)", "CREATE TABLE [T] ([a] INTEGER)",
          "CREATE TABLE [T] ([a] LONG,)", "SELECT FROM T", "SELECT * FROM T WHERE a = b",
          "SELECT * FROM T WHERE a = 1 AND b = 2", "SELECT * FROM T ORDER BY a",
          "SELECT * FROM T WHERE a = 'x'", "INSERT INTO T VALUES (1)"}) {
        EXPECT_THROW(sql::Parse(text), DaoException) << text;
    }
}

TEST(ValueTexts, SingleAndDoubleFieldsStoreTheValueTheirTextNames) {
    struct Case {
        const char* what;
        std::uint8_t type;
        std::string text;
        std::uint64_t bits;  // the stored bytes, little-endian
    } cases[] = {
        {"single 804983.375 from its shortest text", kTypeSingle, "804983.4", 0x49448776},
        {"single -834573.8125", kTypeSingle, "-834573.8", 0xC94BC0DD},
        {"single one third", kTypeSingle, "0.33333334", 0x3EAAAAAB},
        // Read through a double this text lands on the halfway point between two singles, which
        // then rounds down to 1.
        {"single just above a halfway point", kTypeSingle, "1.000000059604644775390625000001",
         0x3F800001},
        {"single largest", kTypeSingle, "340282346638528859811704183484516925440.0000", 0x7F7FFFFF},
        {"single smallest normal", kTypeSingle, "0." + std::string(37, '0') + "11754944",
         0x00800000},
        {"single smallest subnormal", kTypeSingle, "0." + std::string(44, '0') + "140130", 1},
        {"double 0.1 + 0.2", kTypeDouble, "0.30000000000000004", 0x3FD3333333333334},
        {"double negative zero", kTypeDouble, "-0.0000", 0x8000000000000000},
        {"double smallest normal", kTypeDouble, "0." + std::string(307, '0') + "22250738585072014",
         0x0010000000000000},
        {"double smallest subnormal", kTypeDouble, "0." + std::string(323, '0') + "494065645841247",
         1},
    };
    for (const Case& c : cases) {
        // Only name and type are set, which is enough for EncodeFieldText to choose the single or
        // double encoding.
        ColumnDef column;
        column.name = "Value";
        column.type = c.type;
        const PendingField field = EncodeFieldText(column, c.text);
        // Single fields store 4 bytes and double fields store 8.
        const std::size_t width = c.type == kTypeSingle ? 4 : 8;
        ASSERT_EQ(field.bytes.size(), width) << c.what;
        std::uint64_t bits = 0;
        // Byte i is shifted by 8*i to rebuild the little-endian value; for example, bytes {0x01,
        // 0, 0, 0} give 1.
        for (std::size_t i = 0; i < width; ++i) bits |= std::uint64_t{field.bytes[i]} << (8 * i);
        // std::hex makes the failure message print the stored bits in the same base as the
        // expectations.
        EXPECT_EQ(bits, c.bits) << c.what << std::hex << ": stored " << bits;
    }
}

TEST(TextStorage, CompressedWhenEveryCharacterFitsOneByte) {
    struct Case {
        std::u16string text;
        bool compressed;
    } cases[] = {{u"plain text", true},
                 {u"Zoë", true},
                 {u"Ωmega", false},
                 {u"😀", false},
                 {u"", false},
                 {std::u16string(1024, u'a'), true},
                 {std::u16string(1025, u'a'), false}};
    // The compressed form is the 0xFF 0xFE marker then one byte per character, so "plain text"
    // stores 12 bytes. The uncompressed form is two bytes per code unit, so "Ωmega" stores 10. An
    // empty text stores nothing, and 1025 characters are stored uncompressed while 1024 are
    // compressed.
    for (const Case& c : cases) {
        const Bytes stored = EncodeText(c.text, true);
        EXPECT_EQ(stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE, c.compressed);
        EXPECT_EQ(stored.size(), c.compressed ? c.text.size() + 2 : c.text.size() * 2);
        EXPECT_EQ(DecodeText(stored), c.text);
        // Text written with compression turned off must decode to the same characters.
        EXPECT_EQ(DecodeText(EncodeText(c.text, false)), c.text);
    }
    // The round trip covers two-, three- and four-byte UTF-8 sequences; the last becomes a
    // surrogate pair in UTF-16.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Zoë 漢字 😀")), "Zoë 漢字 😀");
}

// Compressed text as Access writes it may switch to two-byte runs; the engine reads it by the
// same runs as the reader.
TEST(TextStorage, CompressedTextWithTwoByteRuns) {
    // After the marker, each 0x00 switches between one-byte and two-byte runs. Case one reads 0x41
    // as 'A', then 0x3A 0x04 as U+043A, then 0x42 as 'B'. In case two a single byte left in a
    // two-byte run yields nothing, and the marker alone decodes to empty.
    const struct {
        Bytes stored;
        std::u16string text;
    } cases[] = {{{0xFF, 0xFE, 0x41, 0x00, 0x3A, 0x04, 0x00, 0x42}, u"A\u043AB"},
                 {{0xFF, 0xFE, 0x41, 0x00, 0x42}, u"A"},
                 {{0xFF, 0xFE}, u""}};
    for (const auto& c : cases) EXPECT_EQ(DecodeText(c.stored), c.text);
}

}  // namespace
}  // namespace tw::dao
