// Every test database made by Access: recognised with its real format, every page listed, and the
// kept tables with their columns equal to what mdbtools (an independent reader) reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundations/executionlog.h"
#include "reader/mdbrecovery.h"
#include "reader/oracle_support.h"
#include "reader/progress_window_stub.h"
#include "support/page_builder.h"

namespace fs = std::filesystem;

namespace {

std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

struct OracleColumn {
    std::string name;
    int type = -1;
    int size = -1;       // text columns
    int precision = -1;  // numeric columns
    int scale = -1;
};

// How mdb-schema's type texts map to the column type codes; "Unknown_00XX" carries the code.
int TypeCodeOf(const std::string& word) {
    static const std::map<std::string, int> kTypes = {
        {"Boolean", 1},         {"Byte", 2},     {"Integer", 3}, {"Long Integer", 4},
        {"Currency", 5},        {"Single", 6},   {"Double", 7},  {"DateTime", 8},
        {"Binary", 9},          {"Text", 10},    {"OLE", 11},    {"Memo/Hyperlink", 12},
        {"Replication ID", 15}, {"Numeric", 16},
    };
    if (word.rfind("Unknown_", 0) == 0) return std::stoi(word.substr(8), nullptr, 16);
    const auto it = kTypes.find(word);
    return it == kTypes.end() ? -1000 : it->second;
}

// One column line of mdb-schema: a tab, the bracketed name, tabs, the type text with its size or
// precision and scale in parentheses, perhaps NOT NULL, perhaps a comma.
bool ParseColumnLine(std::string line, OracleColumn& c) {
    if (line.rfind("\t[", 0) != 0) return false;
    const std::size_t close = line.find("]\t");
    if (close == std::string::npos) return false;
    c.name = oracle::CleanedName(line.substr(2, close - 2));
    std::string rest = line.substr(line.find_first_not_of('\t', close + 1));
    while (!rest.empty() && (rest.back() == ',' || rest.back() == ' ' || rest.back() == '\r'))
        rest.pop_back();
    if (rest.ends_with(" NOT NULL")) rest.resize(rest.size() - 9);
    std::vector<int> args;
    if (rest.ends_with(")")) {
        const std::size_t open = rest.rfind(" (");
        std::string inside = rest.substr(open + 2, rest.size() - open - 3);
        rest.resize(open);
        for (std::size_t from = 0; from < inside.size();) {
            std::size_t comma = inside.find(',', from);
            if (comma == std::string::npos) comma = inside.size();
            args.push_back(std::stoi(inside.substr(from, comma - from)));
            from = comma + 1;
        }
    }
    c.type = TypeCodeOf(rest);
    if (c.type == 10 && args.size() == 1) c.size = args[0];
    if (c.type == 16 && args.size() == 2) {
        c.precision = args[0];
        c.scale = args[1];
    }
    return true;
}

// The schema of every user table, or of the one table named (mdb-schema leaves out hidden tables
// unless asked for them by name).
std::map<std::string, std::vector<OracleColumn>> OracleSchema(const std::string& path,
                                                              const std::string& table = {}) {
    std::map<std::string, std::vector<OracleColumn>> tables;
    std::vector<OracleColumn>* current = nullptr;
    const std::string only = table.empty() ? "" : " -T " + Quoted(table);
    const std::string schema = RunTool("mdb-schema" + only + " " + Quoted(path) + " 2>/dev/null");
    std::size_t from = 0;
    while (from < schema.size()) {
        std::size_t to = schema.find('\n', from);
        if (to == std::string::npos) to = schema.size();
        const std::string line = schema.substr(from, to - from);
        from = to + 1;
        OracleColumn c;
        if (line.rfind("CREATE TABLE [", 0) == 0 && line.ends_with("]"))
            current = &tables[line.substr(14, line.size() - 15)];
        else if (current && ParseColumnLine(line, c))
            current->push_back(c);
    }
    return tables;
}

// Every table of the catalog except those whose name begins with "MSys". mdbtools also hides the
// tables that Access keeps for multi-value and attachment columns ("f_<guid>_Data"): they are
// tables (type 1) with a name of their own, and the reader keeps them.
std::set<std::string> OracleKeptTables(const std::string& path) {
    std::set<std::string> names;
    const std::string out = RunTool("mdb-tables -1 -S " + Quoted(path) + " 2>/dev/null");
    std::size_t from = 0;
    while (from < out.size()) {
        std::size_t to = out.find('\n', from);
        if (to == std::string::npos) to = out.size();
        if (to > from && out.compare(from, 4, "MSys") != 0)
            names.insert(out.substr(from, to - from));
        from = to + 1;
    }
    return names;
}

struct FixtureFile {
    std::string path;
    int version;
    int pageSize;
};

std::vector<FixtureFile> AllFixtures() {
    std::vector<FixtureFile> files;
    const std::pair<const char*, int> folders[] = {{"jet3", 3}, {"jet4", 4}, {"accdb", 4}};
    for (const auto& [folder, version] : folders)
        for (const auto& entry : fs::directory_iterator(fs::path(TABLEWRIGHT_FIXTURES) / folder))
            files.push_back({entry.path().string(), version, version == 3 ? 2048 : 4096});
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
    return files;
}

class ScanFixtures : public ::testing::Test {
protected:
    void SetUp() override { ExecutionLog::SetAppPathForTesting(m_logs.Path().string()); }
    test_bytes::ScratchDir m_logs;
};

TEST_F(ScanFixtures, EveryFixtureRecognisedAndListed) {
    const auto files = AllFixtures();
    ASSERT_GE(files.size(), 27u);
    for (const FixtureFile& file : files) {
        SCOPED_TRACE(file.path);
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB(file.path));
        EXPECT_EQ(engine.m_nVersion, file.version);
        EXPECT_EQ(g_nJetVersion, file.version);
        EXPECT_EQ(engine.m_nPageSize, file.pageSize);
        const auto size = static_cast<std::int64_t>(fs::file_size(file.path));
        EXPECT_EQ(static_cast<std::int64_t>(g_vPageMetaData.size()), size / file.pageSize);
        EXPECT_EQ(g_objProgressInfo.m_nTotalPages.load(), size / file.pageSize);
        EXPECT_EQ(g_objProgressInfo.m_nPagesRead.load(), size / file.pageSize);
        EXPECT_EQ(g_objProgressInfo.m_strStatus.load(), "Initializing Tables.....");
        EXPECT_EQ(engine.m_nCodePage, 1252);
        for (std::size_t n = 0; n < g_vPageMetaData.size(); ++n) {
            EXPECT_EQ(g_vPageMetaData[n].m_nPageNo, static_cast<int>(n));
            EXPECT_EQ(g_vPageMetaData[n].m_nFileOffset,
                      static_cast<std::int64_t>(n) * file.pageSize);
        }
        // The catalog's own definition page and the header page.
        ASSERT_GT(g_vPageMetaData.size(), 2u);
        EXPECT_EQ(g_vPageMetaData[0].m_siPageType, 0);
        EXPECT_EQ(g_vPageMetaData[0].m_nNxtPg_OR_TDEFptr, -1);
        EXPECT_EQ(g_vPageMetaData[2].m_siPageType, 2);
    }
}

