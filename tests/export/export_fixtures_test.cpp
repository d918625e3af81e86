// Both export forms on every test database, through the headless driver: the CSV files read
// back by a standard CSV reader, and the output database read back by mdb-export and by our own
// scan, against the source as mdb-export and our own rows show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "export/csv_read_back.h"
#include "export/safe_file_name.h"
#include "reader/oracle_rows.h"

#ifdef TABLEWRIGHT_PROBE

namespace {

using namespace oracle;

constexpr int kTypeYesNo = 1;
constexpr int kTypeBinary = 9;
constexpr int kTypeOle = 11;
constexpr int kTypeNumeric = 16;

// Where our export differs from the source for a reason of the source's own.
struct ExportException {
    const char* fixture;
    const char* table;
    const char* reason;
};
const ExportException kNotInOutputDatabase[] = {
    {"accdb/complexDataTestV2007.accdb", "Table1",
     "its attachment and multi-value columns have type codes that no decoder knows; they are "
     "written UNKNOWN-DATATYPE in CREATE TABLE, which our database engine refuses"},
};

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

bool NotInOutputDatabase(const std::string& fixture, const std::string& table) {
    return std::any_of(
        std::begin(kNotInOutputDatabase), std::end(kNotInOutputDatabase),
        [&](const ExportException& e) { return fixture == e.fixture && table == e.table; });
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
    return value == "NULL" ? value : HexOfFile(value);
}

// A value of the row text as the CSV data file writes it.
std::string CsvWrittenForm(int type, const std::string& value) {
    if (value == "NULL") return "";
    if (type == kTypeYesNo) return value == "1" ? "Yes" : "No";
    if (type == kTypeBinary) return " ";
    if (type == kTypeOle) return "?{file '" + value + "'}";
    return value;
}

// A field of our CSV file back in the row text's form; a binary value, which the file holds
// as a blank, stays a blank.
std::string RowTextForm(int type, const std::string& field) {
    if (field.empty()) return "NULL";
    if (type == kTypeYesNo) return field == "Yes" ? "1" : field == "No" ? "0" : field;
    if (type == kTypeOle && field.starts_with("?{file '") && field.ends_with("'}"))
        return field.substr(8, field.size() - 10);
    return field;
}

// Rows of our CSV file in the row text's form, OLE values as their objects' bytes.
std::vector<Row> CsvRows(const std::vector<test_csv::Record>& records, const ProbeTable& table) {
    std::vector<Row> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        Row row;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const int type = table.columns[c].type;
            std::string value = RowTextForm(type, c < records[r].size() ? records[r][c] : "");
            row.push_back(type == kTypeOle ? ObjectContent(value) : value);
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

double ExportedRows(const Json& counts, const std::string& table) {
    for (const auto& [name, value] : counts.members)
        if (name == table) return value.number;
    ADD_FAILURE() << "no exported-row count for " << table;
    return -1;
}

// The CSV files of one table: `records[0]` with live rows only, `records[1]` with the deleted
// ones too.
void CheckCsvTable(const fs::path& source, const std::string& fixture, const ProbeTable& table,
                   const std::vector<test_csv::Record> records[2], const Json counts[2]) {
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
        const std::vector<Row> ours = CsvRows(file, table);
        EXPECT_EQ(ExportedRows(counts[withDeleted ? 1 : 0], table.name),
                  static_cast<double>(ours.size()));
        EXPECT_EQ(ours, RowsOf(shown, withDeleted));
    }

    // The same values as mdb-export; binary values are written as a blank and OLE objects as
    // their files, which the rows above compare, so those two are left out here.
    OracleRows oracleRows;
    ReadOracleRows(source, table, CorrectionFor(fixture, table.name), oracleRows);
    if (::testing::Test::HasFatalFailure()) return;
    DropColumns(oracleRows, [](const ProbeColumn& c) { return c.type == kTypeBinary || c.type == kTypeOle; });
    EXPECT_EQ(DifferencesFromOracle(oracleRows, CsvRows(records[0], table)), "");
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
        for (std::size_t t = 0; t < tables.size(); ++t) {
            SCOPED_TRACE(tables[t].name);
            const std::vector<test_csv::Record> records[2] = {parsed[t], parsed[tables.size() + t]};
            CheckCsvTable(source, fixture, tables[t], records, counts);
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

    // Our own scan of the output shows the live rows of the source. A decimal keeps its value,
    // not its padding: a calculated one gets a precision and scale of the output's choosing.
    const Probe outputProbe;
    const auto comparable = [&](std::vector<Row> rows) {
        for (Row& row : rows)
            for (std::size_t c = table.columns.size(); c-- > 0;) {
                if (c >= row.size()) continue;
                if (lost(table.columns[c]))
                    row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
                else if (table.columns[c].type == kTypeNumeric)
                    row[c] = PlainDecimal(row[c]);
            }
        return rows;
    };
    std::vector<Row> live = comparable(RowsOf(ShownRows(sourceProbe, source, table), false));
    std::vector<Row> again = comparable(RowsOf(ShownRows(outputProbe, output, table), true));
    EXPECT_EQ(ExportedRows(counts, table.name), static_cast<double>(live.size()));
    std::sort(live.begin(), live.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, live);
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
        const Json result =
            ParseJson(exportProbe.Run("access " + ShellQuoted(source.string()) + " " +
                                      ShellQuoted(out.Path().string()) + " " + kind));
        const fs::path output = result["path"].text;
        EXPECT_EQ(output.parent_path(), out.Path() / "Kelvora Tablewright");
        EXPECT_EQ(output.extension(), "." + kind);
        const std::vector<std::string> outputTables = OracleTables(output);
        for (const ProbeTable& table : ComparableTables(probe, source)) {
            SCOPED_TRACE(table.name);
            const bool made = std::find(outputTables.begin(), outputTables.end(), table.name) !=
                              outputTables.end();
            EXPECT_EQ(made, !NotInOutputDatabase(fixture, table.name));
            if (made) CheckAccessTable(probe, source, fixture, output, table, result["tables"]);
        }
    }
}

}  // namespace

#endif  // TABLEWRIGHT_PROBE
