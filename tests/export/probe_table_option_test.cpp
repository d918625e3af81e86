// The headless driver's --table option: only the named tables are exported, each once, whatever
// the order they are named in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "export/probe_test_support.h"

namespace fs = std::filesystem;

namespace {

using ProbeTableOptionTest = test_export::ProbeTest;

// Runs the driver on the Jet 3 sample with three --table options. The last names no table, so the
// checks below show it is neither exported nor reported as failed.
TEST_F(ProbeTableOptionTest, CsvExportsOnlyTheNamedTables) {
    const std::string file = std::string(TABLEWRIGHT_FIXTURES) + "/jet3/nwind.mdb";
    const fs::path out = m_dir / "out";
    const oracle::Json outcome = oracle::JsonReader(Probe({"csv", file, out.string(), "--table",
                                                           "Umsätze", "--table", "Order Details",
                                                           "--table", "No Such Table"}))
                                     .ReadDocument();
    EXPECT_TRUE(outcome["failed"].members.empty());
    // Table names are the keys of the report's "tables" object. They are sorted before comparing,
    // so the test does not depend on member order.
    std::vector<std::string> listed;
    for (const oracle::Json::Member& member : outcome["tables"].members)
        listed.push_back(member.key);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Order Details", "Umsätze"}));

    std::vector<std::string> written;
    // directory_iterator gives no fixed order, hence the sort. The folder must hold exactly the
    // two CSV files.
    for (const auto& entry : fs::directory_iterator(out / "Tables"))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Order Details.csv", "Umsätze.csv"}));
}

}  // namespace