TEST_F(ScanFixtures, PagesAgreeWithAHandScan) {
    struct Expect {
        const char* file;
        int page;
        int type;
        std::int32_t owner;
        int rows;
    };
    // Read off the files with a hex viewer: catalog data pages (owner 2), long-value pages
    // ("LVAL"), a continued definition page, index pages (types 3 and 4).
    const Expect expected[] = {
        {"jet3/nwind.mdb", 18, 1, 2, 32},
        {"jet3/nwind.mdb", 22, 1, 2, 31},
        {"jet3/nwind.mdb", 21, 1, 0x4C41564C, 35},
        {"jet3/nwind.mdb", 9, 3, -1, 0},
        {"jet3/nwind.mdb", 11, 4, -1, 0},
        {"jet4/testV2000.mdb", 14, 1, 2, 22},
        {"jet4/testV2000.mdb", 29, 1, 0x4C41564C, 24},
        {"jet4/testV2000.mdb", 30, 2, 708, 0},
        {"jet4/testV2000.mdb", 7, 4, -1, 0},
    };
    std::string scanned;
    for (const Expect& e : expected) {
        SCOPED_TRACE(std::string(e.file) + " page " + std::to_string(e.page));
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        const std::string path = std::string(TABLEWRIGHT_FIXTURES) + "/" + e.file;
        if (path != scanned) {
            ASSERT_TRUE(engine.ScanMDB(path));
        }
        scanned = path;
        const PageMetaData& m = g_vPageMetaData.at(static_cast<std::size_t>(e.page));
        EXPECT_EQ(m.m_siPageType, e.type);
        EXPECT_EQ(m.m_nNxtPg_OR_TDEFptr, e.owner);
        EXPECT_EQ(m.m_siRows, e.rows);
    }
}

