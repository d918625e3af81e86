// Saved queries through a whole scan: the temporary query database is made in the program's
// folder, filled with the recovered system tables, read back and removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "export/export_test_support.h"
#include "export/queries.h"
#include "export/saved_query_expectations.h"
#include "export/synthetic_queries.h"
#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"
#include "reader/progress_window_stub.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& relative) {
    return std::string(TABLEWRIGHT_FIXTURES) + "/" + relative;
}

// Error-log lines that hold `part`.
std::size_t CountOf(const std::vector<std::string>& lines, const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

bool HasUserTables() {
    return std::any_of(g_vTables.begin(), g_vTables.end(),
                       [](const Table& t) { return t.m_strName.rfind("ASys", 0) != 0; });
}

// A program folder of the test's own, with its "Log Files" folder, so that the temporary query
// database and the logs can be watched.
class SavedQueriesScanTest : public test_export::ScratchTest {
protected:
    void TearDown() override {
        SetImmutable(false);
        ScratchTest::TearDown();
    }

    // The program's folder refuses new files while its "Log Files" folder stays writable.
    // As root, permission bits do not stop us: the immutable flag does.
    bool SetImmutable(bool on) {
        if (::geteuid() != 0) {
            fs::permissions(
                m_dir, on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
            return true;
        }
        const int fd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    fs::path TempDb() const { return m_dir / "TempDb.mdb"; }

    // Scans the file with the progress window's threads stood in for; the queries the table
    // thread took, in order.
    std::vector<const Queries*> Scan(const std::string& file) {
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        EXPECT_TRUE(engine.ScanMDB(Fixture(file))) << file;
        return window.TakenQueries();
    }
};

TEST_F(SavedQueriesScanTest, EverySavedQueryRebuildsToItsText) {
    for (const ExpectedQueries& expected : AllExpectedQueries()) {
        SCOPED_TRACE(expected.file);
        const std::vector<const Queries*> taken = Scan(expected.file);
        EXPECT_TRUE(g_objProgressInfo.m_bDone.load());

        // Every query is handed to the window once, in the order of the query list.
        ASSERT_EQ(taken.size(), g_vQueries.size());
        EXPECT_TRUE(std::equal(taken.begin(), taken.end(), g_vQueries.begin()));

        std::map<std::string, std::string> rebuilt;
        for (const Queries* query : g_vQueries) {
            EXPECT_NE(query->m_nId, 0) << query->m_strName;
            rebuilt[query->m_strName] = query->m_strQuery;
        }
        EXPECT_EQ(rebuilt.size(), g_vQueries.size());
        EXPECT_EQ(rebuilt.size(), expected.queries.size());
        for (const ExpectedQuery& query : expected.queries) {
            auto found = rebuilt.find(query.name);
            ASSERT_NE(found, rebuilt.end()) << query.name;
            EXPECT_EQ(found->second, query.sql) << query.name;
        }
        EXPECT_FALSE(fs::exists(TempDb()));
    }
}

// Queries as a current Access leaves them in the catalog (no LvExtra), one with an empty name and
// one whose catalog row is lost, in a database our engine wrote: every one is named and rebuilt.
TEST_F(SavedQueriesScanTest, EveryQueryIsNamedFromTheCatalogOrProvisionally) {
    using namespace synthetic_queries;
    const std::vector<SyntheticQuery> queries = SyntheticQueries();
    const std::string file = (m_dir / "queries.mdb").string();
    WriteSyntheticQueryDatabase(file, queries);
    test_progress::ProgressWindowStub window;
    CMdbRecovery engine;
    ASSERT_TRUE(engine.ScanMDB(file));

    ASSERT_EQ(window.TakenQueries().size(), g_vQueries.size());
    ASSERT_EQ(g_vQueries.size(), queries.size());
    // The nameless catalog row is third, the query without a catalog row comes after all those
    // the catalog lists.
    const std::map<std::int32_t, std::string> provisional = ProvisionalQueryNames(queries);
    ASSERT_EQ(provisional.at(SyntheticQueryId(2)), "Recovered Query 0003-80000003");
    ASSERT_EQ(provisional.size(), 2u);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const auto found =
            std::find_if(g_vQueries.begin(), g_vQueries.end(),
                         [&](const Queries* q) { return q->m_nId == SyntheticQueryId(i); });
        ASSERT_NE(found, g_vQueries.end()) << queries[i].what;
        const std::string name = queries[i].catalogName && !queries[i].catalogName->empty()
                                     ? *queries[i].catalogName
                                     : provisional.at(SyntheticQueryId(i));
        EXPECT_EQ((*found)->m_strName, name) << queries[i].what;
        EXPECT_EQ((*found)->m_strQuery, queries[i].sql) << queries[i].what;
    }
    const std::string execLog = test_export::ReadWholeFile(m_dir / "Log Files" / "ExecLog.log");
    for (const auto& [id, name] : provisional) {
        EXPECT_NE(execLog.find("Saved query without a catalog name listed as " + name),
                  std::string::npos);
    }
    EXPECT_NE(execLog.find("Unnamed queries found = 2"), std::string::npos);
    EXPECT_EQ(CountOf(ErrorLog(), "failed"), 0u);
}

TEST_F(SavedQueriesScanTest, ALeftOverTemporaryDatabaseIsReplacedAndRemoved) {
    std::ofstream(TempDb()) << "left by an earlier run";
    Scan("jet3/queryTestV1997.mdb");
    EXPECT_EQ(g_vQueries.size(), QueryTestQueries().size());
    EXPECT_FALSE(g_vQueries.empty());
    EXPECT_FALSE(fs::exists(TempDb()));
    EXPECT_EQ(CountOf(ErrorLog(), "database creation failed"), 0u);
}

TEST_F(SavedQueriesScanTest, AnUnwritableProgramFolderGivesNoQueriesAndOneLogLine) {
    if (!SetImmutable(true)) GTEST_SKIP() << "the folder cannot be made read-only here";
    const std::vector<const Queries*> taken = Scan("jet4/queryTestV2003.mdb");
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(g_vQueries.empty());
    EXPECT_TRUE(HasUserTables());
    const std::vector<std::string> log = ErrorLog();
    EXPECT_EQ(CountOf(log, "database creation failed"), 1u);
    EXPECT_EQ(CountOf(log, TempDb().string() + " database creation failed"), 1u);
    EXPECT_FALSE(fs::exists(TempDb()));
}

TEST_F(SavedQueriesScanTest, MissingSystemTablesLeaveTheQueriesUnrebuilt) {
    // Scans the file, drops one system table as a damaged catalog would, and recovers the
    // queries again; every query handed over is one of the list.
    auto recoverWithout = [](const char* systemTable) {
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB(Fixture("accdb/ASampleDatabase.accdb")));
        std::erase_if(g_vTables, [&](const Table& t) { return t.m_strName == systemTable; });
        g_vQueries.clear();
        g_objProgressInfo.m_bDone = false;
        const std::size_t takenByScan = window.TakenQueries().size();
        engine.RecoverQueries();
        EXPECT_EQ(window.TakenQueries().size() - takenByScan, g_vQueries.size());
        EXPECT_TRUE(g_objProgressInfo.m_bDone.load());
    };

    // Without the query-definition table every query is still listed, with the text of no rows;
    // the definition rows are read in one select, whose failure is logged once.
    recoverWithout("ASysQueries");
    ASSERT_EQ(g_vQueries.size(), SampleDatabaseQueries().size());
    for (const Queries* query : g_vQueries) {
        EXPECT_EQ(query->m_strQuery, "SELECT  FROM ;") << query->m_strName;
    }
    EXPECT_EQ(CountOf(ErrorLog(),
                      EscapeForLog("RecordSet select query failed.. \r\nSelect * from ASysQueries")),
              1u);

    // Without the catalog there are no queries to read: the log says so, and nothing fails.
    recoverWithout("ASysObjects");
    EXPECT_TRUE(g_vQueries.empty());
    EXPECT_EQ(
        CountOf(ErrorLog(), "No catalog (MSysObjects) recovered: no saved queries can be read"),
        1u);
    EXPECT_EQ(CountOf(ErrorLog(), "from ASysObjects where Type = 5"), 0u);
    EXPECT_FALSE(fs::exists(TempDb()));
}

// Values no test database holds, read back through the temporary query database: an appended
// value's column Flag 0x8000 (stored as the integer -32768) and a text parameter's size in LvExtra.
TEST_F(SavedQueriesScanTest, FlagBitsAndTextSizesSurviveTheTemporaryDatabase) {
    CMdbRecovery engine;
    ASSERT_EQ(engine.CreateTempQueryDB(), 1);
    g_vTables.clear();
    Table& queries = g_vTables.emplace_back();
    queries.m_strName = "ASysQueries";
    queries.m_eRole = TableRole::QueryDefinitions;
    engine.ExportSysTablesToTempDB();
    {
        tw::dao::Recordset recordset(&engine.m_Obj_DAO_Database);
        recordset.Open(tw::dao::kDefaultRecordsetType, "Select * from ASysQueries", 0);
        const std::vector<std::map<std::string, std::string>> rows = {
            {{"Attribute", "1"}, {"Flag", "3"}, {"Name1", "T"}},
            {{"Attribute", "2"}, {"Flag", "10"}, {"Name1", "Who"}, {"LvExtra", "20"}},
            {{"Attribute", "6"}, {"Flag", "-32768"}, {"Name2", "c"}, {"Expression", "[Who]"}},
        };
        for (const auto& row : rows) {
            recordset.AddNew();
            recordset.SetFieldValue("ObjectId", "7");
            for (const auto& [field, value] : row) recordset.SetFieldValue(field, value);
            recordset.Update();
        }
        recordset.Close();
    }
    EXPECT_EQ(engine.RebuildQuery(7),
              "PARAMETERS [Who] Text(20); INSERT INTO [T](c) VALUES([Who]);");
    engine.DeleteTempQueryDB();
    g_vTables.clear();
}

TEST_F(SavedQueriesScanTest, TheTemporaryDatabaseIsProtectedAndItsPasswordNeverLogged) {
    CMdbRecovery engine;
    ASSERT_EQ(engine.CreateTempQueryDB(), 1);
    engine.close_Export_To_MSAccessDB();
    {
        tw::dao::Database database;
        EXPECT_THROW(database.Open(TempDb().string(), false, true, ""), tw::dao::DaoException);
        EXPECT_NO_THROW(database.Open(TempDb().string(), false, true,
                                      std::string(";PWD=") + TABLEWRIGHT_TEMPDB_PASSWORD));
    }
    engine.DeleteTempQueryDB();
    EXPECT_FALSE(fs::exists(TempDb()));

    Scan("accdb/queryTestV2007.accdb");
    for (const char* log : {"ErrorLog.log", "ExecLog.log"}) {
        EXPECT_EQ(
            test_export::ReadWholeFile(m_dir / "Log Files" / log).find(TABLEWRIGHT_TEMPDB_PASSWORD),
            std::string::npos)
            << log;
    }
}

}  // namespace
