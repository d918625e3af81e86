// Export of one recovered table: a CSV data file, a schema CSV file, or a new table in the open
// output database.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dao/dao.h"
#include "export/access_form.h"
#include "export/csv_writer.h"
#include "export/error_log.h"
#include "export/export_settings.h"
#include "export/safe_file_name.h"
#include "foundations/executionlog.h"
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

// The names and types as the table's definition has them: the system tables' copy into our own
// temporary database runs their CREATE TABLE text as it stands.
tw::AccessTable StoredForm(const Table& table) {
    tw::AccessTable form;
    form.name = table.m_strName;
    for (const Column& column : table.m_vColumns) {
        if (CMdbRecovery::HasValueDecoder(column.m_nType))
            form.columns.push_back({&column, column.m_szName, {}});
    }
    return form;
}

bool IsOutOfRangeDecimal(const Column& column) {
    return column.m_nType == jet::kTypeNumeric && !column.m_bCalculated &&
           (column.m_nPrecision < 1 || column.m_nPrecision > tw::kMaxDecimalPrecision ||
            column.m_nScale > column.m_nPrecision);
}

// Jet's longest text column, in characters.
constexpr int kMaxTextChars = 255;

std::string ExceptionReason(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "the database engine gave no reason";
    }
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
    table->m_strExportedAs.clear();
    table->m_strExportFailure.reset();

    const int option = m_pExportSettings != nullptr ? m_pExportSettings->GetExportOption() : 0;
    if (mode == kExportModeAccess)
        return ExportTableAccess(*table, systemCopy ? 0 : option, systemCopy);
    if (mode != kExportModeCsv) return -1;
    if (option == kExportSchemaAndData) return ExportTableCsvData(*table);
    if (option == kExportOnlySchema) return ExportTableCsvSchema(*table);
    return -1;
}

std::optional<tw::CreatedFile> CMdbRecovery::CreateTableCsvFile(Table& table) {
    const std::string root = m_pExportSettings != nullptr ? m_pExportSettings->GetDestFolder() : "";
    // The "Tables" folder is made together with the root when the export starts; a root that is
    // missing now means the export was not set up, and nothing is written.
    if (root.empty() || ::mkdir(root.c_str(), 0777) == 0) {
        table.m_strExportFailure = "the export folder \"" + root + "\" was missing";
        return std::nullopt;
    }
    const std::string folder = root + "/Tables";
    auto created = tw::CreateUniqueFile(folder, table.m_strName, "csv");
    if (!created) {
        table.m_strExportFailure =
            "no file could be made for it in \"" + folder + "\": " + std::strerror(errno);
        return std::nullopt;
    }
    table.m_strExportedAs = std::filesystem::path(created->path).filename().string();
    // A name that had to change, or that another table's name met, is in a file of another name.
    if (table.m_strExportedAs != table.m_strName + ".csv") {
        ExecutionLog::WriteLog(
            0, 0, "Table [" + table.m_strName + "] is in Tables/" + table.m_strExportedAs, false);
    }
    return created;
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

tw::AccessTable CMdbRecovery::AccessFormOf(Table& table) {
    tw::AccessTable form;
    const auto tableTaken = [this](std::string_view name) {
        if (m_Obj_DAO_Database.HasTable(name)) return true;
        const std::vector<std::string> names = m_Obj_DAO_Database.TableNames();
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& other) { return tw::SameJetName(other, name); });
    };
    const tw::LegalName tableName = tw::JetObjectName(table.m_strName, tableTaken);
    form.name = tableName.name;
    if (!tableName.changes.empty()) {
        form.changes.push_back("Table [" + table.m_strName + "] is [" + form.name +
                               "] in the Access database: " + tableName.changes);
    }
    const std::string ofTable = " of table [" + table.m_strName + "] is ";

    std::vector<const Column*> unsized;
    for (const Column& column : table.m_vColumns) {
        if (HasValueDecoder(column.m_nType) && IsOutOfRangeDecimal(column))
            unsized.push_back(&column);
    }
    const std::vector<tw::DecimalDigits> needed = MeasureDecimalValues(table, unsized);

    for (const Column& column : table.m_vColumns) {
        if (!HasValueDecoder(column.m_nType)) continue;
        const auto columnTaken = [&form](std::string_view name) {
            return std::any_of(
                form.columns.begin(), form.columns.end(),
                [&](const tw::AccessColumn& c) { return tw::SameJetName(c.name, name); });
        };
        const tw::LegalName name = tw::JetObjectName(column.m_szName, columnTaken);
        if (!name.changes.empty()) {
            form.changes.push_back("Column [" + std::string(column.m_szName) + "]" + ofTable + "[" +
                                   name.name + "] in the Access database: " + name.changes);
        }
        std::string type = GetColCreateType(column);
        std::string why;
        const int chars = TextLengthInChars(column);
        if (column.m_nType == jet::kTypeText && !column.m_bCalculated &&
            (chars <= 0 || chars > kMaxTextChars)) {
            why = "MEMO in the Access database, not " + type +
                  ": a Jet text column holds 1 to 255 characters";
            type = "MEMO";
        } else if (const auto at = std::find(unsized.begin(), unsized.end(), &column);
                   at != unsized.end()) {
            const tw::DecimalDigits digits = needed[static_cast<std::size_t>(at - unsized.begin())];
            const std::string sized = "DECIMAL(" + std::to_string(tw::kMaxDecimalPrecision) + "," +
                                      std::to_string(tw::DecimalScaleFor(column.m_nScale, digits)) +
                                      ")";
            why = sized + " in the Access database, not " + type +
                  ": a Jet decimal has a precision of 1 to 28 and a scale no larger";
            type = sized;
        }
        if (!why.empty())
            form.changes.push_back("Column [" + std::string(column.m_szName) + "]" + ofTable + why);
        form.columns.push_back({&column, name.name, std::move(type)});
    }
    return form;
}