// The calculated columns of calcFieldTestV2010.accdb's Table1 and the result type that the
// table's properties (its "ResultType" property) give each, read off the file by hand.
const std::map<std::string, int> kCalculatedResultTypes = {
    {"LastFirst", 10},    {"LastFirstLen", 4}, {"MonthlySalary", 5}, {"IsRich", 1},
    {"AllNames", 12},     {"WeeklySalary", 16}, {"SalaryTest", 5},  {"BoolTest", 1},
    {"DecimalTest", 16},  {"FloatTest", 6},    {"BigNumTest", 16},
};

TEST_F(ScanFixtures, TablesAndColumnsEqualTheIndependentReader) {
    int continued = 0;
    for (const FixtureFile& file : AllFixtures()) {
        SCOPED_TRACE(file.path);
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB(file.path));

        std::set<std::string> ours;
        int systemTables = 0;
        for (const Table& t : g_vTables) {
            if (t.m_strName == "ASysObjects" || t.m_strName == "ASysQueries")
                ++systemTables;
            else
                ours.insert(t.m_strName);
        }
        EXPECT_EQ(systemTables, 2) << "ASysObjects and ASysQueries kept";
        EXPECT_EQ(ours, OracleKeptTables(file.path));

        auto oracle = OracleSchema(file.path);
        for (const Table& t : g_vTables) {
            if (!oracle.count(t.m_strName) && t.m_strName.rfind("ASys", 0) != 0)
                oracle.merge(OracleSchema(file.path, t.m_strName));
            const auto it = oracle.find(t.m_strName);
            if (it == oracle.end()) {
                EXPECT_EQ(t.m_strName.rfind("ASys", 0), 0u)
                    << t.m_strName << " unknown to mdb-schema";
                continue;
            }
            SCOPED_TRACE(t.m_strName);
            const auto& expected = it->second;
            ASSERT_EQ(t.m_vColumns.size(), expected.size());
            EXPECT_EQ(t.m_nNumCols, static_cast<int>(expected.size()));
            if (g_vPageMetaData[static_cast<std::size_t>(t.m_nTDEFPage)].m_nNxtPg_OR_TDEFptr != 0)
                ++continued;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const Column& c = t.m_vColumns[i];
                EXPECT_EQ(c.m_szName, expected[i].name) << "column " << i;
                // mdb-schema gives a calculated column the type of its descriptor; its result
                // type, which we read, is the table's property.
                const auto result = kCalculatedResultTypes.find(c.m_szName);
                const bool calculated = file.path.ends_with("calcFieldTestV2010.accdb") &&
                                        t.m_strName == "Table1" &&
                                        result != kCalculatedResultTypes.end();
                EXPECT_EQ(c.m_bCalculated, calculated) << c.m_szName;
                EXPECT_EQ(c.m_nType, calculated ? result->second : expected[i].type) << c.m_szName;
                if (i > 0) {
                    EXPECT_LT(t.m_vColumns[i - 1].m_nColNum, c.m_nColNum) << "column-number order";
                }
                // A calculated column's length is not the size of its result.
                if (expected[i].size >= 0 && !calculated) {
                    // Jet 4 stores a text length in bytes, two per character.
                    EXPECT_EQ(TextLengthInChars(c), expected[i].size) << c.m_szName;
                }
                if (expected[i].precision >= 0) {
                    EXPECT_EQ(c.m_nPrecision, expected[i].precision) << c.m_szName;
                    EXPECT_EQ(c.m_nScale, expected[i].scale) << c.m_szName;
                }
            }
        }
        const auto taken = window.TakenTables();
        std::multiset<const Table*> posted;
        for (const auto& tk : taken) posted.insert(tk.table);
        EXPECT_EQ(taken.size(), g_vTables.size()) << "each kept table handed over once";
        for (const Table& t : g_vTables) EXPECT_EQ(posted.count(&t), 1u) << t.m_strName;
    }
    // The wide tables whose definitions go on over further pages are among those compared.
    EXPECT_GT(continued, 0);
}

}  // namespace
