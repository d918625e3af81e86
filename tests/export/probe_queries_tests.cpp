// The headless driver lists the saved queries of a scan and writes their .sql files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "export/probe_test_support.h"
#include "export/saved_query_expectations.h"
#include "reader/oracle_support.h"

namespace fs = std::filesystem;

namespace {

using ProbeQueriesTest = test_export::ProbeTest;

TEST_F(ProbeQueriesTest, ScanListsEveryQueryWithItsSql) {
    const std::string file = std::string(TABLEWRIGHT_FIXTURES) + "/jet4/queryTestV2003.mdb";
    const oracle::Json scan = oracle::JsonReader(Probe({"scan", file})).ReadDocument();
    std::map<std::string, std::string> listed;
    for (const oracle::Json& query : scan["queries"].items) {
        listed[query["name"].text] = query["sql"].text;
    }
    ASSERT_EQ(listed.size(), QueryTestQueries().size());
    for (const ExpectedQuery& query : QueryTestQueries()) {
        EXPECT_EQ(listed[query.name], query.sql) << query.name;
    }
    EXPECT_FALSE(fs::exists(m_dir / "TempDb.mdb"));
}

TEST_F(ProbeQueriesTest, CsvWritesEachQueryFile) {
    const std::string file = std::string(TABLEWRIGHT_FIXTURES) + "/jet3/nwind.mdb";
    const fs::path out = m_dir / "out";
    Probe({"csv", file, out.string()});
    ASSERT_TRUE(fs::is_directory(out / "Queries"));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(out / "Queries")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, NorthwindQueries().size());
    for (const ExpectedQuery& query : NorthwindQueries()) {
        EXPECT_EQ(test_export::ReadWholeFile(out / "Queries" / (query.name + ".sql")),
                  test_export::WithCrLf("\n\n" + query.sql))
            << query.name;
    }
}

}  // namespace
