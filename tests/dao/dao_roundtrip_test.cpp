// Files written by the engine, read back by mdbtools (an independent reader) and by the
// engine's own recordsets, value for value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "dao/dao.h"
#include "dao_test_support.h"

namespace tw::dao {
namespace {

using test_support::HaveMdbTools;
using test_support::MdbExport;
using test_support::RunCommand;
using test_support::ShellQuote;
using test_support::TempFolder;

// Writes one row-set into a fifteen-column table of every type word, then reads it back both with
// the engine's own recordsets and with mdbtools. EdgeRows defines the rows: the extremes of each
// type, non-Latin text, texts that come back in canonical form, all-NULL values and explicit
// counter values. The fixture's SetUp creates the file from CreateText and writes the rows,
// setting each given text and, when present, the blob through the byte overload. Both tests
// compare every cell with ExpectedText, which decides the read-back text from the canonical map,
// the blob, the counter position or the given value.
std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Two digits per byte, upper or lower case as chosen; an empty vector gives an empty string.
std::string Hex(const std::vector<std::uint8_t>& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct Column {
    const char* name;
    const char* typeWord;
};

// Every type word, one column each.
const Column kColumns[] = {
    {"ID", "COUNTER"}, {"Flag", "BIT"},       {"Small", "BYTE"},        {"Int", "INT"},
    {"Long", "LONG"},  {"Money", "CURRENCY"}, {"Single", "SINGLE"},     {"Double", "DOUBLE"},
    {"When", "DATE"},  {"Bin", "BINARY"},     {"Text", "TEXT(255)"},    {"Blob", "OLEOBJECT"},
    {"Note", "MEMO"},  {"Guid", "GUID"},      {"Dec", "DECIMAL(28,4)"},
};

// One row: the text given per column (absent: NULL) and, where it differs from the text, the
// canonical text the engine reads back.
struct Row {
    const char* what;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> canonical;
    std::vector<std::uint8_t> blob;  // set through the byte overload when not empty
};

std::vector<Row> EdgeRows() {
    // Bytes are 1 + (i*7 + i/4096) % 255, so they run from 1 to 255 and are never zero. For
    // example, i = 0 gives 1 and i = 4096 gives 1 + 28673 % 255 = 114.
    std::vector<std::uint8_t> bigBlob(5 * 1024 * 1024);
    for (size_t i = 0; i < bigBlob.size(); ++i)
        bigBlob[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / 4096) % 255);
    std::string binary510;
    // 510 bytes of 0xa5, written as lowercase hex so that it reads back unchanged.
    for (int i = 0; i < 510; ++i) binary510 += "a5";
    // Row order matters: index 5 sets ID 1000, and index 6 expects 1001 through its canonical map
    // rather than the rowIndex + 1 default, which would be 7. The memo's 100000-byte cut falls
    // after 5882 whole 17-byte repeats plus "Ωmega", so no character is split.
    return {
        {"smallest values",
         {{"Flag", "0"},
          {"Small", "0"},
          {"Int", "-32768"},
          {"Long", "-2147483648"},
          {"Money", "-922337203685477.5808"},
          {"Single", "-3.4028235e+38"},
          {"Double", "-1.7976931348623157e+308"},
          {"When", "01/01/0100 00:00:00"},
          {"Bin", "01"},
          {"Text", ""},
          {"Note", ""},
          {"Guid", "{00000000-0000-0000-0000-000000000000}"},
          {"Dec", "-999999999999999999999999.9999"}},
         {},
         {}},
        {"largest values",
         {{"Flag", "1"},
          {"Small", "255"},
          {"Int", "32767"},
          {"Long", "2147483647"},
          {"Money", "922337203685477.5807"},
          {"Single", "3.4028235e+38"},
          {"Double", "1.7976931348623157e+308"},
          {"When", "12/31/9999 23:59:59"},
          {"Bin", binary510},
          {"Text", Repeat("x", 255)},
          {"Guid", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
          {"Dec", "999999999999999999999999.9999"}},
         {},
         bigBlob},
        {"non-Latin, emoji and a long memo",
         {{"Money", "0.0001"},
          {"Single", "0.5"},
          {"Double", "-0.1"},
          {"When", "02/29/2000 12:34:56"},
          {"Text", "Zoë – Ωμέγα, 漢字 \"quoted\" 😀🎉"},
          {"Note", Repeat("Ωmega😀 line\r\n", 7000).substr(0, 100000)},
          {"Guid", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
          {"Dec", "-0.0001"}},
         {},
         {}},
        {"texts that read back in canonical form",
         {{"Flag", "-1"},
          {"Money", "12.5"},
          {"Single", "1.17549435e-38"},
          {"When", "7/3/2024 9:05:02"},
          {"Bin", "0A0B"},
          {"Text", "plain"},
          {"Note", "short memo"},
          {"Guid", "6f9619ff-8b86-d011-b42d-00c04fc964ff"},
          {"Dec", "+12.30"}},
         {{"Flag", "1"},
          {"Money", "12.5000"},
          {"Single", "1.1754944e-38"},
          {"When", "07/03/2024 09:05:02"},
          {"Bin", "0a0b"},
          {"Guid", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
          {"Dec", "12.3000"}},
         {0, 1, 2, 3}},
        {"all NULL", {}, {}, {}},
        {"explicit counter value", {{"ID", "1000"}, {"Long", "7"}}, {}, {}},
        {"counter continues after an explicit value", {{"Long", "8"}}, {{"ID", "1001"}}, {}},
    };
}

// Builds the CREATE TABLE in the same CRLF and tab layout, with columns in kColumns order.
std::string CreateText() {
    std::string sql = "CREATE TABLE [AllTypes] \r\n(";
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        sql += std::string("\r\n\t[") + kColumns[i].name + "] " + kColumns[i].typeWord;
        if (i + 1 < std::size(kColumns)) sql += ", ";
    }
    return sql + "\r\n);";
}

// The text the engine should read back for a column of a row (NULL when unset).
std::string ExpectedText(const Row& row, const std::string& column, size_t rowIndex) {
    // Checks in a fixed order: canonical text first, then the blob, then the counter default, then
    // the given value.
    if (auto c = row.canonical.find(column); c != row.canonical.end()) return c->second;
    if (column == "Blob") return row.blob.empty() ? "NULL" : Hex(row.blob, false);
    // Without an explicit ID, the counter is expected to equal the row's 1-based position.
    if (column == "ID")
        return row.values.count("ID") ? row.values.at("ID") : std::to_string(rowIndex + 1);
    if (auto v = row.values.find(column); v != row.values.end()) return v->second;
    return column == "Flag" ? "0" : "NULL";  // a yes/no field has no NULL
}

class RoundTrip : public ::testing::Test {
protected:
    // m_rows is already filled by its member initializer when SetUp runs, and the tests index it
    // in the same order.
    void SetUp() override {
        m_file = m_folder.File("all types.mdb");
        Database db;
        db.Create(m_file);
        db.Execute(CreateText());
        Recordset rs(&db);
        rs.Open(kDefaultRecordsetType, "select * from [AllTypes] where 1=-1");
        for (const Row& row : m_rows) {
            rs.AddNew();
            // Every value, numbers and dates included, is set as text; only the blob uses the byte
            // overload.
            for (const auto& [name, text] : row.values) rs.SetFieldValue(name, text);
            if (!row.blob.empty())
                rs.SetFieldValue("Blob", std::span<const std::uint8_t>(row.blob));
            rs.Update();
        }
        rs.Close();
        db.Close();
    }

    TempFolder m_folder;
    std::string m_file;
    std::vector<Row> m_rows = EdgeRows();
};

TEST_F(RoundTrip, OwnReaderGivesEveryValueBackExactly) {
    Database db;
    db.Open(m_file, true, true, "");
    Recordset rs(&db);
    rs.Open(kDefaultRecordsetType, "SELECT * FROM AllTypes");
    ASSERT_EQ(rs.GetRecordCount(), static_cast<long>(m_rows.size()));
    ASSERT_EQ(rs.GetFieldCount(), static_cast<short>(std::size(kColumns)));
    // The engine's type codes for the kColumns type words, in kColumns order; COUNTER reads back
    // as dbLong.
    const short expectedTypes[] = {dbLong,     dbBoolean,    dbByte,   dbInteger, dbLong,
                                   dbCurrency, dbSingle,     dbDouble, dbDate,    dbBinary,
                                   dbText,     dbLongBinary, dbMemo,   dbGUID,    dbDecimal};
    for (short i = 0; i < rs.GetFieldCount(); ++i) {
        FieldInfo info;
        rs.GetFieldInfo(i, info);
        EXPECT_EQ(info.m_strName, kColumns[i].name);
        EXPECT_EQ(info.m_nType, expectedTypes[i]) << info.m_strName;
    }
    // Rows must come back in insertion order, because row r is compared with m_rows[r].
    for (size_t r = 0; r < m_rows.size(); ++r, rs.MoveNext()) {
        ASSERT_FALSE(rs.IsEOF());
        for (short i = 0; i < rs.GetFieldCount(); ++i) {
            const Variant v = rs.GetFieldValue(i);
            EXPECT_EQ(v.ToText(), ExpectedText(m_rows[r], kColumns[i].name, r))
                << m_rows[r].what << ", column " << kColumns[i].name;
        }
    }
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(RoundTrip, MdbToolsReadsSchemaAndValues) {
    if (!HaveMdbTools()) GTEST_SKIP() << "mdbtools not installed";
    // The file must be identified as JET4.
    EXPECT_EQ(RunCommand("mdb-ver " + ShellQuote(m_file)), "JET4\n");
    EXPECT_EQ(RunCommand("mdb-tables -1 " + ShellQuote(m_file)), "AllTypes\n");
    const std::string schema = RunCommand("mdb-schema " + ShellQuote(m_file));
    // Each expected line is a bracketed name, tabs and the mdbtools type name; only BIT is shown
    // as NOT NULL.
    for (const char* expected :
         {"[ID]\t\t\tLong Integer", "[Flag]\t\t\tBoolean NOT NULL", "[Small]\t\t\tByte",
          "[Int]\t\t\tInteger", "[Money]\t\t\tCurrency", "[Single]\t\t\tSingle",
          "[Double]\t\t\tDouble", "[When]\t\t\tDateTime", "[Bin]\t\t\tBinary",
          "[Text]\t\t\tText (255)", "[Blob]\t\t\tOLE", "[Note]\t\t\tMemo/Hyperlink",
          "[Guid]\t\t\tReplication ID", "[Dec]\t\t\tNumeric (28, 4)"})
        EXPECT_NE(schema.find(expected), std::string::npos) << expected << "\n" << schema;

    const auto rows = MdbExport(m_file, "AllTypes");
    ASSERT_EQ(rows.size(), m_rows.size() + 1);
    for (size_t c = 0; c < std::size(kColumns); ++c)
        EXPECT_EQ(rows[0][c].value_or("?"), kColumns[c].name);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const auto& got = rows[r + 1];
        ASSERT_EQ(got.size(), std::size(kColumns)) << m_rows[r].what;
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            const std::string name = kColumns[c].name;
            const std::string expected = ExpectedText(m_rows[r], name, r);
            const auto& cell = got[c];
            SCOPED_TRACE(std::string(m_rows[r].what) + ", column " + name);
            // The typed comparison lets mdbtools' own formatting of a cell differ from the
            // expected text where the helper allows it for that type.
            const std::string mismatch =
                test_support::MdbCellMismatch(kColumns[c].typeWord, expected, cell);
            EXPECT_TRUE(mismatch.empty()) << mismatch;
        }
    }
}

}  // namespace
}  // namespace tw::dao
