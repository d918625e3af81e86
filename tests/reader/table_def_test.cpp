// Tables and columns read from synthetic definition pages, the column sort, type words and the
// CREATE TABLE text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/mdbrecovery.h"
#include "reader/row_layout.h"
#include "support/page_builder.h"

using test_bytes::ColumnSpec;
using test_bytes::TableDefSpec;

namespace {

// UTF-8 form of the no-break space U+00A0; name cases in both Jet 4 and Jet 3 expect it to pass
// through unchanged rather than be turned into an underscore like a control character.
const std::string kNbsp = "\xC2\xA0";

// Builds a synthetic definition page with TableDefPage and parses it with a fresh engine. The
// version is set and the format constants are chosen before ParseTableDef reads the page, since
// its offsets depend on them. The definition page number is set first because data pages are
// picked by matching their owner against it. When result is given, it receives ParseTableDef's
// return value.
Table Parse(int version, const TableDefSpec& spec, int* result = nullptr, int tdefPage = 3) {
    CMdbRecovery engine;
    engine.m_nVersion = version;
    engine.SetFormatConstants(version);
    Table table;
    table.m_nTDEFPage = tdefPage;
    const int r = engine.ParseTableDef(test_bytes::TableDefPage(version, spec).Raw(), table);
    if (result) *result = r;
    return table;
}

// Names in m_vColumns order: descriptor order right after parsing, or sorted order after
// SortAllTableColumns.
std::vector<std::string> Names(const Table& t) {
    std::vector<std::string> names;
    for (const Column& c : t.m_vColumns) names.emplace_back(c.m_szName);
    return names;
}

// Jet 4 spec carrying only a UTF-16 name and a column number; every other descriptor field keeps
// ColumnSpec's default.
ColumnSpec Named16(std::u16string name, int number = 0) {
    ColumnSpec c;
    c.name16 = std::move(name);
    c.number = number;
    return c;
}

// Jet 3 counterpart, with a single-byte name.
ColumnSpec Named8(std::string name, int number = 0) {
    ColumnSpec c;
    c.name8 = std::move(name);
    c.number = number;
    return c;
}

// Header fields come back as written in both formats, and with zero columns ParseTableDef returns
// 0. No data pages are found because this case fills in no global page list.
TEST(TableDef, HeaderAndNoColumns) {
    for (int version : {3, 4}) {
        TableDefSpec spec;
        spec.rowCount = 77;
        spec.type = 0x53;
        spec.maxCols = 5;
        spec.numCols = 0;
        int result = -1;
        const Table t = Parse(version, spec, &result);
        EXPECT_EQ(result, 0) << version;
        EXPECT_EQ(t.m_nRowCount, 77);
        EXPECT_EQ(t.m_nType, 0x53);
        EXPECT_EQ(t.m_nMaxCols, 5);
        EXPECT_EQ(t.m_nNumCols, 0);
        EXPECT_TRUE(t.m_vColumns.empty());
        EXPECT_TRUE(t.m_vDataPages.empty());
    }
}

TEST(TableDef, ColumnDescriptors) {
    // Each case pairs one raw descriptor with the fields ParseTableDef should produce; proves
    // labels the failure message.
    struct Case {
        const char* proves;
        int version;
        ColumnSpec in;
        int type, number, varIndex, size, precision, scale, fixedOffset;
        bool fixed;
    };
    // Sets a one-letter name in both encodings, so the same spec parses under Jet 3 (single-byte
    // name) and Jet 4 (UTF-16 name).
    auto col = [](int type, int number, int varIndex, int flags, int fixedOffset, int length,
                  int precision, int scale) {
        ColumnSpec c;
        c.type = type;
        c.number = number;
        c.varIndex = varIndex;
        c.flags = flags;
        c.fixedOffset = fixedOffset;
        c.length = length;
        c.precision = precision;
        c.scale = scale;
        c.name16 = u"c";
        c.name8 = "c";
        return c;
    };
    // The stored length is kept as bytes, so Jet 4 text stays 510 and is not halved. The type byte
    // is signed, so 0x80 reads as -128. Bit 0 of the flags marks a fixed column: flags 0x13 give a
    // fixed column at offset 12. Precision and scale are taken only for type 16, so a type 3
    // descriptor carrying 18 and 6 reads 0 and 0. Column numbers are unsigned, so 0xFFFF stays
    // 65535.
    const Case cases[] = {
        {"Jet 4 text keeps its 510 bytes", 4, col(10, 3, 2, 0x02, 0, 510, 0, 0), 10, 3, 2, 510, 0,
         0, 0, false},
        {"Jet 3 text keeps its length", 3, col(10, 3, 2, 0x02, 0, 510, 0, 0), 10, 3, 2, 510, 0, 0,
         0, false},
        {"Jet 4 memo keeps its length", 4, col(12, 1, 0, 0, 0, 510, 0, 0), 12, 1, 0, 510, 0, 0, 0,
         false},
        {"type byte 0x80 is -128", 4, col(0x80, 0, 0, 0, 0, 0, 0, 0), -128, 0, 0, 0, 0, 0, 0,
         false},
        {"fixed column: flag bit 0 and offset (Jet 4)", 4, col(4, 7, 0, 0x13, 12, 4, 0, 0), 4, 7, 0,
         4, 0, 0, 12, true},
        {"fixed column: flag bit 0 and offset (Jet 3)", 3, col(7, 9, 0, 0x01, 20, 8, 0, 0), 7, 9, 0,
         8, 0, 0, 20, true},
        {"numeric keeps precision and scale", 4, col(16, 2, 0, 0x01, 0, 17, 18, 6), 16, 2, 0, 17,
         18, 6, 0, true},
        {"precision read only for numeric", 4, col(3, 2, 0, 0x01, 0, 2, 18, 6), 3, 2, 0, 2, 0, 0, 0,
         true},
        {"Jet 3 variable index", 3, col(10, 5, 4, 0, 0, 50, 0, 0), 10, 5, 4, 50, 0, 0, 0, false},
        {"column numbers are unsigned", 4, col(1, 0xFFFF, 0, 0, 0, 0, 0, 0), 1, 0xFFFF, 0, 0, 0, 0,
         0, false},
    };
    for (const Case& c : cases) {
        TableDefSpec spec;
        spec.columns = {c.in};
        spec.realIndexes = 2;  // descriptors start after two real-index entries
        const Table t = Parse(c.version, spec);
        // ASSERT ends the test on a wrong count, so the indexing below never reads past the
        // vector.
        ASSERT_EQ(t.m_vColumns.size(), 1u) << c.proves;
        const Column& got = t.m_vColumns[0];
        EXPECT_EQ(got.m_nType, c.type) << c.proves;
        EXPECT_EQ(got.m_nColNum, c.number) << c.proves;
        EXPECT_EQ(got.m_nVarIndex, c.varIndex) << c.proves;
        EXPECT_EQ(got.m_nSize, c.size) << c.proves;
        EXPECT_EQ(got.m_nPrecision, c.precision) << c.proves;
        EXPECT_EQ(got.m_nScale, c.scale) << c.proves;
        EXPECT_EQ(got.m_bFixed, c.fixed) << c.proves;
        EXPECT_EQ(got.m_nFixedOffset, c.fixedOffset) << c.proves;
        EXPECT_STREQ(got.m_szName, "c") << c.proves;
    }
}

TEST(TableDef, ColumnNames) {
    // 300 units, longer than the 259-character cut the expectations check; the second string uses
    // a character that needs two UTF-8 bytes.
    const std::u16string long16(300, u'x');
    const std::u16string nbsp16(300, u'\u00A0');
    struct Case {
        const char* proves;
        int version;
        std::vector<ColumnSpec> columns;
        std::vector<std::string> expected;
    };
    // Names come out as UTF-8, with units 0x01, 0x1F and 0x7F each turned into an underscore. Zero
    // units are dropped from Jet 4 names, while a Jet 3 name stops at its first zero byte. An
    // empty name becomes "Recovered Column N", where N counts the unnamed columns in descriptor
    // order whatever their numbers: numbers 2, 1 and 3 get 1, 2 and 3. Jet 3 names are read one
    // after another by their length bytes.
    const std::vector<Case> cases = {
        {"Jet 4 UTF-16 name", 4, {Named16(u"ID")}, {"ID"}},
        {"letters keep their accents", 4, {Named16(u"Pr\u00e9nom")}, {"Pr\xC3\xA9nom"}},
        {"sharp s", 4, {Named16(u"Stra\u00dfe")}, {"Stra\xC3\x9F" "e"}},
        {"euro sign", 4, {Named16(u"Preis \u20ac")}, {"Preis \xE2\x82\xAC"}},
        {"above U+00FF", 4, {Named16(u"\u0151")}, {"\xC5\x91"}},
        {"control characters become _", 4, {Named16(u"a\u0001b\u001Fc\u007Fd")}, {"a_b_c_d"}},
        {"surrogate pair is one character", 4, {Named16(u"x\U0001F600y")}, {"x\xF0\x9F\x98\x80y"}},
        {"no-break space kept", 4, {Named16(u"a\u00A0b")}, {"a" + kNbsp + "b"}},
        {"259 characters kept", 4, {Named16(long16)}, {std::string(259, 'x')}},
        {"259 two-byte characters kept whole", 4, {Named16(nbsp16)}, {[] {
             // 259 two-byte sequences, 518 bytes: the cut counts characters, not bytes, and never
             // leaves half a character.
             std::string s;
             for (int i = 0; i < 259; ++i) s += "\xC2\xA0";
             return s;
         }()}},
        {"zero characters dropped", 4, {Named16(std::u16string(u"A\0B", 3))}, {"AB"}},
        {"Jet 3 byte 0xE9 (e acute)", 3, {Named8("caf\xE9")}, {"caf\xC3\xA9"}},
        {"Jet 3 byte 0x80 (euro sign), control byte", 3, {Named8("\x80\x09x")}, {"\xE2\x82\xAC_x"}},
        {"259 four-byte characters kept whole", 4,
         {Named16([] {
             // 300 characters outside the BMP, 600 UTF-16 units; the expected 259 four-byte
             // sequences (1036 bytes) show that each surrogate pair counts once toward the limit
             // and is never split.
             std::u16string s;
             for (int i = 0; i < 300; ++i) s += u"\U0001F600";
             return s;
         }())},
         {[] {
             std::string s;
             for (int i = 0; i < 259; ++i) s += "\xF0\x9F\x98\x80";
             return s;
         }()}},
        {"Jet 3 byte 0xA0",
         3,
         {Named8("a\xA0"
                 "b")},
         {"a" + kNbsp + "b"}},
        {"Jet 3 name ends at its first zero byte", 3, {Named8(std::string("ab\0cd", 5))}, {"ab"}},
        {"Jet 3 name of 255 bytes, the most its length byte allows",
         3,
         {Named8(std::string(255, 'y'))},
         {std::string(255, 'y')}},
        {"unnamed columns numbered in descriptor order",
         4,
         {Named16(u"", 2), Named16(u"Keep", 0), Named16(u"", 1), Named16(u"", 3)},
         {"Recovered Column 1", "Keep", "Recovered Column 2", "Recovered Column 3"}},
        {"names follow one another by their lengths (Jet 3)",
         3,
         {Named8("first", 0), Named8("", 1), Named8("third", 2)},
         {"first", "Recovered Column 1", "third"}},
    };
    // Each case parses its columns under its own version with default header values.
    for (const Case& c : cases) {
        TableDefSpec spec;
        spec.columns = c.columns;
        const Table t = Parse(c.version, spec);
        EXPECT_EQ(Names(t), c.expected) << c.proves;
    }
    // The counter starts again in the next table.
    TableDefSpec spec;
    spec.columns = {Named16(u""), Named16(u"")};
    EXPECT_EQ(Names(Parse(4, spec)),
              (std::vector<std::string>{"Recovered Column 1", "Recovered Column 2"}));
}

TEST(TableDef, DefinitionRunningPastThePage) {
    // Only the descriptors that lie wholly inside the page are read, however many the header
    // claims; the largest column count a row can hold bounds the maximum column count.
    struct Case {
        const char* proves;
        int version;
        int specs;        // descriptors written (as many as fit)
        int numCols;      // the header's claim; -1: the number written
        int maxCols;      // -1: the column count
        int realIndexes;
        // Descriptors ParseTableDef should return, and the maximum column count it should store.
        std::size_t columns;
        int maxColsRead;
    };
    // Descriptors that fit after the first 63 bytes of a Jet 4 page at 25 bytes each: (4096 − 63)
    // / 25 = 161. For Jet 3, after 43 bytes at 18 each: (2048 − 43) / 18 = 111.
    const int j4 = (4096 - 63) / 25;
    const int j3 = (2048 - 43) / 18;
    // 200 Jet 4 descriptors need 5000 bytes, so 161 are read while the maximum keeps 200. A claim
    // of 56000 columns yields the page's 161 slots and a maximum cut to kMaxRowColumns. (4096 − 63
    // − 75) / 12 = 329 index entries of 12 bytes take 3948 bytes and leave 85, room for three
    // descriptors. An index count past the page leaves none. A negative count yields 4096 / 25 =
    // 163 in Jet 4 and 2048 / 18 = 113 in Jet 3.
    const Case cases[] = {
        {"Jet 4: 200 descriptors need 5000 bytes", 4, 200, -1, -1, 0, j4, 200},
        {"Jet 3: 200 descriptors need 3600 bytes", 3, 200, -1, -1, 0, j3, 200},
        {"a claim of 56000 columns over two real ones", 4, 2, 56000, 56000, 0, j4, kMaxRowColumns},
        {"a claim exactly as large as the page's room", 4, j4, j4, 255, 0, j4, 255},
        {"index entries leave room for three", 4, 3, 10, 10, (4096 - 63 - 3 * 25) / 12, 3, 10},
        {"index entries beyond the page leave none", 4, 0, 10, 10, 100000, 0, 10},
        {"a negative index count gives no more than a page's room", 4, 0, 40000, 10, -1000000,
         4096 / 25, 10},
        {"the same in Jet 3", 3, 0, 40000, 10, -1000000, 2048 / 18, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        TableDefSpec spec;
        spec.numCols = c.numCols;
        spec.maxCols = c.maxCols;
        spec.realIndexes = c.realIndexes;
        for (int i = 0; i < c.specs; ++i) {
            // Numbers from 1 and type 4 let the check below tell each written descriptor and its
            // place.
            ColumnSpec col = Named16(u"n", i + 1);
            col.name8 = "n";
            col.type = 4;
            spec.columns.push_back(col);
        }
        const Table t = Parse(c.version, spec);
        ASSERT_EQ(t.m_vColumns.size(), c.columns);
        EXPECT_EQ(t.m_nMaxCols, c.maxColsRead);
        // Only the descriptors the spec wrote are checked; slots beyond them, read when the header
        // claims more, hold values the case does not control.
        const std::size_t written = std::min<std::size_t>(static_cast<std::size_t>(c.specs), c.columns);
        for (std::size_t i = 0; i < written; ++i) {
            EXPECT_EQ(t.m_vColumns[i].m_nType, 4) << i;
            EXPECT_EQ(t.m_vColumns[i].m_nColNum, static_cast<int>(i) + 1) << i;
        }
    }
}

TEST(TableDef, DataPagesFromThePageList) {
    // One page-list entry: page number, file offset at 4096 bytes a page, page type, and the owner
    // field that is compared with the table's definition page.
    auto entry = [](int page, int type, int owner) {
        PageMetaData m;
        m.m_nPageNo = page;
        m.m_nFileOffset = page * 4096;
        m.m_siPageType = static_cast<std::int16_t>(type);
        m.m_nNxtPg_OR_TDEFptr = owner;
        return m;
    };
    // Only type-1 pages owned by page 3 qualify. Page 2 is owned but of type 2, page 4 is owned by
    // page 5, page 6 is of type 4, and page 3 names owner 0, so 1, 5 and 7 remain.
    g_vPageMetaData = {entry(0, 0, -1), entry(1, 1, 3), entry(2, 2, 3), entry(3, 2, 0),
                       entry(4, 1, 5),  entry(5, 1, 3), entry(6, 4, 3), entry(7, 1, 3)};
    TableDefSpec spec;
    spec.columns = {Named16(u"a")};
    const Table t = Parse(4, spec, nullptr, 3);
    EXPECT_EQ(t.m_vDataPages, (std::vector<std::int32_t>{1, 5, 7}))
        << "data pages owned by the table, in page order; not another table's, not other types";
    // The page list is global; clearing it keeps these entries out of later parses. EXPECT rather
    // than ASSERT above lets this line run even on failure.
    g_vPageMetaData.clear();
}

TEST(TableDef, ExactQuicksortOrder) {
    struct Case {
        const char* proves;
        std::vector<std::pair<int, std::string>> in;
        std::vector<std::string> expected;
    };
    // The expectations pin the engine's exact order, ties included. Three columns numbered 1 come
    // out a, c, b, so the sort is not stable, and a different sorting routine that still orders by
    // number could fail here.
    const std::vector<Case> cases = {
        {"descriptor order 2, 0, 1", {{2, "c"}, {0, "a"}, {1, "b"}}, {"a", "b", "c"}},
        {"three equal numbers end a, c, b", {{1, "a"}, {1, "b"}, {1, "c"}}, {"a", "c", "b"}},
        {"equal numbers before a smaller one", {{1, "a"}, {1, "b"}, {0, "c"}}, {"c", "a", "b"}},
        {"reverse order",
         {{4, "e"}, {3, "d"}, {2, "c"}, {1, "b"}, {0, "a"}},
         {"a", "b", "c", "d", "e"}},
        {"one column", {{5, "x"}}, {"x"}},
        {"no columns", {}, {}},
    };
    for (const Case& c : cases) {
        Table t;
        for (const auto& [number, name] : c.in) {
            Column col;
            col.m_nColNum = number;
            // snprintf copies the name into the fixed buffer, cutting it to fit and always
            // terminating it.
            std::snprintf(col.m_szName, sizeof col.m_szName, "%s", name.c_str());
            t.m_vColumns.push_back(col);
        }
        // SortAllTableColumns works on the global table list, so each case installs its table
        // there and reads the result back from it.
        g_vTables = {t};
        CMdbRecovery engine;
        engine.SortAllTableColumns();
        EXPECT_EQ(Names(g_vTables[0]), c.expected) << c.proves;
    }
    g_vTables.clear();
}

// Only the descriptor's auto-number bit makes a long integer a counter, whatever its number; a
// Jet 4 text length counts bytes, two per character.
TEST(TableDef, AutoNumberFlagAndTextCharacters) {
    struct Case {
        const char* proves;
        int version, type, number, flags, length;
        bool autoNumber;
        int characters;
    };
    // Flags 0x05 include 0x04, while 0x01 and 0x13 do not. m_nSize keeps the raw length in every
    // case. TextLengthInChars turns Jet 4 text of 110 bytes into 55 and 510 into 255, leaves a
    // long's 4 and Jet 3's 55 as they are.
    const Case cases[] = {
        {"Jet 4 long with flag 0x04", 4, 4, 1, 0x05, 4, true, 4},
        {"Jet 3 long with flag 0x04", 3, 4, 3, 0x05, 4, true, 4},
        {"Jet 4 first long without the flag", 4, 4, 0, 0x01, 4, false, 4},
        {"Jet 3 first long without the flag", 3, 4, 0, 0x13, 4, false, 4},
        {"Jet 4 text of 110 bytes holds 55 characters", 4, 10, 1, 0x02, 110, false, 55},
        {"Jet 4 text of 510 bytes holds 255 characters", 4, 10, 1, 0x02, 510, false, 255},
        {"Jet 3 text length is characters", 3, 10, 1, 0x02, 55, false, 55},
    };
    for (const Case& c : cases) {
        ColumnSpec in;
        in.type = c.type;
        in.number = c.number;
        in.flags = c.flags;
        in.length = c.length;
        in.name16 = u"c";
        in.name8 = "c";
        TableDefSpec spec;
        spec.columns = {in};
        const Table t = Parse(c.version, spec);
        ASSERT_EQ(t.m_vColumns.size(), 1u) << c.proves;
        EXPECT_EQ(t.m_vColumns[0].m_bAutoNumber, c.autoNumber) << c.proves;
        EXPECT_EQ(t.m_vColumns[0].m_nSize, c.length) << c.proves;
        EXPECT_EQ(TextLengthInChars(t.m_vColumns[0]), c.characters) << c.proves;
    }
}

TEST(TableScripts, TypeWords) {
    struct Case {
        int type;
        int number;
        const char* word;
        bool autoNumber = false;
    };
    // Type 4 gives COUNTER only with m_bAutoNumber set, at number 0 or 5, and LONG otherwise. Type
    // 16 is named NUMERIC here, though the CREATE TABLE text writes DECIMAL. Unknown types,
    // including 13 and 14 between known ones, print their int in lowercase hex, so -128 appears as
    // its 32-bit form 0xffffff80.
    const Case cases[] = {
        {1, 1, "BIT"},
        {2, 1, "BYTE"},
        {3, 1, "INT"},
        {4, 0, "COUNTER", true},
        {4, 5, "COUNTER", true},
        {4, 0, "LONG"},
        {4, 1, "LONG"},
        {5, 1, "CURRENCY"},
        {6, 1, "SINGLE"},
        {7, 1, "DOUBLE"},
        {8, 1, "DATE"},
        {9, 1, "BINARY"},
        {10, 1, "TEXT"},
        {11, 1, "OLEOBJECT"},
        {12, 1, "MEMO"},
        {15, 1, "GUID"},
        {16, 0, "NUMERIC"},
        {13, 1, "UNKNOWN-DATATYPE = 0xd"},
        {14, 1, "UNKNOWN-DATATYPE = 0xe"},
        {0, 1, "UNKNOWN-DATATYPE = 0x0"},
        {18, 1, "UNKNOWN-DATATYPE = 0x12"},
        {-128, 1, "UNKNOWN-DATATYPE = 0xffffff80"},
    };
    for (const Case& c : cases) {
        Column col;
        col.m_nType = c.type;
        col.m_nColNum = c.number;
        col.m_bAutoNumber = c.autoNumber;
        EXPECT_EQ(CMdbRecovery::GetColTypeName(col), c.word) << c.type << " " << c.number;
    }
}

TEST(TableScripts, CreateTableText) {
    // Long integer with the auto-number flag, written as COUNTER.
    auto counter = [](const char* name, int number) {
        Column c;
        std::snprintf(c.m_szName, sizeof c.m_szName, "%s", name);
        c.m_nType = 4;
        c.m_nColNum = number;
        c.m_bAutoNumber = true;
        return c;
    };
    // Jet 4 text whose size counts bytes; m_bTwoByteChars makes the script give half of it as the
    // TEXT length.
    auto jet4Text = [](const char* name, int number, int bytes) {
        Column c;
        std::snprintf(c.m_szName, sizeof c.m_szName, "%s", name);
        c.m_nType = 10;
        c.m_nColNum = number;
        c.m_nSize = bytes;
        c.m_bTwoByteChars = true;
        return c;
    };
    // Plain column; text built here has no two-byte flag, so a size of 100 stays TEXT(100).
    auto column = [](const char* name, int type, int number, int size = 0, int precision = 0,
                     int scale = 0) {
        Column c;
        std::snprintf(c.m_szName, sizeof c.m_szName, "%s", name);
        c.m_nType = type;
        c.m_nColNum = number;
        c.m_nSize = size;
        c.m_nPrecision = precision;
        c.m_nScale = scale;
        return c;
    };
    // Marks a column as calculated; its script line then depends on its result type, as the last
    // case shows.
    auto calculated = [](Column c) {
        c.m_bCalculated = true;
        return c;
    };
    struct Case {
        const char* proves;
        std::string name;
        std::vector<Column> columns;
        std::string expected;
    };
    // The script is "CREATE TABLE [name] ", CRLF, "(", then each column on a tab-indented line,
    // lines joined by ", " and CRLF, and finally CRLF ");". Only text carries a size, and type 16
    // becomes DECIMAL(precision,scale). A ] in a name is doubled, so a]b becomes [a]]b]. Columns
    // of types 0x12, 13 and -128 are left out and the separators close up around the rest.
    // Calculated text of size 0 gets TEXT(255) and a calculated decimal DECIMAL(28,14); BIT and
    // text of size 200 stay as they are.
    const std::vector<Case> cases = {
        {"counter and text",
         "Orders",
         {counter("ID", 0), column("Name", 10, 1, 100)},
         "CREATE TABLE [Orders] \r\n(\r\n\t[ID] COUNTER, \r\n\t[Name] TEXT(100)\r\n);"},
        {"a first long integer without the auto-number flag is LONG; a Jet 4 text takes its "
         "characters, half its bytes",
         "Agents",
         {column("CD_AGENTE", 4, 0, 4), jet4Text("Name", 1, 110), counter("Seq", 2)},
         "CREATE TABLE [Agents] \r\n(\r\n\t[CD_AGENTE] LONG, \r\n\t[Name] TEXT(55), "
         "\r\n\t[Seq] COUNTER\r\n);"},
        {"numeric keeps precision and scale",
         "Prices",
         {column("Amount", 16, 1, 17, 18, 6)},
         "CREATE TABLE [Prices] \r\n(\r\n\t[Amount] DECIMAL(18,6)\r\n);"},
        {"only text carries a size",
         "B",
         {column("Blob", 9, 1, 510), column("Long", 4, 2, 4)},
         "CREATE TABLE [B] \r\n(\r\n\t[Blob] BINARY, \r\n\t[Long] LONG\r\n);"},
        {"a closing bracket is doubled",
         "a]b",
         {column("x]", 3, 1)},
         "CREATE TABLE [a]]b] \r\n(\r\n\t[x]]] INT\r\n);"},
        {"columns no decoder reads are left out",
         "U",
         {column("u", 0x12, 0), column("a", 3, 1), column("v", 13, 2), column("b", 3, 3),
          column("w", -128, 4)},
         "CREATE TABLE [U] \r\n(\r\n\t[a] INT, \r\n\t[b] INT\r\n);"},
        {"UTF-8 names unchanged",
         "Ums\xC3\xA4tze",
         {column("Betrag", 5, 1)},
         "CREATE TABLE [Ums\xC3\xA4tze] \r\n(\r\n\t[Betrag] CURRENCY\r\n);"},
        {"no columns", "Empty", {}, "CREATE TABLE [Empty] \r\n(\r\n);"},
        {"calculated results are plain columns: a text without size and a decimal get sizes",
         "Calc",
         {calculated(column("Full", 10, 1, 0)), calculated(column("Ratio", 16, 2, 39)),
          calculated(column("Rich", 1, 3, 39)), calculated(column("Name", 10, 4, 200))},
         "CREATE TABLE [Calc] \r\n(\r\n\t[Full] TEXT(255), \r\n\t[Ratio] DECIMAL(28,14), "
         "\r\n\t[Rich] BIT, \r\n\t[Name] TEXT(200)\r\n);"},
    };
    for (const Case& c : cases) {
        Table t;
        t.m_strName = c.name;
        t.m_vColumns = c.columns;
        g_vTables = {t};
        CMdbRecovery engine;
        // BuildTableScripts fills m_strCreateTable for each table in the global list and returns 1
        // for this one-table list.
        EXPECT_EQ(engine.BuildTableScripts(), 1);
        EXPECT_EQ(g_vTables[0].m_strCreateTable, c.expected) << c.proves;
    }
    g_vTables.clear();
}

}  // namespace
