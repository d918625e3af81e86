// Both export forms on every test database, through the headless driver: the CSV files read
// back by a standard CSV reader, and the output database read back by mdb-export and by our own
// scan, against the source as mdb-export and our own rows show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "dao/dao.h"
#include "export/csv_read_back.h"
#include "export/export_test_support.h"
#include "export/safe_file_name.h"
#include "reader/oracle_rows.h"

namespace {

using namespace oracle;

constexpr int kTypeYesNo = 1;
constexpr int kTypeBinary = 9;
constexpr int kTypeOle = 11;
constexpr int kTypeNumeric = 16;

// Columns whose values the output database cannot hold exactly, so that some stay unset there.
struct LostColumns {
    const char* fixture;
    const char* table;
    std::set<std::string> columns;
    const char* reason;
};
const LostColumns kNotHeldInOutputDatabase[] = {
    {"accdb/calcFieldTestV2010.accdb", "Table1", {"WeeklySalary", "BigNumTest"},
     "Access keeps each calculated Decimal value with a scale of its own (up to 28 decimals); a "
     "plain Decimal column has one scale and at most 28 digits, and its DECIMAL(28,14) refuses "
     "the values with more than 14 decimals"},
};

const std::set<std::string>& NotHeldColumns(const std::string& fixture, const std::string& table) {
    static const std::set<std::string> kNone;
    for (const LostColumns& lost : kNotHeldInOutputDatabase)
        if (fixture == lost.fixture && table == lost.table) return lost.columns;
    return kNone;
}

// Leaves the columns that `drop` names out of the comparison.
template <typename Drop>
void DropColumns(OracleRows& rows, Drop drop) {
    for (std::size_t i = rows.columns.size(); i-- > 0;) {
        if (!drop(rows.columns[i])) continue;
        rows.columns.erase(rows.columns.begin() + static_cast<std::ptrdiff_t>(i));
        rows.ourIndex.erase(rows.ourIndex.begin() + static_cast<std::ptrdiff_t>(i));
        for (Row& row : rows.theirs) row.erase(row.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The tables both readers show whose rows can be compared (as in the reader's oracle test).
std::vector<ProbeTable> ComparableTables(const Probe& probe, const fs::path& file) {
    const std::vector<ProbeTable> ours = probe.Tables(file);
    std::vector<ProbeTable> tables;
    for (const std::string& name : OracleTables(file)) {
        if (name.rfind("MSys", 0) == 0) continue;
        const auto table = std::find_if(ours.begin(), ours.end(),
                                        [&](const ProbeTable& t) { return t.name == name; });
        EXPECT_NE(table, ours.end()) << name;
        if (table != ours.end()) tables.push_back(*table);
    }
    return tables;
}

// An OLE value, either side: the bytes of the extracted object, which differ from run to run
// only in the name of their file.
std::string ObjectContent(const std::string& value) {
    return value == kNull ? value : HexOfFile(value);
}

// A value our reader shows as the CSV data file writes it, read back by a standard reader: an
// empty field (a null) and "" (a zero-length text) come back alike; the table-export tests tell
// them apart in the file's bytes.
std::string CsvWrittenForm(int type, const std::string& value) {
    if (value == kNull) return "";
    if (type == kTypeYesNo) return value == "1" ? "Yes" : "No";
    if (type == kTypeBinary) return " ";
    if (type == kTypeOle) return "?{file '" + value + "'}";
    return value;
}

// A field of our CSV file back in the form our reader shows, an empty field as a null; a binary
// value, which the file holds as a blank, stays a blank.
std::string RowTextForm(int type, const std::string& field) {
    if (field.empty()) return kNull;
    if (type == kTypeYesNo) return field == "Yes" ? "1" : field == "No" ? "0" : field;
    if (type == kTypeOle && field.starts_with("?{file '") && field.ends_with("'}"))
        return field.substr(8, field.size() - 10);
    return field;
}

// An OLE cell of a CSV file names a copy of the object inside the export folder, by a path
// relative to the CSV file: the object's bytes, or a note of where the path leads instead.
std::string CsvObjectContent(const std::string& path, const fs::path& csvFolder) {
    if (path == kNull) return path;
    if (fs::path(path).is_absolute()) return "absolute path " + path;
    const fs::path file = fs::weakly_canonical(csvFolder / path);
    const fs::path root = fs::weakly_canonical(csvFolder.parent_path());
    const auto [rootEnd, fileAt] =
        std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (rootEnd != root.end()) return "outside the export folder: " + path;
    if (!fs::is_regular_file(file)) return "missing file " + path;
    return HexOfFile(file.string());
}

// Rows of our CSV file in the row text's form, OLE values as their objects' bytes.
std::vector<Row> CsvRows(const std::vector<test_csv::Record>& records, const ProbeTable& table,
                         const fs::path& csvFolder) {
    std::vector<Row> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        Row row;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const int type = table.columns[c].type;
            std::string value = RowTextForm(type, c < records[r].size() ? records[r][c] : "");
            row.push_back(type == kTypeOle ? CsvObjectContent(value, csvFolder) : value);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

using ShownRow = std::pair<std::string, Row>;  // "live" or "deleted", and the values

// The rows that our reader shows, in the CSV file's form and back, OLE values as bytes.
std::vector<ShownRow> ShownRows(const Probe& probe, const fs::path& file, const ProbeTable& table) {
    std::vector<ShownRow> rows;
    for (const auto& [status, values] : probe.Rows(file, table.name)) {
        Row row;
        for (std::size_t c = 0; c < values.size() && c < table.columns.size(); ++c) {
            const int type = table.columns[c].type;
            const std::string value = RowTextForm(type, CsvWrittenForm(type, values[c]));
            row.push_back(type == kTypeOle ? ObjectContent(value) : value);
        }
        rows.emplace_back(status, std::move(row));
    }
    return rows;
}

std::vector<Row> RowsOf(const std::vector<ShownRow>& shown, bool withDeleted) {
    std::vector<Row> rows;
    for (const auto& [status, row] : shown)
        if (withDeleted || status == "live") rows.push_back(row);
    return rows;
}

// The CSV files of one table: `records[0]` with live rows only, `records[1]` with the deleted
// ones too.
void CheckCsvTable(const fs::path& source, const std::string& fixture, const ProbeTable& table,
                   const std::vector<test_csv::Record> records[2], const Json counts[2],
                   const fs::path csvFolders[2]) {
    const Probe rowsProbe;
    const std::vector<ShownRow> shown = ShownRows(rowsProbe, source, table);
    std::vector<std::string> names;
    for (const ProbeColumn& column : table.columns) names.push_back(column.name);
    for (const bool withDeleted : {false, true}) {
        SCOPED_TRACE(withDeleted ? "with deleted rows" : "live rows");
        const auto& file = records[withDeleted ? 1 : 0];
        ASSERT_FALSE(file.empty()) << "no header line";
        EXPECT_EQ(file[0], names);
        // Exactly the rows our reader shows, in page and slot order, each counted.
        const std::vector<Row> ours = CsvRows(file, table, csvFolders[withDeleted ? 1 : 0]);
        EXPECT_EQ(ExportedRows(counts[withDeleted ? 1 : 0]["tables"], table.name),
                  static_cast<double>(ours.size()));
        EXPECT_EQ(ours, RowsOf(shown, withDeleted));
    }

    // The same values as mdb-export; binary values are written as a blank and OLE objects as
    // their files, which the rows above compare, so those two are left out here.
    OracleRows oracleRows;
    ReadOracleRows(source, table, CorrectionFor(fixture, table.name), oracleRows);
    if (::testing::Test::HasFatalFailure()) return;
    DropColumns(oracleRows,
                [](const ProbeColumn& c) { return c.type == kTypeBinary || c.type == kTypeOle; });
    for (Row& row : oracleRows.theirs)
        for (std::string& value : row)
            if (value.empty()) value = kNull;  // read back as our file's empty fields are
    EXPECT_EQ(DifferencesFromOracle(oracleRows, CsvRows(records[0], table, csvFolders[0])), "");
}

TEST(ExportFixtures, CsvFilesHoldEveryRowOfEveryTable) {
    const Probe probe;
    for (const fs::path& source : FixtureFiles()) {
        const std::string fixture = FixtureName(source);
        SCOPED_TRACE(fixture);
        const test_bytes::ScratchDir out;
        Json counts[2];
        std::vector<std::string> files;
        const std::vector<ProbeTable> tables = ComparableTables(probe, source);
        // Their homes hold the OLE objects the CSV files name.
        const Probe exportProbes[2];
        for (const bool withDeleted : {false, true}) {
            const fs::path root = out.Path() / (withDeleted ? "all" : "live");
            counts[withDeleted ? 1 : 0] = ParseJson(exportProbes[withDeleted ? 1 : 0].Run(
                "csv " + ShellQuoted(source.string()) + " " + ShellQuoted(root.string()) +
                (withDeleted ? " --deleted" : "")));
            for (const ProbeTable& table : tables)
                files.push_back((root / "Tables" / tw::SafeFileName(table.name, "csv")).string());
        }
        const auto parsed = test_csv::ParseFilesWithStandardReader(files);
        const fs::path csvFolders[2] = {out.Path() / "live" / "Tables",
                                        out.Path() / "all" / "Tables"};
        for (std::size_t t = 0; t < tables.size(); ++t) {
            SCOPED_TRACE(tables[t].name);
            const std::vector<test_csv::Record> records[2] = {parsed[t], parsed[tables.size() + t]};
            CheckCsvTable(source, fixture, tables[t], records, counts, csvFolders);
        }
    }
}

// One table of the output database against the same table of the source.
void CheckAccessTable(const Probe& sourceProbe, const fs::path& source, const std::string& fixture,
                      const fs::path& output, const ProbeTable& table, const Json& counts) {
    const std::set<std::string>& notHeld = NotHeldColumns(fixture, table.name);
    const auto lost = [&](const ProbeColumn& c) { return notHeld.count(c.name) != 0; };
    OracleRows theirs;
    OracleRows copied;
    ReadOracleRows(source, table, CorrectionFor(fixture, table.name), theirs);
    ReadOracleRows(output, table, nullptr, copied);
    if (::testing::Test::HasFatalFailure()) return;
    DropColumns(theirs, lost);
    DropColumns(copied, lost);
    // Numbers (numeric columns with their decimals), texts, dates and binary values as
    // mdb-export reads them from both files; an OLE object is the extracted object, which lies
    // inside the stored one.
    EXPECT_EQ(RowDifferences(theirs.columns, copied.theirs, theirs.theirs), "");
    // An OLE object is written exactly as the source stores it, wrapper and all.
    for (std::size_t i = 0; i < theirs.columns.size(); ++i) {
        if (theirs.columns[i].type != kTypeOle) continue;
        std::vector<std::string> source;
        std::vector<std::string> written;
        for (const Row& row : theirs.theirs) source.push_back(row[i]);
        for (const Row& row : copied.theirs) written.push_back(row[i]);
        std::sort(source.begin(), source.end());
        std::sort(written.begin(), written.end());
        EXPECT_TRUE(written == source) << "stored bytes of " << theirs.columns[i].name;
    }

    // Our own scan of the output shows the live rows of the source, in the columns it was made
    // with. A decimal keeps its value, not its padding: a calculated one gets a precision and
    // scale of the output's choosing.
    const Probe outputProbe;
    std::vector<ProbeColumn> madeColumns;
    for (const ProbeColumn& column : table.columns)
        if (HasDecoder(column.type)) madeColumns.push_back(column);
    const auto comparable = [&](std::vector<Row> rows, const std::vector<ProbeColumn>& columns) {
        for (Row& row : rows)
            for (std::size_t c = columns.size(); c-- > 0;) {
                if (c >= row.size()) continue;
                if (lost(columns[c]) || !HasDecoder(columns[c].type))
                    row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
                else if (columns[c].type == kTypeNumeric)
                    row[c] = PlainDecimal(row[c]);
            }
        return rows;
    };
    std::vector<Row> live =
        comparable(RowsOf(ShownRows(sourceProbe, source, table), false), table.columns);
    std::vector<Row> again =
        comparable(RowsOf(ShownRows(outputProbe, output, table), true), madeColumns);
    EXPECT_EQ(ExportedRows(counts, table.name), static_cast<double>(live.size()));
    std::sort(live.begin(), live.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, live);
}

using ColumnKey = std::pair<std::string, std::string>;  // table, column

// Each column's type word as our scan gives it (COUNTER only for an auto-number column).
std::map<ColumnKey, std::string> TypeWords(const Probe& probe, const fs::path& file) {
    std::map<ColumnKey, std::string> words;
    const Json scan = ParseJson(probe.Run("scan " + ShellQuoted(file.string())));
    for (const Json& t : scan["tables"].items)
        for (const Json& c : t["columns"].items)
            words[{t["name"].text, c["name"].text}] = c["type_name"].text;
    return words;
}

// Each text column's size as mdb-schema writes it, "Text (50)".
std::map<ColumnKey, std::string> SchemaTextSizes(const fs::path& file) {
    static const std::regex kTable(R"(^CREATE TABLE \[(.*)\]\s*$)");
    static const std::regex kText(R"(^\s*\[(.*)\]\s+(Text \(\d+\)))");
    std::map<ColumnKey, std::string> sizes;
    std::istringstream lines(RunTool("mdb-schema " + ShellQuoted(file.string()) + " access"));
    std::string line;
    std::string table;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, kTable))
            table = m[1];
        else if (std::regex_search(line, m, kText))
            sizes[{table, m[1]}] = m[2];
    }
    return sizes;
}

// The output's table against the source's: the columns that a decoder reads, in order, each
// with its type word (a long integer is COUNTER exactly when the source's is an auto-number)
// and, for text, the size mdb-schema shows.
void CheckAccessSchema(const ProbeTable& table, const std::map<ColumnKey, std::string> words[2],
                       const std::map<ColumnKey, std::string> sizes[2],
                       const std::vector<ProbeTable>& outputTables) {
    const auto made = std::find_if(outputTables.begin(), outputTables.end(),
                                   [&](const ProbeTable& t) { return t.name == table.name; });
    ASSERT_NE(made, outputTables.end());
    std::vector<std::string> expected;
    std::vector<std::string> got;
    for (const ProbeColumn& column : table.columns)
        if (HasDecoder(column.type)) expected.push_back(column.name);
    for (const ProbeColumn& column : made->columns) got.push_back(column.name);
    EXPECT_EQ(got, expected);
    for (const std::string& column : expected) {
        const ColumnKey key{table.name, column};
        EXPECT_EQ(words[1].count(key) ? words[1].at(key) : "", words[0].at(key)) << column;
        // A calculated column is made as its result type, which need not be the source's text.
        const auto size = sizes[0].find(key);
        if (size != sizes[0].end() && words[0].at(key) == "TEXT") {
            EXPECT_EQ(sizes[1].count(key) ? sizes[1].at(key) : "", size->second) << column;
        }
    }
}

// The error-log lines that name the columns left out of the output tables.
std::vector<std::string> LeftOutColumnLines(const fs::path& home) {
    std::vector<std::string> lines;
    for (const std::string& line : test_export::ErrorLogMessages(home))
        if (line.find("left out") != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(ExportFixtures, OutputDatabaseHoldsTheSourceTables) {
    const Probe probe;
    int n = 0;
    for (const fs::path& source : FixtureFiles()) {
        const std::string fixture = FixtureName(source);
        SCOPED_TRACE(fixture);
        const test_bytes::ScratchDir out;
        const std::string kind = n++ % 2 == 0 ? "mdb" : "accdb";
        const Probe exportProbe;
        fs::create_directories(exportProbe.Home() / "Log Files");  // as the program makes it
        const Json result =
            ParseJson(exportProbe.Run("access " + ShellQuoted(source.string()) + " " +
                                      ShellQuoted(out.Path().string()) + " " + kind));
        const fs::path output = result["path"].text;
        EXPECT_EQ(output.parent_path(), out.Path() / "Kelvora Tablewright");
        EXPECT_EQ(output.extension(), "." + kind);
        const std::vector<std::string> outputTables = OracleTables(output);
        const std::vector<ProbeTable> scannedOutput = probe.Tables(output);
        const std::map<ColumnKey, std::string> words[2] = {TypeWords(probe, source),
                                                           TypeWords(probe, output)};
        const std::map<ColumnKey, std::string> sizes[2] = {SchemaTextSizes(source),
                                                           SchemaTextSizes(output)};
        for (const ProbeTable& table : ComparableTables(probe, source)) {
            SCOPED_TRACE(table.name);
            const bool made = std::find(outputTables.begin(), outputTables.end(), table.name) !=
                              outputTables.end();
            EXPECT_TRUE(made) << "every table is made, without the columns no decoder reads";
            if (!made) continue;
            CheckAccessSchema(table, words, sizes, scannedOutput);
            CheckAccessTable(probe, source, fixture, output, table, result["tables"]);
        }
        // One error-log line for each column left out, naming table, column and type code.
        std::vector<std::string> leftOut;
        for (const ProbeTable& table : probe.Tables(source)) {
            if (table.name.starts_with("ASys")) continue;
            for (const ProbeColumn& column : table.columns) {
                if (HasDecoder(column.type)) continue;
                char code[16];
                std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(column.type));
                leftOut.push_back("Column [" + column.name + "] of table [" + table.name +
                                  "] left out: no decoder for its type code " + code);
            }
        }
        EXPECT_EQ(LeftOutColumnLines(exportProbe.Home()), leftOut);
    }
}

// No fixture has a first long-integer column with NULLs, so one is written with our own engine:
// such a column that is no auto-number keeps its NULLs through the Access export, and a real
// auto-number column stays a counter with the numbers it had.
TEST(ExportFixtures, LongColumnsKeepTheirNullsAndCountersTheirNumbers) {
    const test_bytes::ScratchDir dir;
    const fs::path source = dir.Path() / "agents.mdb";
    {
        tw::dao::Database db;
        db.Create(source.string());
        db.Execute("CREATE TABLE [Agents] ([CD_AGENTE] LONG, [Name] TEXT(55), [Seq] COUNTER)");
        tw::dao::Recordset rs(&db);
        rs.Open(tw::dao::kDefaultRecordsetType, "select * from [Agents] where 1=-1");
        const char* agents[] = {"4812", nullptr, "4813", nullptr};
        for (int i = 0; i < 4; ++i) {
            rs.AddNew();
            if (agents[i] != nullptr) rs.SetFieldValue("CD_AGENTE", agents[i]);
            rs.SetFieldValue("Name", "agent " + std::to_string(i));
            rs.Update();
        }
        rs.Close();
    }
    const std::string theirs = RunTool("mdb-export " + ShellQuoted(source.string()) + " Agents");
    ASSERT_NE(theirs.find("\n,\"agent 1\",2"), std::string::npos) << theirs;

    const Probe probe;
    const Json result = ParseJson(probe.Run("access " + ShellQuoted(source.string()) + " " +
                                            ShellQuoted(dir.Path().string()) + " mdb"));
    const fs::path output = result["path"].text;
    EXPECT_EQ(RunTool("mdb-export " + ShellQuoted(output.string()) + " Agents"), theirs);
    const std::map<ColumnKey, std::string> words = TypeWords(probe, output);
    EXPECT_EQ(words.at({"Agents", "CD_AGENTE"}), "LONG");
    EXPECT_EQ(words.at({"Agents", "Seq"}), "COUNTER");
    EXPECT_EQ(SchemaTextSizes(output).at({"Agents", "Name"}), "Text (55)");
}

}  // namespace
