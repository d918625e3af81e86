// Memo and OLE values written by our database engine and brought back whole: values of 16 MiB
// and more, whose length needs the descriptor's fourth byte, through the rows, the CSV export
// and the Access export; and an object of several copy blocks copied into the CSV export's OLE
// folder byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "export/csv_read_back.h"
#include "export/export_settings.h"
#include "export/export_test_support.h"
#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"
#include "reader/progress_window_stub.h"
#include "reader/rows.h"

namespace {

using namespace test_export;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMiB = 1024 * 1024;

// Letters in no repeating page-sized pattern; Jet 4 stores them as two bytes each, since text
// this long is never compressed.
std::string MemoOfStoredSize(std::size_t storedBytes) {
    std::string text(storedBytes / 2, 'a');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    return text;
}

Bytes ObjectOfSize(std::size_t size) {
    Bytes object(size);
    for (std::size_t i = 0; i < size; ++i)
        object[i] = static_cast<std::uint8_t>(i * 131 + i / 4071 + 1);
    return object;
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct LongRow {
    const char* what;
    std::string memo;
    Bytes object;
};

class LongValueExport : public ScratchTest {
protected:
    void TearDown() override {
        g_objProgressInfo.m_bStop = false;
        ScratchTest::TearDown();
    }

    // A database of one table [Big] ([N] LONG, [Note] MEMO, [Object] OLEOBJECT), one record per
    // row with N its position, written by our engine and scanned.
    void WriteAndScan(const std::vector<LongRow>& rows) {
        using namespace tw::dao;
        const std::string path = (m_dir / "long.mdb").string();
        {
            Database db;
            db.Create(path);
            db.Execute("CREATE TABLE [Big] ([N] LONG, [Note] MEMO, [Object] OLEOBJECT)");
            Recordset rs(&db);
            rs.Open(kDefaultRecordsetType, "select * from [Big] where 1=-1");
            for (std::size_t r = 0; r < rows.size(); ++r) {
                rs.AddNew();
                rs.SetFieldValue("N", std::to_string(r));
                rs.SetFieldValue("Note", rows[r].memo);
                rs.SetFieldValue("Object", rows[r].object);
                rs.Update();
            }
            rs.Close();
        }
        test_progress::ProgressWindowStub window;
        ASSERT_TRUE(m_engine.ScanMDB(path));
        g_objProgressInfo.m_bStop = false;
        g_objProgressInfo.m_bDone = false;
        for (Table& table : g_vTables)
            if (table.m_strName == "Big") m_table = &table;
        ASSERT_NE(m_table, nullptr);
        m_root = m_dir / "Dated";
        fs::create_directories(m_root / "Tables");
        m_settings.m_strDestFolder = m_root.string();
        m_settings.m_nExportOption = kExportSchemaAndData;
        m_engine.SetExportSettings(&m_settings);
    }

    // The CSV export's records after its header, and the bytes of the object each names.
    struct CsvRow {
        std::string n;
        std::string memo;
        Bytes object;
    };
    std::vector<CsvRow> ExportCsv() {
        EXPECT_EQ(m_engine.ExportTableToCSV(m_table), 1);
        const auto records =
            test_csv::ParseFileWithStandardReader((m_root / "Tables" / "Big.csv").string());
        std::vector<CsvRow> rows;
        for (std::size_t r = 1; r < records.size(); ++r) {
            const test_csv::Record& record = records[r];
            EXPECT_EQ(record.size(), 3u);
            if (record.size() != 3) continue;
            // The object's cell names its copy by a path relative to the CSV file.
            const std::string& cell = record[2];
            const std::string lead = "?{file '../OLE/Big/";
            EXPECT_TRUE(cell.starts_with(lead) && cell.ends_with("'}")) << cell;
            const fs::path copy = m_root / "Tables" / cell.substr(8, cell.size() - 10);
            rows.push_back({record[0], record[1], AsBytes(ReadWholeFile(copy))});
        }
        return rows;
    }

    CMdbRecovery m_engine;
    Table* m_table = nullptr;
    fs::path m_root;
    ExportSettingsValues m_settings;
};

}  // namespace

TEST_F(LongValueExport, ValuesOf16MiBAndMoreComeBackWhole) {
    const std::vector<LongRow> rows = {
        {"16 MiB and 100 bytes", MemoOfStoredSize(16 * kMiB + 100), ObjectOfSize(16 * kMiB + 100)},
        {"40 MiB", MemoOfStoredSize(40 * kMiB), ObjectOfSize(40 * kMiB)},
    };
    WriteAndScan(rows);
    ASSERT_FALSE(HasFatalFailure());

    // The rows, as the record list reads them: the object's value is its extracted file.
    RowReadContext context;
    std::vector<RecordPageRow> records;
    m_table->m_nCurDataPage = -1;
    EXPECT_EQ(m_engine.ReadNextRecords(m_table, records, context), 0);
    ASSERT_EQ(records.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].what);
        const std::vector<std::optional<std::string>>& values = records[r].m_vValues;
        ASSERT_EQ(values.size(), 3u);
        ASSERT_TRUE(values[1].has_value() && values[2].has_value());
        EXPECT_EQ(values[1]->size(), rows[r].memo.size());
        EXPECT_TRUE(*values[1] == rows[r].memo);
        const Bytes extracted = AsBytes(ReadWholeFile(*values[2]));
        EXPECT_EQ(extracted.size(), rows[r].object.size());
        EXPECT_TRUE(extracted == rows[r].object);
    }

    const std::vector<CsvRow> csv = ExportCsv();
    ASSERT_EQ(csv.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].what);
        EXPECT_EQ(csv[r].memo.size(), rows[r].memo.size());
        EXPECT_TRUE(csv[r].memo == rows[r].memo);
        EXPECT_EQ(csv[r].object.size(), rows[r].object.size());
        EXPECT_TRUE(csv[r].object == rows[r].object);
    }

    // The Access export, read back by our engine: OLE objects are written as stored.
    ASSERT_EQ(m_engine.CreateExportMDB(m_dir.string()), 1);
    EXPECT_EQ(m_engine.ExportTableToMSAccess(m_table), 1);
    EXPECT_EQ(m_table->m_nExportedRows, 2);
    const std::string exported = m_engine.ExportDatabasePath();
    ASSERT_EQ(m_engine.close_Export_To_MSAccessDB(), 1);
    tw::dao::Database db;
    db.Open(exported, true, true, "");
    tw::dao::Recordset back(&db);
    back.Open(tw::dao::kDefaultRecordsetType, "SELECT * FROM [Big]");
    for (const LongRow& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(back.IsEOF());
        const tw::dao::Variant memo = back.GetFieldValue("Note");
        EXPECT_EQ(memo.AsText().size(), row.memo.size());
        EXPECT_TRUE(memo.AsText() == row.memo);
        const tw::dao::Variant object = back.GetFieldValue("Object");
        EXPECT_EQ(object.AsBytes().size(), row.object.size());
        EXPECT_TRUE(object.AsBytes() == row.object);
        back.MoveNext();
    }
    EXPECT_TRUE(back.IsEOF());
}

// The copy goes block by block: an object of several blocks and a part block comes whole.
TEST_F(LongValueExport, CsvObjectCopiesHoldEveryByte) {
    const Bytes object = ObjectOfSize(200 * 1024 + 123);
    WriteAndScan({{"200 KiB", "short", object}});
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<CsvRow> csv = ExportCsv();
    ASSERT_EQ(csv.size(), 1u);
    EXPECT_EQ(csv[0].memo, "short");
    EXPECT_EQ(csv[0].object.size(), object.size());
    EXPECT_TRUE(csv[0].object == object);
}
