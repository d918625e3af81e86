// The rows of a table in both export forms, on a real database scanned in the test: stop
// requests in the middle of a table, and the rows each form writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "dao/dao.h"
#include "export/csv_read_back.h"
#include "export/export_settings.h"
#include "export/export_test_support.h"
#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"
#include "reader/progress_window_stub.h"

namespace {

using namespace test_export;

// Export settings that ask for a stop when the engine looks at the row numbered `stopAt`
// (counted from 1): the engine asks for the deleted-records flag once per row it meets.
class StopAtRow final : public ExportSettings {
public:
    StopAtRow(std::string root, int option, int stopAt)
        : m_strRoot(std::move(root)), m_nOption(option), m_nStopAt(stopAt) {}
    std::string GetDestFolder() const override { return m_strRoot; }
    int GetExportOption() const override { return m_nOption; }
    std::string GetDbFileName() const override { return "nwind"; }
    bool GetExportDeletedRecords() const override {
        if (++m_nRowsSeen == m_nStopAt) g_objProgressInfo.m_bStop = true;
        return false;
    }

private:
    std::string m_strRoot;
    int m_nOption;
    int m_nStopAt;
    mutable int m_nRowsSeen = 0;
};

class RowExportTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        {
            test_progress::ProgressWindowStub window;
            ASSERT_TRUE(m_engine.ScanMDB(std::string(TABLEWRIGHT_FIXTURES) + "/jet3/nwind.mdb"));
        }
        g_objProgressInfo.m_bStop = false;
        g_objProgressInfo.m_bDone = false;
        m_root = m_dir / "Dated";
        fs::create_directories(m_root / "Tables");
    }
    void TearDown() override {
        g_objProgressInfo.m_bStop = false;
        ScratchTest::TearDown();
    }
    Table& TableNamed(const std::string& name) {
        auto found = std::find_if(g_vTables.begin(), g_vTables.end(),
                                  [&](const Table& t) { return t.m_strName == name; });
        EXPECT_NE(found, g_vTables.end()) << name;
        return *found;
    }

    // CSV or Access exports of schema and data into m_root from here on.
    void ExportSchemaAndData() {
        m_settings.m_strDestFolder = m_root.string();
        m_settings.m_nExportOption = kExportSchemaAndData;
        m_engine.SetExportSettings(&m_settings);
    }

    CMdbRecovery m_engine;
    fs::path m_root;
    ExportSettingsValues m_settings;
};

TEST_F(RowExportTest, AStopDuringTheRowsKeepsWhatWasWritten) {
    Table& orders = TableNamed("Orders");
    ASSERT_GT(orders.m_vDataPages.size(), 2u);

    StopAtRow csv(m_root.string(), kExportSchemaAndData, 25);
    m_engine.SetExportSettings(&csv);
    EXPECT_EQ(m_engine.ExportTableToCSV(&orders), -1);
    EXPECT_EQ(orders.m_nExportedRows, 24);
    const auto lines =
        test_csv::ParseFileWithStandardReader((m_root / "Tables" / "Orders.csv").string());
    EXPECT_EQ(lines.size(), 25u) << "the header and 24 rows";
    EXPECT_FALSE(g_objProgressInfo.m_bDone.load());

    g_objProgressInfo.m_bStop = false;
    StopAtRow access(m_root.string(), kExportSchemaAndData, 25);
    m_engine.SetExportSettings(&access);
    ASSERT_EQ(m_engine.CreateExportMDB(m_dir.string()), 1);
    EXPECT_EQ(m_engine.ExportTableToMSAccess(&orders), 1);
    EXPECT_EQ(orders.m_nExportedRows, 24);
    EXPECT_FALSE(g_objProgressInfo.m_bDone.load()) << "a stopped table is not done";
    tw::dao::Recordset rows(&m_engine.m_Obj_DAO_Database);
    rows.Open(tw::dao::kDefaultRecordsetType, "SELECT * FROM [Orders]");
    EXPECT_EQ(rows.GetRecordCount(), 24);
    rows.Close();
    EXPECT_EQ(m_engine.close_Export_To_MSAccessDB(), 1);
}

TEST_F(RowExportTest, TablesWithoutDataPages) {
    Table& orders = TableNamed("Orders");
    Table empty = orders;
    empty.m_strName = "Empty";
    empty.m_vDataPages.clear();
    ExportSchemaAndData();

    // CSV: the header line alone, and -1.
    EXPECT_EQ(m_engine.ExportTableToCSV(&empty), -1);
    const auto lines =
        test_csv::ParseFileWithStandardReader((m_root / "Tables" / "Empty.csv").string());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), orders.m_vColumns.size());

    // Access: the table is made, no row added, and the table counts as done.
    ASSERT_EQ(m_engine.CreateExportMDB(m_dir.string()), 1);
    EXPECT_EQ(m_engine.ExportTableToMSAccess(&empty), 1);
    EXPECT_TRUE(g_objProgressInfo.m_bDone.load());
    EXPECT_EQ(empty.m_nExportedRows, 0);
    EXPECT_EQ(m_engine.close_Export_To_MSAccessDB(), 1);
}

