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
#include "export/synthetic_queries.h"
#include "reader/oracle_support.h"

namespace fs = std::filesystem;

namespace {

using ProbeQueriesTest = test_export::ProbeTest;

// Collecting name to SQL in a map; equal sizes show that every listed name is distinct and none is
// missing.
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
    // Scanning must leave no TempDb.mdb behind in the test folder.
    EXPECT_FALSE(fs::exists(m_dir / "TempDb.mdb"));
}

TEST_F(ProbeQueriesTest, CsvWritesEachQueryFile) {
    const std::string file = std::string(TABLEWRIGHT_FIXTURES) + "/jet3/nwind.mdb";
    const fs::path out = m_dir / "out";
    Probe({"csv", file, out.string()});
    ASSERT_TRUE(fs::is_directory(out / "Queries"));
    std::size_t files = 0;
    // Every entry is counted, so any stray file in Queries fails the count below.
    for (const auto& entry : fs::directory_iterator(out / "Queries")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, NorthwindQueries().size());
    for (const ExpectedQuery& query : NorthwindQueries()) {
        // Each file is two line breaks followed by the SQL, written with CR LF line ends.
        EXPECT_EQ(test_export::ReadWholeFile(out / "Queries" / (query.name + ".sql")),
                  test_export::WithCrLf("\n\n" + query.sql))
            << query.name;
    }
}

// Queries without a catalog name are listed and written under their provisional names, beside
// those whose catalog rows carry no LvExtra.
TEST_F(ProbeQueriesTest, QueriesWithoutCatalogNamesAreListedAndWritten) {
    const std::vector<synthetic_queries::SyntheticQuery> queries =
        synthetic_queries::SyntheticQueries();
    const std::string file = (m_dir / "queries.mdb").string();
    synthetic_queries::WriteSyntheticQueryDatabase(file, queries);
    // A query is expected under its catalog name when that name is present and non-empty,
    // otherwise under the provisional name for its id.
    const std::map<std::string, std::string> expected = [&queries] {
        const auto provisional = synthetic_queries::ProvisionalQueryNames(queries);
        std::map<std::string, std::string> byName;
        for (std::size_t i = 0; i < queries.size(); ++i) {
            const auto& name = queries[i].catalogName;
            byName[name && !name->empty()
                       ? *name
                       : provisional.at(synthetic_queries::SyntheticQueryId(i))] = queries[i].sql;
        }
        return byName;
    }();
    // A smaller map would mean two queries share a name, which would hide one of them.
    ASSERT_EQ(expected.size(), queries.size());

    const oracle::Json scan = oracle::JsonReader(Probe({"scan", file})).ReadDocument();
    std::map<std::string, std::string> listed;
    for (const oracle::Json& query : scan["queries"].items) {
        listed[query["name"].text] = query["sql"].text;
    }
    // The item count is checked separately, because duplicate names would collapse in the listed
    // map.
    EXPECT_EQ(scan["queries"].items.size(), queries.size());
    EXPECT_EQ(listed, expected);

    const fs::path out = m_dir / "out";
    Probe({"csv", file, out.string()});
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(out / "Queries")) {
        (void)entry;
        ++files;
    }
    // One file per expected name, and no extras.
    EXPECT_EQ(files, expected.size());
    for (const auto& [name, sql] : expected) {
        EXPECT_EQ(test_export::ReadWholeFile(out / "Queries" / (name + ".sql")),
                  test_export::WithCrLf("\n\n" + sql))
            << name;
    }
}

}  // namespace
