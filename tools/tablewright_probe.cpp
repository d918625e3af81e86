// Headless driver of the recovery engine for tests and benchmarks: runs a whole scan without
// windows and prints what it found as JSON.
//
//   tablewright_probe scan FILE         one JSON object: format, page count, tables with their
//                                       columns, saved queries
//   tablewright_probe rows FILE TABLE   every row of every slot of every data page of the table,
//                                       in page and slot order: one JSON array per line, first
//                                       "live" or "deleted", then each column's value, a null as
//                                       JSON null
//   tablewright_probe csv FILE OUTDIR [--deleted] [--schema] [--table NAME]...
//                                       OUTDIR made with "Tables" and "Queries" as the export
//                                       dialog makes them, every user table exported in the CSV
//                                       form (the schema form with --schema), then every
//                                       saved query with a name and a text to Queries/NAME.sql;
//                                       prints the tables' outcome (below). OUTDIR may be an
//                                       empty folder; when it or a sub-folder cannot be made,
//                                       nothing is exported or printed (exit code 1)
//   tablewright_probe access FILE DESTDIR mdb|accdb [--deleted] [--schema] [--table NAME]...
//                                       the output database made under DESTDIR as an export
//                                       makes it, every user table exported into it; prints
//                                       {"path": output file, and the tables' outcome}
//
// The tables' outcome: "tables": {name: exported rows} of the tables written, "failed": {name:
// why it could not be written}, "as": {name: its CSV file's name or its Access table's name}.
//
// With --table (repeatable) only the named tables are exported, for the benchmark, which leaves
// out the table of OLE objects.
//
// Exit code 0 on success; 1 with a one-line reason on stderr otherwise. The environment variable
// TABLEWRIGHT_PROBE_HOME, when set, takes the place of the program's folder (logs, OLE files).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dao/dao.h"
#include "export/export_settings.h"
#include "export/queries.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"
#include "reader/rows.h"
#include "support/headless_progress.h"

namespace {

// Length of the UTF-8 sequence that starts at s[i], or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t len = 0;
    unsigned int min = 0;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    unsigned int cp = c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// A JSON string of any bytes: UTF-8 passes as it is; control characters, quotes and
// backslashes are escaped; a byte that starts no valid UTF-8 sequence becomes \u00XX.
std::string JsonString(std::string_view s)
{
    std::string out = "\"";
    char esc[8];
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t len = Utf8SequenceLength(s, i);
        if (len == 0 || c < 0x20 || c == 0x7F) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            }
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    out += '"';
    return out;
}

bool Scan(CMdbRecovery& engine, const std::string& path)
{
    HeadlessProgress progress;
    return engine.ScanMDB(path);
}

