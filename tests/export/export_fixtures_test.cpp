// End-to-end checks of both export forms on every fixture, through the headless driver, against
// the independent reader (mdbtools) and our own scan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "export/csv_read_back.h"
#include "export/probe_support.h"
#include "export/safe_file_name.h"

#ifdef TABLEWRIGHT_PROBE

namespace {

namespace fs = std::filesystem;
using test_csv::Record;
using test_probe::Json;
using test_probe::Run;

std::string Fixture(const std::string& relative) {
    return (fs::path(TABLEWRIGHT_FIXTURES) / relative).string();
}

class ExportFixturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("tw_export_fixtures_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

// Numbers as both readers print them, without leading zeros or zeros after the last decimal.
std::string CanonicalNumber(const std::string& value) {
    std::size_t i = 0;
    std::string sign;
    if (i < value.size() && value[i] == '-') {
        sign = "-";
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
    std::string whole = value.substr(digitsStart, i - digitsStart);
    std::string fraction;
    if (i < value.size() && value[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
        fraction = value.substr(fracStart, i - fracStart);
    }
    if (i != value.size() || (whole.empty() && fraction.empty())) return value;  // not a number
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out = whole + (fraction.empty() ? "" : "." + fraction);
    if (out == "0") return out;
    return sign + out;
}

// Type words of each column of each table, from the schema form of our own CSV export.
std::map<std::string, std::vector<std::string>> SchemaTypes(const fs::path& schemaRoot,
                                                            const std::vector<std::string>& tables) {
    std::map<std::string, std::vector<std::string>> types;
    for (const std::string& table : tables) {
        for (const Record& line :
             test_csv::ParseFileWithStandardReader((schemaRoot / "Tables" / tw::SafeFileName(table, "csv")).string()))
            types[table].push_back(line.size() > 1 ? line[1] : "");
    }
    return types;
}

// One row in a form both readers agree on; binary and OLE values are left out, since the CSV
// form writes a blank for binary and the path of the extracted object for OLE.
std::string CanonicalRow(const Record& row, const std::vector<std::string>& types, bool ours) {
    std::string out;
    for (std::size_t c = 0; c < row.size(); ++c) {
        const std::string type = c < types.size() ? types[c] : "";
        std::string value = row[c];
        if (type == "BINARY" || type == "OLEOBJECT") value = "<bytes>";
        else if (type == "BIT" && ours) value = value == "Yes" ? "1" : value == "No" ? "0" : value;
        else value = CanonicalNumber(value);
        out += value;
        out += '\x1f';
    }
    return out;
}

std::vector<std::string> CanonicalRows(const std::vector<Record>& records,
                                       const std::vector<std::string>& types, bool ours) {
    std::vector<std::string> rows;
    for (std::size_t r = 1; r < records.size(); ++r) rows.push_back(CanonicalRow(records[r], types, ours));
    std::sort(rows.begin(), rows.end());
    return rows;
}

Json Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TABLEWRIGHT_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = test_probe::Run(argv);
    EXPECT_EQ(result.exitCode, 0) << args[0] << " " << args[1];
    return test_probe::ParseJson(result.out);
}

TEST_F(ExportFixturesTest, CsvHoldsTheIndependentReadersValues) {
    int file = 0;
    for (const std::string& relative : test_probe::FixtureFiles()) {
        SCOPED_TRACE(relative);
        const std::string source = Fixture(relative);
        const fs::path live = m_dir / ("live" + std::to_string(file));
        const fs::path withDeleted = m_dir / ("all" + std::to_string(file));
        const fs::path schema = m_dir / ("schema" + std::to_string(file));
        ++file;
        const Json liveCounts = Probe({"csv", source, live.string()});
        const Json allCounts = Probe({"csv", source, withDeleted.string(), "--deleted"});
        Probe({"csv", source, schema.string(), "--schema"});
        const std::vector<std::string> tables = test_probe::MdbUserTables(source);
        const auto types = SchemaTypes(schema, tables);

        for (const std::string& table : tables) {
            SCOPED_TRACE(table);
            const std::string fileName = tw::SafeFileName(table, "csv");
            ASSERT_TRUE(liveCounts.object().count(table)) << "table not exported";
            const auto ours = test_csv::ParseFileWithStandardReader((live / "Tables" / fileName).string());
            const auto theirs = test_probe::MdbExport(source, table);
            ASSERT_FALSE(ours.empty());
            ASSERT_FALSE(theirs.empty());
            EXPECT_EQ(ours[0].size(), theirs[0].size()) << "header";
            const auto& columnTypes = types.at(table);
            EXPECT_EQ(CanonicalRows(ours, columnTypes, true), CanonicalRows(theirs, columnTypes, false));
            EXPECT_EQ(liveCounts.object().at(table).number(), static_cast<double>(ours.size() - 1));

            // With deleted rows: the live rows and then some, each counted.
            const auto all = test_csv::ParseFileWithStandardReader((withDeleted / "Tables" / fileName).string());
            EXPECT_EQ(allCounts.object().at(table).number(), static_cast<double>(all.size() - 1));
            const auto liveRows = CanonicalRows(ours, columnTypes, true);
            const auto allRows = CanonicalRows(all, columnTypes, true);
            EXPECT_TRUE(std::includes(allRows.begin(), allRows.end(), liveRows.begin(), liveRows.end()));
            const auto rowsPrinted = test_probe::Run({TABLEWRIGHT_PROBE, "rows", source, table});
            EXPECT_EQ(allCounts.object().at(table).number(),
                      static_cast<double>(std::count(rowsPrinted.out.begin(), rowsPrinted.out.end(), '\n')))
                << "every row the reader shows, deleted ones too";
        }
    }
}


// Rows of a table as the driver's rows command prints them: live rows only, OLE values (paths of
// extracted files, which differ from run to run) left out.
std::vector<std::string> OurLiveRows(const std::string& file, const std::string& table,
                                     const std::vector<std::string>& types) {
    const auto result = test_probe::Run({TABLEWRIGHT_PROBE, "rows", file, table});
    EXPECT_EQ(result.exitCode, 0) << file << " " << table;
    std::vector<std::string> rows;
    std::size_t pos = 0;
    while (pos < result.out.size()) {
        std::size_t end = result.out.find('\n', pos);
        if (end == std::string::npos) end = result.out.size();
        const Json row = test_probe::ParseJson(result.out.substr(pos, end - pos));
        pos = end + 1;
        if (row.array().at(0).text() != "live") continue;
        std::string canonical;
        for (std::size_t c = 1; c < row.array().size(); ++c) {
            const bool ole = c - 1 < types.size() && types[c - 1] == "OLEOBJECT";
            canonical += ole ? "<object>" : row.array()[c].text();
            canonical += '\x1f';
        }
        rows.push_back(canonical);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(ExportFixturesTest, AccessExportHoldsTheSourceTables) {
    int file = 0;
    for (const std::string& relative : test_probe::FixtureFiles()) {
        SCOPED_TRACE(relative);
        const std::string source = Fixture(relative);
        const fs::path destination = m_dir / ("access" + std::to_string(file));
        const fs::path schema = m_dir / ("schema" + std::to_string(file));
        fs::create_directories(destination);
        const char* kind = file % 2 == 0 ? "mdb" : "accdb";
        ++file;
        const Json result = Probe({"access", source, destination.string(), kind});
        Probe({"csv", source, schema.string(), "--schema"});
        const std::string output = result.object().at("path").text();
        EXPECT_EQ(fs::path(output).parent_path(), destination / "Kelvora Tablewright");
        EXPECT_EQ(fs::path(output).extension(), std::string(".") + kind);
        const auto& counts = result.object().at("tables").object();
        const std::vector<std::string> tables = test_probe::MdbUserTables(source);
        const auto types = SchemaTypes(schema, tables);
        EXPECT_EQ(test_probe::MdbUserTables(output), tables);

        for (const std::string& table : tables) {
            SCOPED_TRACE(table);
            const auto theirs = test_probe::MdbExport(source, table);
            const auto copied = test_probe::MdbExport(output, table);
            ASSERT_FALSE(copied.empty());
            EXPECT_EQ(copied[0], theirs[0]) << "columns";
            const auto& columnTypes = types.at(table);
            EXPECT_EQ(CanonicalRows(copied, columnTypes, false), CanonicalRows(theirs, columnTypes, false));
            EXPECT_EQ(counts.at(table).number(), static_cast<double>(theirs.size() - 1));
            EXPECT_EQ(OurLiveRows(output, table, columnTypes), OurLiveRows(source, table, columnTypes));
        }
    }
}

}  // namespace

#endif  // TABLEWRIGHT_PROBE
