// User tables named like the program's own ("ASys…", "Recovered Table…"), written by our engine
// with their catalog rows: each is found under its name, goes into both exports, and the Access
// export is recovered again with all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "export/probe_test_support.h"

namespace fs = std::filesystem;

namespace {

using UserTableNamesTest = test_export::ProbeTest;

// Kept in sorted order because every check compares it with a sorted list; "Recovered Table
// 0001-0099" sorts before "Recovered Tablets" because a space comes before 't'.
const std::vector<std::string> kNames = {"ASysLog", "Plain", "Recovered Table 0001-0099",
                                         "Recovered Tablets"};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Returns an object's member keys sorted, so the order the probe wrote them in does not matter.
std::vector<std::string> Keys(const oracle::Json& object) {
    std::vector<std::string> keys;
    for (const oracle::Json::Member& member : object.members) keys.push_back(member.key);
    return Sorted(keys);
}

TEST_F(UserTableNamesTest, NamesLikeTheProgramsOwnAreKept) {
    const std::string file = (m_dir / "names.mdb").string();
    {
        using namespace tw::dao;
        // The Database lives in this block so it is closed before the probes read the file.
        Database db;
        db.Create(file);
        for (const std::string& name : kNames) {
            db.Execute("CREATE TABLE [" + name + "] ([N] LONG, [T] TEXT(40))");
            Recordset rs(&db);
            // The always-false condition opens an empty recordset used only to append rows; each
            // table gets two rows, with N set to 0 and 1 and T set to the table's own name.
            rs.Open(kDefaultRecordsetType, "select * from [" + name + "] where 1=-1");
            for (int r = 0; r < 2; ++r) {
                rs.AddNew();
                rs.SetFieldValue("N", std::to_string(r));
                rs.SetFieldValue("T", name);
                rs.Update();
            }
            rs.Close();
        }
    }

    // The names the scan finds, the catalog's own two set aside by what they are.
    const auto userTablesOf = [&](const std::string& path) {
        const oracle::Json scan = oracle::JsonReader(Probe({"scan", path})).ReadDocument();
        std::vector<std::string> names;
        for (const oracle::Json& table : scan["tables"].items)
            if (table["name"].text != "ASysObjects" && table["name"].text != "ASysQueries")
                names.push_back(table["name"].text);
        return Sorted(names);
    };
    EXPECT_EQ(userTablesOf(file), kNames);

    const oracle::Json csv =
        oracle::JsonReader(Probe({"csv", file, (m_dir / "csv").string()})).ReadDocument();
    EXPECT_EQ(Keys(csv["tables"]), kNames);
    for (const oracle::Json::Member& member : csv["tables"].members) {
        // Each table reports two exported rows, and its CSV file sits under Tables with its name
        // unchanged.
        EXPECT_EQ(member.value.number, 2) << member.key;
        EXPECT_TRUE(fs::is_regular_file(m_dir / "csv" / "Tables" / (member.key + ".csv")))
            << member.key;
    }

    // The Access destination folder must exist first; the probe reports the written file under
    // "path", and that file is scanned again.
    fs::create_directories(m_dir / "access");
    const oracle::Json access =
        oracle::JsonReader(Probe({"access", file, (m_dir / "access").string(), "mdb"}))
            .ReadDocument();
    EXPECT_EQ(Keys(access["tables"]), kNames);
    for (const oracle::Json::Member& member : access["tables"].members)
        EXPECT_EQ(member.value.number, 2) << member.key;
    EXPECT_EQ(userTablesOf(access["path"].text), kNames) << "the export is recovered again whole";
}

}  // namespace