// A CSV file's OLE cells name copies of the extracted objects inside the dated export folder,
// "OLE/<file>/" beside "Tables/", by a path relative to the CSV file: the folder is named after
// the CSV file, so two tables whose names give one file name keep their objects apart. The
// execution log says which file holds a table whose name had to change.
TEST_F(RowExportTest, CsvObjectCellsNameCopiesInsideTheExportFolder) {
    Table slash = TableNamed("Categories");
    slash.m_strName = "Pic/tures";
    Table plain = TableNamed("Categories");
    plain.m_strName = "Pic_tures";
    ExportSchemaAndData();
    const struct {
        Table* table;
        std::string file;
    } cases[] = {{&slash, "Pic_tures.csv"}, {&plain, "Pic_tures (2).csv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(m_engine.ExportTableToCSV(c.table), 1);
        EXPECT_EQ(c.table->m_strExportedAs, c.file);
        const auto lines =
            test_csv::ParseFileWithStandardReader((m_root / "Tables" / c.file).string());
        ASSERT_EQ(lines.size(), 9u) << "the header and 8 rows";
        const auto picture = std::find(lines[0].begin(), lines[0].end(), "Picture");
        ASSERT_NE(picture, lines[0].end());
        const auto column = static_cast<std::size_t>(picture - lines[0].begin());
        const std::string lead = "?{file '../OLE/" + fs::path(c.file).stem().string() + "/";
        std::set<std::string> named;
        for (std::size_t r = 1; r < lines.size(); ++r) {
            const std::string& cell = lines[r].at(column);
            ASSERT_TRUE(cell.starts_with(lead) && cell.ends_with(".bmp'}")) << cell;
            const std::string relative = cell.substr(8, cell.size() - 10);
            const fs::path copy = m_root / "Tables" / relative;
            ASSERT_TRUE(fs::is_regular_file(copy)) << relative;
            // The copy keeps the extracted file's name and holds its bytes: a bitmap.
            const std::string bytes = ReadWholeFile(copy);
            EXPECT_EQ(bytes, ReadWholeFile(fs::path(CMdbRecovery::OleFolder()) / copy.filename()));
            EXPECT_TRUE(bytes.starts_with("BM")) << relative;
            named.insert(relative);
        }
        EXPECT_EQ(named.size(), 8u) << "one file per object";
    }
    const std::string log = ReadWholeFile(m_dir / "Log Files" / "ExecLog.log");
    EXPECT_NE(log.find("MSG:Table [Pic/tures] is in Tables/Pic_tures.csv\r\n"), std::string::npos);
    EXPECT_NE(log.find("MSG:Table [Pic_tures] is in Tables/Pic_tures (2).csv\r\n"),
              std::string::npos);
}

// A link planted where the next extracted object goes is replaced, never written through; and
// the next scan starts with the folder empty.
TEST_F(RowExportTest, ObjectFilesFollowNoLinkAndGoWithTheNextScan) {
    const fs::path objects = CMdbRecovery::OleFolder();
    fs::create_directories(objects);
    const fs::path victim = m_dir / "victim.txt";
    std::ofstream(victim) << "keep";
    const std::string next = "Ole" + std::to_string(m_engine.m_nOLECount + 1);
    for (const char* name : {".bmp", ".ole", "_PgNo.txt"})
        fs::create_symlink(victim, objects / (next + name));

    ExportSchemaAndData();
    ASSERT_EQ(m_engine.ExportTableToCSV(&TableNamed("Categories")), 1);
    EXPECT_TRUE(ReadWholeFile(victim) == "keep") << "the link was written through";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(objects / (next + ".bmp"))));
    EXPECT_TRUE(ReadWholeFile(objects / (next + ".bmp")).starts_with("BM"));
    EXPECT_FALSE(fs::is_empty(objects));

    {
        test_progress::ProgressWindowStub window;
        ASSERT_TRUE(m_engine.ScanMDB(std::string(TABLEWRIGHT_FIXTURES) + "/jet3/nwind.mdb"));
    }
    EXPECT_TRUE(fs::is_empty(objects));
    EXPECT_EQ(ReadWholeFile(victim), "keep");
}

}  // namespace
