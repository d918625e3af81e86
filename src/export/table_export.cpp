// Export of one recovered table: a CSV data file, a schema CSV file, or a new table in the open
// output database.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "export/csv_writer.h"
#include "dao/dao.h"
#include "export/error_log.h"
#include "export/export_settings.h"
#include "export/safe_file_name.h"
#include "foundations/progressinfo.h"
#include "foundations/sql_text.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"
#include "reader/rows.h"

namespace {

constexpr std::string_view kUnknownTypeWord = "UNKNOWN-DATATYPE";

// The schema file carries the bare type word (no text size), and the bare word for a type the
// engine cannot name.
std::string SchemaTypeWord(const Column& column) {
    std::string word = CMdbRecovery::GetColTypeName(column);
    if (word.starts_with(kUnknownTypeWord)) word = kUnknownTypeWord;
    return word;
}

bool WriteAll(std::FILE* file, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

bool CMdbRecovery::IsStopRequested() const {
    return m_pProgInfo != nullptr && m_pProgInfo->m_bStop.load();
}

void CMdbRecovery::SetDoneFlag() {
    if (m_pProgInfo != nullptr) m_pProgInfo->m_bDone = true;
}

int CMdbRecovery::ExportTableToMSAccess(Table* table) {
    return ExportTable(table, kExportModeAccess);
}

int CMdbRecovery::ExportTableToCSV(Table* table) { return ExportTable(table, kExportModeCsv); }

int CMdbRecovery::ExportTable(Table* table, int mode, bool systemCopy) {
    table->m_nCurDataPage = 0;
    table->m_nCurRow = 0;
    table->m_nCurSlot = 0;
    table->m_nExportedRows = 0;

    const int option = m_pExportSettings != nullptr ? m_pExportSettings->GetExportOption() : 0;
    if (mode == kExportModeAccess) return ExportTableAccess(*table, systemCopy ? 0 : option);
    if (mode != kExportModeCsv) return -1;
    if (option == kExportSchemaAndData) return ExportTableCsvData(*table);
    if (option == kExportOnlySchema) return ExportTableCsvSchema(*table);
    return -1;
}

std::optional<tw::CreatedFile> CMdbRecovery::CreateTableCsvFile(const Table& table) {
    const std::string root = m_pExportSettings != nullptr ? m_pExportSettings->GetDestFolder() : "";
    // The "Tables" folder is made together with the root when the export starts; a root that is
    // missing now means the export was not set up, and nothing is written.
    if (root.empty() || ::mkdir(root.c_str(), 0777) == 0) return std::nullopt;
    return tw::CreateUniqueFile(root + "/Tables", table.m_strName, "csv");
}

int CMdbRecovery::ExportTableCsvSchema(Table& table) {
    auto created = CreateTableCsvFile(table);
    if (!created) return -1;
    std::string text;
    for (const Column& column : table.m_vColumns) {
        tw::AppendCsvField(text, column.m_szName);
        text += ',';
        text += SchemaTypeWord(column);
        text += ',';
        text += tw::kCsvLineEnd;
    }
    WriteAll(created->file.get(), text);
    return 1;
}

int CMdbRecovery::ExportTableAccess(Table& table, int option) {
    if (!m_Obj_DAO_Database.IsOpen()) return -1;
    tw::dao::Recordset recordset(&m_Obj_DAO_Database);
    // The table's CREATE TABLE text leaves these columns out (their rows hold nothing we can
    // write); each is named so that the loss is known.
    for (const Column& column : table.m_vColumns) {
        if (HasValueDecoder(column.m_nType)) continue;
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(column.m_nType));
        tw::LogExportLine("Column [" + std::string(column.m_szName) + "] of table [" +
                          table.m_strName + "] left out: no decoder for its type code " + code);
    }
    try {
        m_Obj_DAO_Database.Execute(table.m_strCreateTable, tw::dao::dbFailOnError);
    } catch (...) {
        const std::string message = "Create table query failed.. \r\n" + table.m_strCreateTable;
        ReportMessage(message);
        tw::LogExportLine(message);
        return -1;
    }
    if (option == kExportOnlySchema) {
        SetDoneFlag();
        return 1;
    }
    if (IsStopRequested()) return -1;

    const std::string query = "select * from " + BracketedName(table.m_strName) + " where 1=-1";
    try {
        recordset.Open(tw::dao::kDefaultRecordsetType, query, 0);
    } catch (...) {
        tw::LogExportLine("RecordSet select query failed.. \r\n" + query);
        return -1;
    }
    ExportTableRows(&table, recordset);
    try {
        recordset.Close();
    } catch (...) {
        tw::LogExportLine("Close RecordSet failed...");
        return -1;
    }
    if (!IsStopRequested()) SetDoneFlag();
    return 1;
}

namespace {

// Appends the field the CSV data file holds for a decoded value (not a null) of a column of the
// given type. The value goes in without a copy of its own: this runs for every value of every
// row.
void AppendCsvValue(std::string& line, int type, const std::string& value, std::string& scratch) {
    switch (type) {
        case jet::kTypeYesNo:
            tw::AppendCsvField(line, value == "1" ? "Yes" : "No");
            return;
        case jet::kTypeBinary:
            tw::AppendCsvField(line, " ");
            return;
        case jet::kTypeOleObject:
            scratch = "?{file '" + value + "'}";
            tw::AppendCsvField(line, scratch);
            return;
        default:
            tw::AppendCsvField(line, value);
    }
}

// Output buffer of a CSV data file: rows are written a large block at a time.
constexpr std::size_t kCsvWriteBuffer = 256 * 1024;

// The OLE objects of one table's CSV file, copied into the export folder ("OLE/<table>/" beside
// "Tables/"): the files the decoding extracts lie outside it and go with the next recovery.
class CsvObjectFolder {
public:
    CsvObjectFolder(const std::string& root, std::string_view tableName)
        : m_strRoot(root), m_strName(tw::SafeFileName(tableName, "")) {}

