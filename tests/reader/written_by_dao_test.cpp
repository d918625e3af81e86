// Databases written by our database engine, recovered by the recovery engine: every table is
// found under its name with its columns, and the decoded values, set into a new database through
// the table's CREATE TABLE text (the way an Access export does), read back as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "fixture_rows.h"
#include "foundations/executionlog.h"
#include "reader/progress_window_stub.h"
#include "support/page_builder.h"

namespace fs = std::filesystem;

namespace {

struct ColumnCase {
    const char* name;
    const char* typeWord;
    int typeCode;                     // as the recovery engine reports it
    std::vector<const char*> values;  // one per row; "NULL" leaves the field unset
};

// Values the decoders write in a form that converts back exactly.
const ColumnCase kColumns[] = {
    {"ID", "COUNTER", 4, {"1", "2", "3"}},
    {"Flag", "BIT", 1, {"1", "0", "1"}},
    {"Small", "BYTE", 2, {"0", "255", "NULL"}},
    {"Int", "INT", 3, {"-32768", "32767", "7"}},
    {"Long", "LONG", 4, {"-2147483648", "2147483647", "NULL"}},
    {"Money", "CURRENCY", 5, {"-922337203685477.5808", "1234.5678", "0.0001"}},
    {"Double", "DOUBLE", 7, {"-2.5", "0.5", "NULL"}},
    {"When", "DATE", 8, {"07/03/2024 14:05:09", "01/01/1999 00:00:00", "NULL"}},
    {"Text", "TEXT(100)", 10, {"Zoë – Ωμέγα 漢字", "", "NULL"}},
    {"Note",
     "MEMO",
     12,
     {"short memo", "NULL",
      "a memo that is long enough to leave the row: 0123456789012345678901234567890123456789"}},
    {"Guid",
     "GUID",
     15,
     {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "NULL", "{00000000-0000-0000-0000-000000000001}"}},
};

class WrittenByDao : public ::testing::Test {
protected:
    void SetUp() override { ExecutionLog::SetAppPathForTesting(m_dir.Path().string()); }
    test_bytes::ScratchDir m_dir;
};

}  // namespace

TEST_F(WrittenByDao, RecoveredAndExportedAgainValueForValue) {
    using namespace tw::dao;
    const std::string original = (m_dir.Path() / "written.mdb").string();
    {
        Database db;
        db.Create(original);
        std::string sql = "CREATE TABLE [Orders] (";
        for (size_t c = 0; c < std::size(kColumns); ++c)
            sql += std::string(c ? ", [" : "[") + kColumns[c].name + "] " + kColumns[c].typeWord;
        db.Execute(sql + ")");
        Recordset rs(&db);
        rs.Open(kDefaultRecordsetType, "select * from [Orders] where 1=-1");
        for (size_t r = 0; r < 3; ++r) {
            rs.AddNew();
            for (const ColumnCase& c : kColumns)
                if (std::string(c.values[r]) != "NULL" && std::string(c.typeWord) != "COUNTER")
                    rs.SetFieldValue(c.name, c.values[r]);
            rs.Update();
        }
        rs.Close();
    }

    test_progress::ProgressWindowStub window;
    CMdbRecovery engine;
    ASSERT_TRUE(engine.ScanMDB(original));
    EXPECT_EQ(engine.m_nVersion, 4);
    const Table* orders = nullptr;
    for (const Table& t : g_vTables)
        if (t.m_strName == "Orders") orders = &t;
    ASSERT_NE(orders, nullptr);
    ASSERT_EQ(orders->m_vColumns.size(), std::size(kColumns));
    for (size_t c = 0; c < std::size(kColumns); ++c) {
        EXPECT_STREQ(orders->m_vColumns[c].m_szName, kColumns[c].name);
        EXPECT_EQ(orders->m_vColumns[c].m_nType, kColumns[c].typeCode) << kColumns[c].name;
    }

    // Decoded values, set into a copy made from the recovered CREATE TABLE text.
    std::map<std::pair<int, size_t>, DecodedValue> decoded;
    test_fixture_rows::ForEachLiveValue(
        engine, *orders, [&](int row, std::size_t c, const PageBuffer& page, int pos, int length) {
            const Column& column = orders->m_vColumns[c];
            DecodedValue value;
            if (column.m_nType == 1)
                value.Set(length ? "1" : "0");
            else if (pos < 0)
                value.SetNull();
            else if (column.m_bFixed)
                engine.GetFixedColValue(page, column, pos, value);
            else
                engine.GetColValue(page, column, pos, value, length);
            decoded[{row, c}] = value;
        });
    const std::string copy = (m_dir.Path() / "copy.accdb").string();
    Database out;
    out.Create(copy);
    out.Execute(orders->m_strCreateTable);
    Recordset rs(&out);
    rs.Open(kDefaultRecordsetType, "select * from [Orders] where 1=-1");
    for (int r = 0; r < 3; ++r) {
        rs.AddNew();
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            const DecodedValue& value = decoded[{r, c}];
            if (value.null) continue;
            EXPECT_NO_THROW(rs.SetFieldValue(kColumns[c].name, value.text))
                << kColumns[c].name << " = " << value.text;
        }
        rs.Update();
    }
    rs.Close();
    rs.Open(kDefaultRecordsetType, "select * from Orders");
    ASSERT_EQ(rs.GetRecordCount(), 3);
    for (size_t r = 0; r < 3; ++r, rs.MoveNext())
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            // An empty text comes back empty, a field left unset as a null.
            const std::string expected = kColumns[c].values[r];
            EXPECT_EQ(rs.GetFieldValue(static_cast<int>(c)).ToText(), expected)
                << "row " << r << ", column " << kColumns[c].name << ", decoded as \""
                << decoded[{static_cast<int>(r), c}].text << "\"";
        }
}