void PrintScan(const CMdbRecovery& engine, bool ok)
{
    std::string out = "{\"ok\": ";
    out += ok ? "true" : "false";
    out += ", \"version\": " + std::to_string(engine.m_nVersion);
    out += ", \"page_size\": " + std::to_string(engine.m_nPageSize);
    out += ", \"pages\": " + std::to_string(g_vPageMetaData.size());
    out += ", \"storage_format\": " + JsonString(g_objProgressInfo.m_strDBVersion.load());
    out += ", \"tables\": [";
    for (std::size_t t = 0; t < g_vTables.size(); ++t) {
        const Table& table = g_vTables[t];
        out += t == 0 ? "" : ", ";
        out += "{\"name\": " + JsonString(table.m_strName);
        out += ", \"tdef_page\": " + std::to_string(table.m_nTDEFPage);
        out += ", \"row_count\": " + std::to_string(table.m_nRowCount);
        out += ", \"columns\": [";
        for (std::size_t c = 0; c < table.m_vColumns.size(); ++c) {
            const Column& column = table.m_vColumns[c];
            out += c == 0 ? "" : ", ";
            out += "{\"name\": " + JsonString(column.m_szName);
            out += ", \"type\": " + std::to_string(column.m_nType);
            out += ", \"type_name\": " + JsonString(CMdbRecovery::GetColTypeName(column));
            out += ", \"size\": " + std::to_string(column.m_nSize);
            out += std::string(", \"calculated\": ") + (column.m_bCalculated ? "true" : "false");
            out += ", \"number\": " + std::to_string(column.m_nColNum) + "}";
        }
        out += "]}";
    }
    out += "], \"queries\": [";
    bool first = true;
    for (const Queries* query : g_vQueries) {
        if (query == nullptr) {
            continue;
        }
        out += first ? "" : ", ";
        first = false;
        out += "{\"name\": " + JsonString(query->m_strName) + ", \"sql\": " +
               JsonString(query->m_strQuery) + "}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
}

// A row as one JSON array: its status, then each column's value, a null as null.
std::string RowJson(const RecordPageRow& row)
{
    std::string out = row.m_bDeleted ? "[\"deleted\"" : "[\"live\"";
    for (const std::optional<std::string>& value : row.m_vValues) {
        out += ", " + (value ? JsonString(*value) : std::string("null"));
    }
    return out + "]\n";
}

int PrintRows(CMdbRecovery& engine, const std::string& tableName)
{
    Table* table = nullptr;
    for (Table& t : g_vTables) {
        if (t.m_strName == tableName) {
            table = &t;
            break;
        }
    }
    if (table == nullptr) {
        std::cerr << "no table named " << tableName << "\n";
        return 1;
    }
    RowReadContext context;
    context.ResetFields(*table);
    RecordPageRow row;
    for (std::size_t p = 0; p < table->m_vDataPages.size(); ++p) {
        const int pageNo = table->m_vDataPages[p];
        table->m_nCurDataPage = static_cast<int>(p);
        engine.ReadPage(table->m_ucPageBuffer, pageNo);
        const int slots = static_cast<std::size_t>(pageNo) < g_vPageMetaData.size()
                              ? g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_siRows
                              : 0;
        for (int s = 0; s < slots; ++s) {
            if (engine.ReadRecordAt(*table, s, context, row)) {
                std::fputs(RowJson(row).c_str(), stdout);
            }
        }
    }
    return 0;
}

// Every table of the scan but the system tables, which the tree leaves out too.
bool IsUserTable(const Table& table)
{
    return table.m_eRole == TableRole::User;
}

// Exports every user table in one form, or those named when any are, and gives the members
// "tables", "failed" and "as" of the outcome.
std::string ExportUserTables(CMdbRecovery& engine, int mode, const std::vector<std::string>& only)
{
    std::string written;
    std::string failed;
    std::string as;
    const auto add = [](std::string& map, const std::string& name, const std::string& value) {
        map += (map.empty() ? "" : ", ") + JsonString(name) + ": " + value;
    };
    for (Table& table : g_vTables) {
        if (!IsUserTable(table) ||
            (!only.empty() && std::find(only.begin(), only.end(), table.m_strName) == only.end())) {
            continue;
        }
        engine.ExportTable(&table, mode);
        if (table.m_strExportFailure) {
            add(failed, table.m_strName, JsonString(*table.m_strExportFailure));
        } else {
            add(written, table.m_strName, std::to_string(table.m_nExportedRows));
        }
        if (!table.m_strExportedAs.empty()) {
            add(as, table.m_strName, JsonString(table.m_strExportedAs));
        }
    }
    return "\"tables\": {" + written + "}, \"failed\": {" + failed + "}, \"as\": {" + as + "}";
}

struct ExportArgs {
    std::string source;
    std::string folder;
    std::string kind;  // access only: "mdb" or "accdb"
    std::vector<std::string> tables;  // empty: every user table
    ExportSettingsValues settings;
};

// FILE FOLDER [KIND] [--deleted] [--schema] [--table NAME]...; false when something else is
// given.
bool ParseExportArgs(const std::vector<std::string>& args, bool withKind, ExportArgs& out)
{
    const std::size_t fixed = withKind ? 4 : 3;
    if (args.size() < fixed) {
        return false;
    }
    out.source = args[1];
    out.folder = args[2];
    if (withKind) {
        out.kind = args[3];
        if (out.kind != "mdb" && out.kind != "accdb") {
            return false;
        }
    }
    out.settings.m_nExportOption = kExportSchemaAndData;
    for (std::size_t i = fixed; i < args.size(); ++i) {
        if (args[i] == "--deleted") {
            out.settings.m_bExportDeletedRecords = true;
        } else if (args[i] == "--schema") {
            out.settings.m_nExportOption = kExportOnlySchema;
        } else if (args[i] == "--table" && i + 1 < args.size()) {
            out.tables.push_back(args[++i]);
        } else {
            return false;
        }
    }
    out.settings.m_strDbFileName = std::filesystem::path(out.source).stem().string();
    return true;
}

int ExportCsv(CMdbRecovery& engine, ExportArgs& args)
{
    // The export dialog makes a new dated folder; here the folder must be new or empty, so that
    // nothing of an earlier run is mistaken for this one's output.
    std::error_code error;
    if (::mkdir(args.folder.c_str(), 0777) != 0) {
        const int made = errno;
        if (made != EEXIST || !std::filesystem::is_directory(args.folder, error)) {
            std::cerr << "cannot make the output folder \"" << args.folder
                      << "\": " << std::strerror(made) << "\n";
            return 1;
        }
        if (!std::filesystem::is_empty(args.folder, error)) {
            std::cerr << "cannot make an empty folder " << args.folder << "\n";
            return 1;
        }
    }
    for (const char* sub : {"/Tables", "/Queries"}) {
        const std::string folder = args.folder + sub;
        if (::mkdir(folder.c_str(), 0777) != 0) {
            std::cerr << "cannot make the output folder \"" << folder
                      << "\": " << std::strerror(errno) << "\n";
            return 1;
        }
    }
    args.settings.m_strDestFolder = args.folder;
    engine.SetExportSettings(&args.settings);
    std::fputs(("{" + ExportUserTables(engine, kExportModeCsv, args.tables) + "}\n").c_str(),
               stdout);
    // The queries after the tables, as the export worker writes them: those the tree shows.
    for (Queries* query : g_vQueries) {
        if (query != nullptr && !query->m_strName.empty() && !query->m_strQuery.empty()) {
            engine.ExportQueryToFile(query);
        }
    }
    return 0;
}

int ExportAccess(CMdbRecovery& engine, ExportArgs& args)
{
    args.settings.m_strDestFolder = args.folder;
    engine.SetExportSettings(&args.settings);
    const int created = args.kind == "accdb" ? engine.CreateExportACCDB(args.folder)
                                             : engine.CreateExportMDB(args.folder);
    if (created != 1) {
        std::cerr << "cannot create the output database: " << engine.ExportDatabaseFailure()
                  << "\n";
        return 1;
    }
    const std::string path = engine.m_Obj_DAO_Database.Path();
    const std::string tables = ExportUserTables(engine, kExportModeAccess, args.tables);
    if (engine.close_Export_To_MSAccessDB() != 1) {
        std::cerr << "cannot close the output database " << path << "\n";
        return 1;
    }
    std::fputs(("{\"path\": " + JsonString(path) + ", " + tables + "}\n").c_str(), stdout);
    return 0;
}

int Usage()
{
    std::cerr << "usage: tablewright_probe scan FILE | rows FILE TABLE\n"
                 "       | csv FILE OUTDIR [--deleted] [--schema] [--table NAME]...\n"
                 "       | access FILE DESTDIR mdb|accdb [--deleted] [--schema] [--table NAME]...\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool isExport = !args.empty() && (args[0] == "csv" || args[0] == "access");
    ExportArgs exportArgs;
    if (args.size() < 2 || (args[0] != "scan" && args[0] != "rows" && !isExport) ||
        (args[0] == "rows" && args.size() < 3) ||
        (isExport && !ParseExportArgs(args, args[0] == "access", exportArgs))) {
        return Usage();
    }
    // Logs and extracted OLE objects go beside the program, or where the caller points.
    if (const char* home = std::getenv("TABLEWRIGHT_PROBE_HOME"); home != nullptr && *home != '\0') {
        ExecutionLog::SetAppPathForTesting(home);
    } else {
        ExecutionLog::InitAppPath();
    }
    CMdbRecovery engine;
    const bool ok = Scan(engine, args[1]);
    if (args[0] == "scan") {
        PrintScan(engine, ok);
    }
    if (!ok) {
        std::string reason = engine.LastMessage().empty()
                                       ? g_objProgressInfo.m_strStatus.load()
                                       : engine.LastMessage();
        for (char& ch : reason) {
            if (ch == '\n' || ch == '\r') {
                ch = ' ';
            }
        }
        std::cerr << "scan failed: " << (reason.empty() ? args[1] : reason) << "\n";
        return 1;
    }
    if (args[0] == "csv") {
        return ExportCsv(engine, exportArgs);
    }
    if (args[0] == "access") {
        return ExportAccess(engine, exportArgs);
    }
    return args[0] == "rows" ? PrintRows(engine, args[2]) : 0;
}
