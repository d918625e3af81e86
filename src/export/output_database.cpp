// The output database of an Access export: made under the destination's "Kelvora Tablewright"
// folder with the source title and a time stamp in its name, left open for the table exports.
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "dao/dao.h"
#include "export/error_log.h"
#include "export/export_settings.h"
#include "reader/mdbrecovery.h"

namespace {

// Joined to the destination with a leading slash, so the destination is expected without a
// trailing separator.
constexpr const char* kOutputFolder = "/Kelvora Tablewright";

// "On_M-D-YYYY__Hhr_Mm_Ss": the date in UTC, the time local, every number unpadded.
std::string ExportTimeStamp(std::chrono::system_clock::time_point when) {
    const std::time_t now = std::chrono::system_clock::to_time_t(when);
    // The date comes from the UTC breakdown and the time from the local one, so near midnight they
    // can fall on different days; 9 h 5 min 2 s gives "9hr_5m_2s".
    std::tm utc{};
    std::tm local{};
    ::gmtime_r(&now, &utc);
    ::localtime_r(&now, &local);
    return "On_" + std::to_string(utc.tm_mon + 1) + "-" + std::to_string(utc.tm_mday) + "-" +
           std::to_string(utc.tm_year + 1900) + "__" + std::to_string(local.tm_hour) + "hr_" +
           std::to_string(local.tm_min) + "m_" + std::to_string(local.tm_sec) + "s";
}

}  // namespace

// Returns 1 once the new database is created and open, or -1 through FailExportDatabase; the path
// and failure text are cleared first, so an earlier export's values never survive a failure.
int CMdbRecovery::CreateExportDatabase(std::string destination, std::string_view extension) {
    std::string fileName;
    m_strExportDbPath.clear();
    m_strExportDbFailure.clear();
    close_Export_To_MSAccessDB();
    try {
        tw::dao::DaoInit();
        const std::string stamp =
            ExportTimeStamp(m_tpExportClock.value_or(std::chrono::system_clock::now()));
        ::mkdir((destination + kOutputFolder).c_str(), 0777);  // it may be there already
        destination += kOutputFolder;
        // Without settings the title is empty, giving "Recovered__<stamp>.mdb".
        const std::string title = m_pExportSettings ? m_pExportSettings->GetDbFileName() : "";
        fileName = destination + "/Recovered_" + title + "_" + stamp + "." + std::string(extension);
        tw::LogExportLine("output file name : ");
        tw::LogExportLine(fileName);
        close_Export_To_MSAccessDB();
        m_Obj_DAO_Database.Create(fileName, tw::dao::kGeneralLocale, 0);
        // Set only after Create succeeds, so an empty path means no usable output database.
        m_strExportDbPath = fileName;
    } catch (const std::exception& e) {
        // fileName is still empty when DaoInit or the stamp throws before the name is built.
        return FailExportDatabase(fileName, e.what());
    } catch (...) {
        return FailExportDatabase(fileName, "the database engine gave no reason");
    }
    return 1;
}

// Keeps the reason for callers, reports it to the user, logs it, and returns the -1 that both
// create entry points pass on.
int CMdbRecovery::FailExportDatabase(const std::string& fileName, const std::string& reason) {
    m_strExportDbFailure = reason;
    ReportMessage("Error creating database : " + fileName + "\r\n" + reason);
    tw::LogExportLine(fileName + " database creation failed: " + reason);
    return -1;
}

int CMdbRecovery::CreateExportMDB(std::string destination) {
    return CreateExportDatabase(std::move(destination), "mdb");
}

int CMdbRecovery::CreateExportACCDB(std::string destination) {
    return CreateExportDatabase(std::move(destination), "accdb");
}

// DaoTerm runs only after an open database is closed; returns 1 when nothing was open, and -1 when
// closing throws.
int CMdbRecovery::close_Export_To_MSAccessDB() {
    try {
        if (m_Obj_DAO_Database.IsOpen()) {
            tw::LogExportLine("Database was opened");
            m_Obj_DAO_Database.Close();
            tw::LogExportLine("Database is closed");
            tw::dao::DaoTerm();
            tw::LogExportLine("close_Export_To_MSAccessDB :: AfxDaoTerm ");
        } else {
            tw::LogExportLine("Database was not opened");
        }
    } catch (const std::exception& e) {
        tw::LogExportLine(std::string("Database closing failed: ") + e.what());
        return -1;
    } catch (...) {
        tw::LogExportLine("Database closing failed");
        return -1;
    }
    return 1;
}