    // Copies the extracted object and gives the copy's path relative to the CSV file; empty when
    // no copy could be made.
    std::string Copy(const std::string& extracted) {
        std::FILE* in = std::fopen(extracted.c_str(), "rb");
        if (in == nullptr) return {};
        const tw::UniqueFile source(in);
        const std::string objects = m_strRoot + "/OLE";
        const std::string folder = objects + "/" + m_strName;
        ::mkdir(objects.c_str(), 0777);
        ::mkdir(folder.c_str(), 0777);
        const std::filesystem::path name = std::filesystem::path(extracted).filename();
        std::string extension = name.extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        auto created = tw::CreateUniqueFile(folder, name.stem().string(), extension);
        if (!created) return {};
        char block[64 * 1024];
        std::size_t got = 0;
        bool written = true;
        while (written && (got = std::fread(block, 1, sizeof block, in)) > 0)
            written = std::fwrite(block, 1, got, created->file.get()) == got;
        written = written && std::ferror(in) == 0 && std::fflush(created->file.get()) == 0;
        if (!written) {
            created->file.reset();
            std::remove(created->path.c_str());
            return {};
        }
        return "../OLE/" + m_strName + "/" +
               std::filesystem::path(created->path).filename().string();
    }

private:
    std::string m_strRoot;
    std::string m_strName;
};

}  // namespace

int CMdbRecovery::ExportTableCsvData(Table& table) {
    // Declared before the file so that it outlives the file's last write at closing.
    std::vector<char> buffer(kCsvWriteBuffer);
    auto created = CreateTableCsvFile(table);
    if (!created) return -1;
    std::FILE* file = created->file.get();
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    RowReadContext context;
    context.ResetFields(table);

    if (!table.m_vColumns.empty()) {
        std::string header;
        for (const Column& column : table.m_vColumns) {
            if (&column != &table.m_vColumns.front()) header += ',';
            tw::AppendCsvField(header, column.m_szName);
        }
        header += tw::kCsvLineEnd;
        WriteAll(file, header);
    }
    if (table.m_vDataPages.empty()) return -1;

    std::string line;
    std::string scratch;
    CsvObjectFolder objects(m_pExportSettings->GetDestFolder(), table.m_strName);
    return ForEachDataSlot(table, [&](int slot) {
        RowLocation location;
        if (LocateExportRow(table, slot, context, location) <= 0) return;
        if (DecodeLocatedRow(table, location, nullptr, context) <= 0) return;
        line.clear();
        for (const Column& column : table.m_vColumns) {
            if (&column != &table.m_vColumns.front()) line += ',';
            const DecodedValue& value = FieldValue(context, column);
            // A null is an empty field without quotes; a zero-length value is written "".
            if (value.null) continue;
            if (column.m_nType == jet::kTypeOleObject) {
                // An object that cannot be copied keeps its extracted file's path.
                const std::string copy = objects.Copy(value.text);
                AppendCsvValue(line, column.m_nType, copy.empty() ? value.text : copy, scratch);
                continue;
            }
            AppendCsvValue(line, column.m_nType, value.text, scratch);
        }
        // A row of a single null is thus an empty line (a standard reader gives it as a record
        // without fields).
        line += tw::kCsvLineEnd;
        if (WriteAll(file, line)) ++table.m_nExportedRows;
    });
}
