/*
 * Drives CMdbRecovery's table export into a scratch destination that has Tables and Queries
 * subfolders. It covers the CSV form (ExportTableToCSV, ExportTable) and the Access form, where
 * CreateExportMDB must open an output database before ExportTableToMSAccess. Tables and columns
 * are built by hand through MakeTable and MakeColumn. Each test then reads back what the engine
 * left: the written CSV text, the table's cursor and counter fields, the progress object's Done
 * flag, the message sink and the error log. SetUp hands the settings and sink to the engine, so
 * every export in a test sees the same destination and database name.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dao/dao.h"
#include "export/export_settings.h"
#include "export/export_test_support.h"
#include "foundations/progressinfo.h"
#include "reader/mdbrecovery.h"

namespace {

using namespace test_export;

// Copies at most sizeof m_szName - 1 bytes of the name; m_bFixed is false only for type codes 9,
// 10, 11 and 12, and true for every other code.
Column MakeColumn(const char* name, int type, int number, int size = 0) {
    Column column;
    std::strncpy(column.m_szName, name, sizeof column.m_szName - 1);
    column.m_nType = type;
    column.m_nColNum = number;
    column.m_nSize = size;
    column.m_bFixed = type != 10 && type != 11 && type != 12 && type != 9;
    return column;
}

// The cursor and counter fields start at nonzero values (3, 7, 9, 11) so a test can see the export
// reset them to 0; both column counts equal the number of columns given.
Table MakeTable(const std::string& name, std::vector<Column> columns) {
    Table table;
    table.m_strName = name;
    table.m_vColumns = std::move(columns);
    table.m_nMaxCols = static_cast<int>(table.m_vColumns.size());
    table.m_nNumCols = table.m_nMaxCols;
    table.m_nCurDataPage = 3;
    table.m_nCurRow = 7;
    table.m_nCurSlot = 9;
    table.m_nExportedRows = 11;
    return table;
}

class TableExportTest : public ScratchTest {
protected:
    // The Tables and Queries folders are made under m_root before each test, and the Done and Stop
    // flags are cleared through the engine's progress object so each test starts from a known
    // progress state.
    void SetUp() override {
        ScratchTest::SetUp();
        m_root = m_dir / "Dated";
        fs::create_directories(m_root / "Tables");
        fs::create_directories(m_root / "Queries");
        m_settings.m_strDestFolder = m_root.string();
        m_settings.m_strDbFileName = "Source";
        m_engine.SetExportSettings(&m_settings);
        m_engine.SetMessageSink(&m_sink);
        m_engine.m_pProgInfo->m_bStop = false;
        m_engine.m_pProgInfo->m_bDone = false;
    }
    // Lists every file and folder below folder, relative to it and sorted, so a test can compare
    // the whole tree as one vector whatever the directory iteration order.
    std::vector<std::string> FilesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(entry.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_root;
    ExportSettingsValues m_settings;
    RecordingSink m_sink;
    CMdbRecovery m_engine;
};

// Schema-only CSV writes one line per column: the name, the type word and a trailing comma, ended
// by CRLF, with a name holding a comma quoted. Traced: ID has code 4 but is auto-number, so it
// shows COUNTER, while Qty with code 4 shows LONG; code 13 gets UNKNOWN-DATATYPE.
TEST_F(TableExportTest, SchemaFileListsEachColumnWithItsTypeWord) {
    m_settings.m_nExportOption = kExportOnlySchema;
    Column id = MakeColumn("ID", 4, 0);
    id.m_bAutoNumber = true;
    Column code = MakeColumn("Code", 10, 6, 110);
    code.m_bTwoByteChars = true;
    Table table = MakeTable("Orders", {id, MakeColumn("Name, full", 10, 1, 100),
                                       MakeColumn("Qty", 4, 2), MakeColumn("Amount", 16, 3),
                                       MakeColumn("Odd", 13, 4), MakeColumn("Flag", 1, 5), code});
    EXPECT_EQ(m_engine.ExportTableToCSV(&table), 1);
    EXPECT_EQ(ReadWholeFile(m_root / "Tables" / "Orders.csv"),
              "ID,COUNTER,\r\n\"Name, full\",TEXT,\r\nQty,LONG,\r\nAmount,NUMERIC,\r\n"
              "Odd,UNKNOWN-DATATYPE,\r\nFlag,BIT,\r\nCode,TEXT,\r\n");
    // All four cursor fields come back as 0 from their starting values, and a CSV export leaves
    // Done false.
    EXPECT_EQ(table.m_nExportedRows, 0);
    EXPECT_EQ(table.m_nCurDataPage, 0);
    EXPECT_EQ(table.m_nCurRow, 0);
    EXPECT_EQ(table.m_nCurSlot, 0);
    EXPECT_FALSE(m_engine.m_pProgInfo->m_bDone.load());
}

// Each name becomes a file name inside Tables. "a/b" becomes a_b, so the later literal "a_b"
// collides and is written as "a_b (2)". "../x" becomes "_._x", "." becomes "_", ".." becomes "_."
// and "/etc/passwd" becomes "_etc_passwd". The listing of the whole scratch folder shows nothing
// landed outside Tables apart from the execution log.
TEST_F(TableExportTest, NamesFromTheFileWriteInsideTablesOnly) {
    m_settings.m_nExportOption = kExportOnlySchema;
    for (const char* name : {"../x", "a/b", ".", "..", "a_b", "/etc/passwd"}) {
        Table table = MakeTable(name, {MakeColumn("C", 4, 1)});
        EXPECT_EQ(m_engine.ExportTableToCSV(&table), 1) << name;
    }
    EXPECT_EQ(FilesIn(m_dir),
              (std::vector<std::string>{
                  "Dated", "Dated/Queries", "Dated/Tables", "Dated/Tables/_..csv",
                  "Dated/Tables/_._x.csv", "Dated/Tables/_.csv", "Dated/Tables/_etc_passwd.csv",
                  "Dated/Tables/a_b (2).csv", "Dated/Tables/a_b.csv", "Log Files",
                  "Log Files/ExecLog.log"}));
}

// Five ways ExportTable returns -1 without writing T.csv. The root is removed and rebuilt per case
// so one case cannot leave a file behind for the next, and the error log must stay empty, so none
// of these is a logged failure.
TEST_F(TableExportTest, FormsThatWriteNothing) {
    struct Case {
        const char* why;
        int mode;
        int option;
        bool rootMissing;
    };
    const Case cases[] = {
        {"an unknown mode", 3, kExportSchemaAndData, false},
        {"CSV before any content option was chosen", kExportModeCsv, 0, false},
        {"CSV with an unknown content option", kExportModeCsv, 12, false},
        {"CSV into a root that was never made", kExportModeCsv, kExportOnlySchema, true},
        {"Access with no output database open", kExportModeAccess, kExportSchemaAndData, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_root);
        if (!c.rootMissing) fs::create_directories(m_root / "Tables");
        m_settings.m_nExportOption = c.option;
        Table table = MakeTable("T", {MakeColumn("C", 4, 1)});
        // The cursor fields are still reset to 0 even though nothing is exported.
        EXPECT_EQ(m_engine.ExportTable(&table, c.mode), -1) << c.why;
        EXPECT_EQ(table.m_nExportedRows, 0) << c.why;
        EXPECT_EQ(table.m_nCurDataPage, 0) << c.why;
        // The missing root is made, as the export dialog would have; nothing is written in it.
        EXPECT_TRUE(fs::is_directory(m_root)) << c.why;
        EXPECT_FALSE(fs::exists(m_root / "Tables" / "T.csv")) << c.why;
    }
    EXPECT_TRUE(ErrorLog().empty());
}

// With an output database open, schema-only Access export runs the table's m_strCreateTable script
// and creates exactly that one table. Unlike the CSV form it sets Done, and no message reaches the
// sink.
TEST_F(TableExportTest, AccessSchemaOnlyCreatesTheTableAndSetsDone) {
    m_settings.m_nExportOption = kExportOnlySchema;
    ASSERT_EQ(m_engine.CreateExportMDB(m_dir.string()), 1);
    Table table = MakeTable("Orders", {MakeColumn("ID", 4, 0), MakeColumn("Name", 10, 1, 50)});
    table.m_strCreateTable =
        "CREATE TABLE [Orders] \r\n(\r\n\t[ID] COUNTER, \r\n\t[Name] TEXT(50)\r\n);";
    EXPECT_EQ(m_engine.ExportTableToMSAccess(&table), 1);
    EXPECT_TRUE(m_engine.m_pProgInfo->m_bDone.load());
    EXPECT_EQ(m_engine.m_Obj_DAO_Database.TableNames(), std::vector<std::string>{"Orders"});
    EXPECT_TRUE(m_sink.m_vMessages.empty());
}

// A table our engine still refuses (here: no column it can make) is shown, logged with the
// engine's reason, and counted as failed; a name already in the database is no such case.
TEST_F(TableExportTest, ARefusedCreateTableIsShownLoggedAndCountedAsFailed) {
    m_settings.m_nExportOption = kExportSchemaAndData;
    ASSERT_EQ(m_engine.CreateExportMDB(m_dir.string()), 1);
    Table first = MakeTable("Orders", {MakeColumn("ID", 4, 0)});
    // Code 0x11 has no decoder, so this table's generated script ends up with no column at all.
    Table odd = MakeTable("Odd", {MakeColumn("attach", 0x11, 0)});
    ASSERT_EQ(m_engine.ExportTableToMSAccess(&first), 1);
    EXPECT_FALSE(first.m_strExportFailure.has_value());
    // Clearing the sink, the error log and Done here makes the checks below see only what the
    // refused table produced.
    m_sink.m_vMessages.clear();
    ClearErrorLog();
    m_engine.m_pProgInfo->m_bDone = false;
    EXPECT_EQ(m_engine.ExportTableToMSAccess(&odd), -1);
    ASSERT_TRUE(odd.m_strExportFailure.has_value());
    EXPECT_NE(odd.m_strExportFailure->find("a table needs at least one column"), std::string::npos)
        << *odd.m_strExportFailure;
    // The shown and logged message is a fixed prefix, the empty CREATE TABLE script, a CRLF and
    // the engine's reason; the error log holds it in the form EscapeForLog gives.
    const std::string message =
        "Create table query failed.. \r\nCREATE TABLE [Odd] \r\n(\r\n);\r\n" +
        *odd.m_strExportFailure;
    EXPECT_EQ(m_sink.m_vMessages, std::vector<std::string>{message});
    EXPECT_EQ(ErrorLog().back(), EscapeForLog(message));
    // A refused table leaves Done false and its exported row count at 0.
    EXPECT_FALSE(m_engine.m_pProgInfo->m_bDone.load());
    EXPECT_EQ(odd.m_nExportedRows, 0);

    // The same table again: its name is taken, so it is made under a name of its own.
    EXPECT_EQ(m_engine.ExportTableToMSAccess(&first), 1);
    EXPECT_FALSE(first.m_strExportFailure.has_value());
    // The second Orders is created as "Orders (2)", and m_strExportedAs records that name.
    EXPECT_EQ(first.m_strExportedAs, "Orders (2)");
    EXPECT_EQ(m_engine.m_Obj_DAO_Database.TableNames(),
              (std::vector<std::string>{"Orders", "Orders (2)"}));
}

// A column that no decoder reads (attachments, multi-value, unknown codes) is left out of the
// new table, which is made with every other column; each left-out column is logged once.
TEST_F(TableExportTest, ColumnsNoDecoderReadsAreLeftOutOfTheNewTableAndLogged) {
    m_settings.m_nExportOption = kExportSchemaAndData;
    ASSERT_EQ(m_engine.CreateExportMDB(m_dir.string()), 1);
    // BuildTableScripts works on the global g_vTables, so the table is placed there, its script
    // built, then copied out and the global emptied before the export.
    g_vTables = {MakeTable("Mixed", {MakeColumn("id", 4, 0), MakeColumn("attach", 0x11, 1),
                                     MakeColumn("name", 10, 2, 20), MakeColumn("multi", 0x12, 3),
                                     MakeColumn("big", 0x13, 4), MakeColumn("odd", -2, 5)})};
    m_engine.BuildTableScripts();
    Table table = g_vTables[0];
    g_vTables.clear();
    ClearErrorLog();
    EXPECT_EQ(m_engine.ExportTableToMSAccess(&table), 1);
    // One line per left-out column, in column order, with the code in lowercase hex; -2 prints as
    // 0xfffffffe, its 32-bit two's complement.
    EXPECT_EQ(ErrorLog(),
              (std::vector<std::string>{
                  "Column [attach] of table [Mixed] left out: no decoder for its type code 0x11",
                  "Column [multi] of table [Mixed] left out: no decoder for its type code 0x12",
                  "Column [big] of table [Mixed] left out: no decoder for its type code 0x13",
                  "Column [odd] of table [Mixed] left out: no decoder for its type code "
                  "0xfffffffe"}));
    // Reading the new table's fields back confirms that only id and name were created.
    tw::dao::Recordset made(&m_engine.m_Obj_DAO_Database);
    made.Open(tw::dao::kDefaultRecordsetType, "select * from [Mixed]");
    std::vector<std::string> fields;
    for (short i = 0; i < made.GetFieldCount(); ++i) {
        tw::dao::FieldInfo info;
        made.GetFieldInfo(i, info);
        fields.push_back(info.m_strName);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"id", "name"}));
}

}  // namespace
