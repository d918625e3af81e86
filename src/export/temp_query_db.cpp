// The query recovery at the end of a scan: the recovered catalog and query-definition tables are
// copied into a small password-protected database of our own, TempDb.mdb in the user's folder
// for the program's temporary files, read back from there, and the file is removed again.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "dao/dao.h"
#include "export/export_settings.h"
#include "foundations/executionlog.h"
#include "reader/mdbrecovery.h"

#ifndef TABLEWRIGHT_TEMPDB_PASSWORD
#error "TABLEWRIGHT_TEMPDB_PASSWORD must be set by the build (a CMake cache variable)"
#endif

namespace {

constexpr std::string_view kTempDbFileName = "TempDb.mdb";
constexpr std::string_view kNoCatalogNotice =
    "No catalog (MSysObjects) recovered: no saved queries can be read";
// The query-definition table gets fixed column types, whatever the damaged file declared.
constexpr std::string_view kSysQueriesCreateTable =
    "CREATE TABLE [ASysQueries]([ObjectId] COUNTER,[Attribute] INT, [Order] INT,[Name1] "
    "TEXT(255), [Name2] TEXT(255), [Expression] MEMO, [Flag] INT, [LvExtra] LONG);";

}  // namespace

void CMdbRecovery::RecoverQueries() {
    // The saved queries are read from the catalog's rows: without them there are none.
    const bool hasCatalog = std::any_of(g_vTables.begin(), g_vTables.end(), [](const Table& t) {
        return t.m_eRole == TableRole::Catalog;
    });
    if (!hasCatalog) {
        ExecutionLog::WriteLog(0, 0, kNoCatalogNotice, true);
        SetDoneFlag();
        return;
    }
    if (CreateTempQueryDB() == 1) {
        ExportSysTablesToTempDB();
        ReadSavedQueries();
    }
    DeleteTempQueryDB();
}

int CMdbRecovery::CreateTempQueryDB() {
    m_strTempDbPath = TempFilesFolder() + std::string(kTempDbFileName);
    const std::string_view oldPassword;
    const std::string_view newPassword = TABLEWRIGHT_TEMPDB_PASSWORD;
    try {
        close_Export_To_MSAccessDB();
        tw::dao::DaoInit();
        close_Export_To_MSAccessDB();
        // A file left by an earlier run; if it cannot go, the creation below fails.
        ::unlink(m_strTempDbPath.c_str());
        // The file goes at the end of the scan: waiting for the disk to hold it only costs time.
        m_Obj_DAO_Database.Create(m_strTempDbPath, tw::dao::kGeneralLocale, 0);
        m_Obj_DAO_Database.SkipSyncOnClose();
        m_Obj_DAO_Database.Close();
        m_Obj_DAO_Database.Open(m_strTempDbPath, true, false, "");
        m_Obj_DAO_Database.SkipSyncOnClose();
        if (m_Obj_DAO_Database.NewPassword(oldPassword, newPassword) != 0) {
            throw tw::dao::DaoException("the password could not be set");
        }
        return 1;
    } catch (...) {
        ExecutionLog::WriteLog(0, 0, m_strTempDbPath + " database creation failed", true);
        return -1;
    }
}

void CMdbRecovery::ExportSysTablesToTempDB() {
    for (Table& table : g_vTables) {
        if (table.m_eRole == TableRole::User) continue;
        if (table.m_eRole == TableRole::QueryDefinitions)
            table.m_strCreateTable = kSysQueriesCreateTable;
        // Always schema and rows, whatever the user's last export asked for.
        ExportTable(&table, kExportModeAccess, true);
    }
}

void CMdbRecovery::DeleteTempQueryDB() {
    close_Export_To_MSAccessDB();
    if (!m_strTempDbPath.empty()) ::unlink(m_strTempDbPath.c_str());
}
