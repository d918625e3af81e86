/*
 * Tests how the recovery engine creates and closes its export database. The fixture names the
 * output "Sales" and wires in settings and a recording sink before any creation call. Each test
 * fixes the export clock with SetExportClockForTesting, so the stamp in the file name is known
 * ahead of time. A ZoneScope sets the local zone, which shows that the date comes from UTC and the
 * time of day from local time. Results are checked through the return codes, the error log, the
 * messages shown to the user and ExportDatabaseFailure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "dao/dao.h"
#include "export/export_settings.h"
#include "export/export_test_support.h"
#include "reader/mdbrecovery.h"

namespace {

using namespace test_export;
using std::chrono::system_clock;

// A moment given in UTC.
system_clock::time_point Utc(int year, int month, int day, int hour, int minute, int second) {
    // timegm reads the fields as UTC, with no local zone involved; for example 2024-07-03 becomes
    // tm_year 124 and tm_mon 6.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return system_clock::from_time_t(::timegm(&tm));
}

// Sets the local time zone for one scope.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // Only a set TZ is saved; when TZ was unset, m_old stays empty and the destructor unsets
        // TZ again.
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // tzset after restoring, so later local-time conversions in the same process see the previous
    // zone again.
    ~ZoneScope() {
        if (m_old.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", m_old.c_str(), 1);
        ::tzset();
    }

private:
    std::string m_old;
};

class OutputDatabaseTest : public ScratchTest {
protected:
    // The settings and the sink must be attached before any Create call, since the file name is
    // built from m_strDbFileName.
    void SetUp() override {
        ScratchTest::SetUp();
        m_settings.m_strDbFileName = "Sales";
        m_engine.SetExportSettings(&m_settings);
        m_engine.SetMessageSink(&m_sink);
    }
    ExportSettingsValues m_settings;
    RecordingSink m_sink;
    CMdbRecovery m_engine;
};

TEST_F(OutputDatabaseTest, FileNameCarriesTheTitleAndAnUnpaddedStamp) {
    struct Case {
        const char* why;
        const char* zone;
        system_clock::time_point when;
        bool accdb;
        const char* file;
    };
    // In the third case, 15:30 UTC on 12-31 is 00:30 on 01-01 in JST-9, yet the name keeps
    // 12-31-2024 with 0hr_30m_0s.
    const Case cases[] = {
        {"the Part's example", "UTC0", Utc(2024, 7, 3, 14, 5, 9), false,
         "Recovered_Sales_On_7-3-2024__14hr_5m_9s.mdb"},
        {"numbers are not padded", "UTC0", Utc(2024, 3, 7, 9, 5, 2), true,
         "Recovered_Sales_On_3-7-2024__9hr_5m_2s.accdb"},
        {"the date is UTC, the time local", "JST-9", Utc(2024, 12, 31, 15, 30, 0), false,
         "Recovered_Sales_On_12-31-2024__0hr_30m_0s.mdb"},
    };
    for (const Case& c : cases) {
        // Scoped to one iteration, so each case runs in its own zone and TZ is restored before the
        // next case.
        ZoneScope zone(c.zone);
        m_engine.SetExportClockForTesting(c.when);
        // Clearing the log makes the comparison below see only this creation's lines.
        ClearErrorLog();
        const int result = c.accdb ? m_engine.CreateExportACCDB(m_dir.string())
                                   : m_engine.CreateExportMDB(m_dir.string());
        ASSERT_EQ(result, 1) << c.why;
        const std::string path = (m_dir / "Kelvora Tablewright" / c.file).string();
        EXPECT_TRUE(m_engine.m_Obj_DAO_Database.IsOpen()) << c.why;
        EXPECT_TRUE(fs::exists(path)) << c.why;
        // A successful creation with nothing open logs exactly these four lines, the full output
        // path among them.
        EXPECT_EQ(ErrorLog(),
                  (std::vector<std::string>{"Database was not opened", "output file name : ", path,
                                            "Database was not opened"}))
            << c.why;
        // Closing here leaves nothing open, so the next case starts from the same state.
        EXPECT_EQ(m_engine.close_Export_To_MSAccessDB(), 1);
    }
    EXPECT_TRUE(m_sink.m_vMessages.empty());
}

TEST_F(OutputDatabaseTest, ASecondCreationClosesTheFirstDatabase) {
    m_engine.SetExportClockForTesting(Utc(2024, 7, 3, 14, 5, 9));
    ASSERT_EQ(m_engine.CreateExportMDB(m_dir.string()), 1);
    // One second later gives a different file name, so the second creation does not collide with
    // the first file.
    m_engine.SetExportClockForTesting(Utc(2024, 7, 3, 14, 5, 10));
    ClearErrorLog();
    ASSERT_EQ(m_engine.CreateExportMDB(m_dir.string()), 1);
    const auto log = ErrorLog();
    // The first three lines show that the open database was closed and the layer terminated before
    // the new file was made.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "Database was opened");
    EXPECT_EQ(log[1], "Database is closed");
    EXPECT_EQ(log[2], "close_Export_To_MSAccessDB :: AfxDaoTerm ");
    EXPECT_EQ(log[5], "Database was not opened");
}

TEST_F(OutputDatabaseTest, CreationFailuresAreShownAndLogged) {
    const auto when = Utc(2024, 7, 3, 14, 5, 9);
    // A destination that is a file: no folder, no database can be made under it.
    std::ofstream(m_dir / "plain-file") << "x";
    struct Case {
        const char* why;
        fs::path destination;
        bool makeFirst;
        std::string reason;  // the engine's, which the user sees and the log keeps
    };
    // The first case makes the file and closes it at the same stamp, so the second attempt targets
    // a name that already exists.
    const Case cases[] = {
        {"the same source exported twice within one second", m_dir, true,
         "the file already exists"},
        {"a destination that cannot hold a folder", m_dir / "plain-file", false, "Not a directory"},
        {"a destination that does not exist", m_dir / "missing" / "deeper", false,
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        // The clock is reset every case, so every case aims at the same file name built below.
        m_engine.SetExportClockForTesting(when);
        if (c.makeFirst) {
            ASSERT_EQ(m_engine.CreateExportMDB(c.destination.string()), 1);
            ASSERT_EQ(m_engine.close_Export_To_MSAccessDB(), 1);
        }
        m_sink.m_vMessages.clear();
        ClearErrorLog();
        // Each failing creation returns -1 and leaves the database closed.
        EXPECT_EQ(m_engine.CreateExportMDB(c.destination.string()), -1) << c.why;
        const std::string name =
            (c.destination / "Kelvora Tablewright" / "Recovered_Sales_On_7-3-2024__14hr_5m_9s.mdb")
                .string();
        EXPECT_FALSE(m_engine.m_Obj_DAO_Database.IsOpen()) << c.why;
        // The user sees exactly one message: the target path, a CR LF, then the system's reason.
        ASSERT_EQ(m_sink.m_vMessages.size(), 1u) << c.why;
        EXPECT_TRUE(m_sink.m_vMessages[0].starts_with("Error creating database : " + name + "\r\n"))
            << m_sink.m_vMessages[0];
        EXPECT_TRUE(m_sink.m_vMessages[0].ends_with(c.reason)) << m_sink.m_vMessages[0];
        EXPECT_TRUE(m_engine.ExportDatabaseFailure().ends_with(c.reason)) << c.why;
        const auto log = ErrorLog();
        ASSERT_FALSE(log.empty()) << c.why;
        // The log's last line joins the path with the same failure text the engine reports.
        EXPECT_EQ(log.back(),
                  name + " database creation failed: " + m_engine.ExportDatabaseFailure())
            << c.why;
    }
}

// When no database is open, closing only logs one line and returns 1, and the layer stays
// initialized.
TEST_F(OutputDatabaseTest, ClosingWithNothingOpenLeavesTheLayerAlone) {
    tw::dao::DaoInit();
    ClearErrorLog();
    EXPECT_EQ(m_engine.close_Export_To_MSAccessDB(), 1);
    EXPECT_TRUE(tw::dao::DaoIsInitialized());
    EXPECT_EQ(ErrorLog(), std::vector<std::string>{"Database was not opened"});
}

}  // namespace
