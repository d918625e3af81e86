// A table of many data pages with memos on long-value pages between them, exported to CSV: every
// row comes out once with the values written, also when the same engine has read another file
// before, whose long-value pages have the same numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "export/csv_read_back.h"
#include "export/export_settings.h"
#include "export/export_test_support.h"
#include "reader/mdbrecovery.h"
#include "reader/progress_window_stub.h"

namespace {

using namespace test_export;

constexpr int kRows = 1500;

// Long enough that the memo leaves the row for a long-value page; the text differs per file and
// per row, so that a memo read from the wrong file or row shows.
std::string MemoText(const std::string& tag, int row) {
    std::string text = tag + " memo of row " + std::to_string(row) + ": ";
    while (text.size() < 300) text += tag + std::to_string(row % 97) + ' ';
    return text;
}

std::string Label(const std::string& tag, int row) {
    return tag + " label " + std::to_string(row) + std::string(120, 'x');
}

void WriteDatabase(const std::string& path, const std::string& tag) {
    using namespace tw::dao;
    Database db;
    db.Create(path);
    db.Execute("CREATE TABLE [Items] ([Id] LONG, [Label] TEXT(255), [Note] MEMO)");
    Recordset rs(&db);
    rs.Open(kDefaultRecordsetType, "select * from [Items] where 1=-1");
    for (int r = 0; r < kRows; ++r) {
        rs.AddNew();
        rs.SetFieldValue("Id", std::to_string(r));
        rs.SetFieldValue("Label", Label(tag, r));
        rs.SetFieldValue("Note", MemoText(tag, r));
        rs.Update();
    }
    rs.Close();
    db.Close();
}

class CsvExportLargeTable : public ScratchTest {
protected:
    // Scans the file with the test's engine, checks its last row, exports its table and returns
    // the CSV records.
    std::vector<test_csv::Record> ScanAndExport(const std::string& file, const std::string& tag,
                                                const std::string& out) {
        test_progress::ProgressWindowStub window;
        EXPECT_TRUE(m_engine.ScanMDB(file));
        Table* items = nullptr;
        for (Table& t : g_vTables)
            if (t.m_strName == "Items") items = &t;
        if (items == nullptr) {
            ADD_FAILURE() << "no table Items in " << file;
            return {};
        }
        // The case this test is for: data pages not one after another, over more pages than
        // one read takes.
        const std::vector<std::int32_t>& pages = items->m_vDataPages;
        EXPECT_GT(pages.back() - pages.front(), 64);
        EXPECT_FALSE(std::adjacent_find(pages.begin(), pages.end(), [](int a, int b) {
                         return b != a + 1;
                     }) == pages.end());

        // The last row read first: its memo lies on the page that the previous file's export read
        // last, under the same number.
        RowReadContext context;
        context.ResetFields(*items);
        m_engine.ReadPage(items->m_ucPageBuffer, pages.back());
        const int lastSlot = g_vPageMetaData[static_cast<std::size_t>(pages.back())].m_siRows - 1;
        std::string text;
        EXPECT_EQ(m_engine.ReadRowAt(items, lastSlot, &text, context), 1);
        EXPECT_EQ(context.m_vFields[2].m_value.text, MemoText(tag, kRows - 1)) << file;

        const fs::path root = m_dir / out;
        fs::create_directories(root / "Tables");
        ExportSettingsValues settings;
        settings.m_strDestFolder = root.string();
        settings.m_nExportOption = kExportSchemaAndData;
        m_engine.SetExportSettings(&settings);
        EXPECT_EQ(m_engine.ExportTable(items, kExportModeCsv), 1);
        EXPECT_EQ(items->m_nExportedRows, kRows);
        m_engine.SetExportSettings(nullptr);
        return test_csv::ParseWithStandardReader(ReadWholeFile(root / "Tables" / "Items.csv"));
    }

    void ExpectRows(const std::vector<test_csv::Record>& records, const std::string& tag) {
        ASSERT_EQ(records.size(), static_cast<std::size_t>(kRows) + 1) << tag;
        EXPECT_EQ(records[0], (test_csv::Record{"Id", "Label", "Note"}));
        for (int r = 0; r < kRows; ++r) {
            const test_csv::Record expected = {std::to_string(r), Label(tag, r), MemoText(tag, r)};
            ASSERT_EQ(records[static_cast<std::size_t>(r) + 1], expected) << tag << " row " << r;
        }
    }

    CMdbRecovery m_engine;
};

TEST_F(CsvExportLargeTable, EveryRowOnceWithItsOwnFilesValues) {
    const std::string first = (m_dir / "first.mdb").string();
    const std::string second = (m_dir / "second.mdb").string();
    WriteDatabase(first, "alpha");
    WriteDatabase(second, "beta");

    ExpectRows(ScanAndExport(first, "alpha", "out1"), "alpha");
    ExpectRows(ScanAndExport(second, "beta", "out2"), "beta");
}

}  // namespace