std::vector<tw::DecimalDigits> CMdbRecovery::MeasureDecimalValues(
    Table& table, const std::vector<const Column*>& columns) {
    std::vector<tw::DecimalDigits> needed(columns.size());
    if (columns.empty()) return needed;
    RowReadContext context;
    context.ResetFields(table);
    context.m_bStoredOleValues = true;  // nothing is extracted for a look at the decimals
    // The export's progress is that of the rows written, which this pass does not write.
    std::function<void(const Table&)> progress = std::exchange(m_fnExportProgress, {});
    ForEachDataSlot(table, [&](int slot) {
        RowLocation location;
        if (LocateExportRow(table, slot, context, location) <= 0) return;
        if (DecodeLocatedRow(table, location, nullptr, context) <= 0) return;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const DecodedValue& value = FieldValue(context, *columns[i]);
            if (value.null) continue;
            const tw::DecimalDigits digits = tw::DigitsNeeded(value.text);
            needed[i].integer = std::max(needed[i].integer, digits.integer);
            needed[i].fraction = std::max(needed[i].fraction, digits.fraction);
        }
    });
    m_fnExportProgress = std::move(progress);
    return needed;
}

int CMdbRecovery::ExportTableAccess(Table& table, int option, bool systemCopy) {
    if (!m_Obj_DAO_Database.IsOpen()) {
        table.m_strExportFailure = "the output database is not open";
        return -1;
    }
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
    const tw::AccessTable form = systemCopy ? StoredForm(table) : AccessFormOf(table);
    for (const std::string& change : form.changes) tw::LogExportLine(change);
    const std::string create = systemCopy ? table.m_strCreateTable : form.CreateTableText();
    try {
        m_Obj_DAO_Database.Execute(create, tw::dao::dbFailOnError);
    } catch (...) {
        const std::string reason = ExceptionReason(std::current_exception());
        const std::string message = "Create table query failed.. \r\n" + create + "\r\n" + reason;
        ReportMessage(message);
        tw::LogExportLine(message);
        table.m_strExportFailure = reason;
        return -1;
    }
    table.m_strExportedAs = form.name;
    if (option == kExportOnlySchema) {
        SetDoneFlag();
        return 1;
    }
    if (IsStopRequested()) return -1;

    const std::string query = "select * from " + BracketedName(form.name) + " where 1=-1";
    try {
        recordset.Open(tw::dao::kDefaultRecordsetType, query, 0);
    } catch (...) {
        const std::string reason = ExceptionReason(std::current_exception());
        tw::LogExportLine("RecordSet select query failed.. \r\n" + query + "\r\n" + reason);
        table.m_strExportFailure = reason;
        return -1;
    }
    ExportTableRows(&table, recordset, form);
    try {
        recordset.Close();
    } catch (...) {
        const std::string reason = ExceptionReason(std::current_exception());
        tw::LogExportLine("Close RecordSet failed... " + reason);
        table.m_strExportFailure = reason;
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

// The OLE objects of one table's CSV file, copied into the export folder ("OLE/<file>/" beside
// "Tables/", named after the CSV file, which no other table shares): the files the decoding
// extracts lie outside it and go with the next recovery.
class CsvObjectFolder {
public:
    CsvObjectFolder(const std::string& root, const std::string& csvPath)
        : m_strRoot(root), m_strName(std::filesystem::path(csvPath).stem().string()) {}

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
    CsvObjectFolder objects(m_pExportSettings->GetDestFolder(), created->path);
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
