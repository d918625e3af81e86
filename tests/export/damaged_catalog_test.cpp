// Databases whose catalog has lost its data pages: every user table comes back under its
// provisional name, with the columns and rows of the undamaged file, in the record list, the CSV
// export and the Access export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "export/csv_read_back.h"
#include "export/safe_file_name.h"
#include "reader/oracle_rows.h"

namespace {

using namespace oracle;

// The file with every data page of the catalog (the table defined on page 2) zeroed.
std::vector<std::uint8_t> WithCatalogZeroed(const fs::path& file) {
    const std::vector<char> read = FileBytes(file);
    std::vector<std::uint8_t> bytes(read.begin(), read.end());
    const std::size_t pageSize = IsJet3(read) ? 2048 : 4096;
    int zeroed = 0;
    for (std::size_t at = 0; at + pageSize <= bytes.size(); at += pageSize) {
        const bool catalogData = bytes[at] == 1 && bytes[at + 4] == 2 && bytes[at + 5] == 0 &&
                                 bytes[at + 6] == 0 && bytes[at + 7] == 0;
        if (!catalogData) continue;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), pageSize, 0);
        ++zeroed;
    }
    EXPECT_GT(zeroed, 0) << "no catalog data page in " << file;
    return bytes;
}

// A CSV data file's records, with each OLE object's file reference replaced by its bytes.
std::vector<test_csv::Record> CsvWithObjectBytes(const fs::path& file) {
    std::vector<test_csv::Record> records = test_csv::ParseFileWithStandardReader(file.string());
    for (test_csv::Record& record : records)
        for (std::string& field : record)
            if (field.starts_with("?{file '") && field.ends_with("'}"))
                field = HexOfFile(field.substr(8, field.size() - 10));
    return records;
}

TEST(DamagedCatalog, UserTablesComeBackUnderProvisionalNamesThroughBothExports) {
    for (const char* fixture : {"jet3/nwind.mdb", "jet4/testV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        const fs::path source = fs::path(TABLEWRIGHT_FIXTURES) / fixture;
        const test_bytes::ScratchDir dir;
        const fs::path damaged = dir.Write(source.filename().string(), WithCatalogZeroed(source));

        // Each run in a home of its own: the CSV files name OLE objects extracted there.
        const Probe sourceProbe;
        const Probe damagedProbe;
        std::vector<ProbeTable> userTables = sourceProbe.Tables(source);
        std::erase_if(userTables, [](const ProbeTable& t) { return t.name.starts_with("ASys"); });
        ASSERT_FALSE(userTables.empty());
        const std::vector<ProbeTable> recovered = damagedProbe.Tables(damaged);
        for (const ProbeTable& t : recovered)
            EXPECT_FALSE(t.name.starts_with("ASys")) << "no catalog, so no system table";

        const fs::path csvRoot[2] = {dir.Path() / "csv-source", dir.Path() / "csv-damaged"};
        const Json csvCounts[2] = {
            ParseJson(sourceProbe.Run("csv " + ShellQuoted(source.string()) + " " +
                                      ShellQuoted(csvRoot[0].string()))),
            ParseJson(damagedProbe.Run("csv " + ShellQuoted(damaged.string()) + " " +
                                       ShellQuoted(csvRoot[1].string())))};
        fs::path output[2];
        for (int i = 0; i < 2; ++i) {
            const fs::path into = dir.Path() / ("access-" + std::to_string(i));
            fs::create_directories(into);
            const Probe& probe = i == 0 ? sourceProbe : damagedProbe;
            const fs::path& file = i == 0 ? source : damaged;
            output[i] = ParseJson(probe.Run("access " + ShellQuoted(file.string()) + " " +
                                            ShellQuoted(into.string()) + " mdb"))["path"]
                            .text;
        }

        for (const ProbeTable& table : userTables) {
            SCOPED_TRACE(table.name);
            const auto found =
                std::find_if(recovered.begin(), recovered.end(),
                             [&](const ProbeTable& t) { return t.tdefPage == table.tdefPage; });
            ASSERT_NE(found, recovered.end()) << "the table of page " << table.tdefPage;
            const ProbeTable& back = *found;
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%04d", table.tdefPage);
            EXPECT_TRUE(std::regex_match(
                back.name, std::regex(std::string("Recovered Table \\d{4}") + suffix)))
                << back.name;
            ASSERT_EQ(back.columns.size(), table.columns.size());
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                EXPECT_EQ(back.columns[c].name, table.columns[c].name);
                EXPECT_EQ(back.columns[c].type, table.columns[c].type);
            }

            // The record list: every row, live and deleted, as the undamaged file shows it.
            EXPECT_EQ(RowsWithObjectBytes(damagedProbe, damaged, back.name),
                      RowsWithObjectBytes(sourceProbe, source, table.name));

            // The CSV export: the same header and records, each counted.
            EXPECT_EQ(ExportedRows(csvCounts[1]["tables"], back.name),
                      ExportedRows(csvCounts[0]["tables"], table.name));
            EXPECT_EQ(
                CsvWithObjectBytes(csvRoot[1] / "Tables" / tw::SafeFileName(back.name, "csv")),
                CsvWithObjectBytes(csvRoot[0] / "Tables" / tw::SafeFileName(table.name, "csv")));

            // The Access export, read back by mdb-export: the same rows under the new name.
            const auto exported = [](const fs::path& database, const std::string& name) {
                return RunTool("mdb-export -T '%m/%d/%Y %H:%M:%S' -b hex " +
                               ShellQuoted(database.string()) + " " + ShellQuoted(name));
            };
            const std::string expected = exported(output[0], table.name);
            EXPECT_NE(expected.find('\n'), std::string::npos) << "the source's table exported";
            EXPECT_EQ(exported(output[1], back.name), expected);
        }
    }
}

}  // namespace
