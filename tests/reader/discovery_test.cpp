// Table discovery and catalog mapping on synthetic databases: continuation chains, the catalog's
// row rules, the pruning of the table list, and the hand-over of each kept table.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundations/executionlog.h"
#include "reader/mdbrecovery.h"
#include "reader/progress_window_stub.h"
#include "support/page_builder.h"

namespace fs = std::filesystem;
using test_bytes::CatalogRowSpec;
using test_bytes::ColumnSpec;
using test_bytes::PageBuilder;
using test_bytes::TableDefSpec;

namespace {

constexpr int kSystemTableType = 0x53;  // the definition's type byte; a user table's is 0x4E

// A small database: pages 0 to 5 as the format recognition expects them (2 to 5 are definition
// pages), then whatever pages a case adds. By default page 2 defines MSysObjects, page 3
// MSysQueries (both with the system type byte, as in a real file), pages 4 and 5 the user tables
// T4 and T5, and the catalog page names all four.
struct SyntheticDb {
    // Version 3 gives 2048-byte pages and any other version 4096-byte pages.
    int version = 4;
    // The key is the page of the definition's first page. Continuation pages come from each spec's
    // continuedOn list.
    std::map<int, TableDefSpec> definitions;
    std::vector<std::vector<CatalogRowSpec>> catalogPages;
    // Pages 0 to pageCount - 1 come first. Catalog pages are appended after them, so with the
    // default of 12 the catalog is on page 12.
    int pageCount = 12;
    std::vector<std::uint8_t> headerPage;    // page 0 taken from a real file when not empty
    std::map<int, std::uint8_t> typeByteOf;  // pages whose type byte is changed last

    static TableDefSpec OneColumn(const std::u16string& name16, const std::string& name8,
                                  int type = 4) {
        TableDefSpec spec;
        ColumnSpec c;
        c.type = type;
        c.name16 = name16;
        c.name8 = name8;
        spec.columns = {c};
        return spec;
    }
    // Each byte of the name becomes one UTF-16 unit. Cases that need other text set name16 or
    // name8 themselves.
    CatalogRowSpec Row(std::int32_t id, const std::string& name, int type = 1) const {
        CatalogRowSpec r;
        r.id = id;
        r.type = type;
        r.name8 = name;
        r.name16 = std::u16string(name.begin(), name.end());
        return r;
    }
    SyntheticDb() {
        definitions[2] = OneColumn(u"Id", "Id");
        definitions[2].type = kSystemTableType;
        definitions[3] = OneColumn(u"Attribute", "Attribute");
        definitions[3].type = kSystemTableType;
        definitions[4] = OneColumn(u"A", "A");
        definitions[5] = OneColumn(u"B", "B");
        catalogPages = {{Row(2, "MSysObjects"), Row(3, "MSysQueries"), Row(4, "T4"), Row(5, "T5")}};
    }

    std::vector<std::uint8_t> Bytes() const {
        const int size = version == 3 ? 2048 : 4096;
        std::vector<PageBuilder> pages = test_bytes::SignaturePages(version);
        // Pages not set below stay as empty pages of the version's size.
        pages.resize(static_cast<std::size_t>(pageCount), PageBuilder(size));
        const std::uint16_t jet4Words[] = {0x0BDE, 0x0EA9, 0x0DEB, 0x0CCB};
        for (const auto& [page, spec] : definitions) {
            const std::uint16_t word2 =
                page >= 2 && page <= 5 ? (version == 3 ? 0x4356 : jet4Words[page - 2]) : 0;
            const std::vector<PageBuilder> defPages =
                test_bytes::TableDefPages(version, spec, word2);
            pages.at(static_cast<std::size_t>(page)) = defPages[0];
            for (std::size_t k = 0; k < spec.continuedOn.size(); ++k)
                pages.at(static_cast<std::size_t>(spec.continuedOn[k])) = defPages[k + 1];
        }
        // The header replaces page 0 after the definitions are placed, and the type-byte changes
        // come last so that they override both.
        if (!headerPage.empty()) pages[0] = PageBuilder(size).Bytes(0, headerPage);
        for (const auto& [page, type] : typeByteOf)
            pages.at(static_cast<std::size_t>(page)).U8(0, type);
        // Catalog data pages go after everything else.
        for (const auto& rows : catalogPages)
            pages.push_back(test_bytes::CatalogPage(version, rows));
        return test_bytes::Join(pages);
    }
};

struct ScanResult {
    std::vector<std::string> names;  // the table list after the scan
    std::vector<std::string> handedOver;
    std::vector<std::string> statusAtHandOver;
    // The -1 defaults show a counter that Scan never filled in.
    int unnamed = -1;
    int totalTables = -1;
    int tablesDone = -1;
};

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        ExecutionLog::SetAppPathForTesting(m_logs.Path().string());
        // Creating the "Log Files" folder lets ExecLog find the log file under the scratch path.
        fs::create_directories(m_logs.Path() / "Log Files");
    }

    ScanResult Scan(const SyntheticDb& db, std::function<void(std::size_t)> onTake = {}) {
        test_progress::ProgressWindowStub window(std::move(onTake));
        CMdbRecovery engine;
        const std::string path = m_dir.Write("db.mdb", db.Bytes());
        const bool recovered = engine.ScanMDB(path);
        // ScanMDB reports success exactly when no stop was requested. The stop flag is read after
        // the scan, so a stop set from the hand-over callback counts.
        EXPECT_EQ(recovered, !g_objProgressInfo.m_bStop.load()) << "a stopped scan ends with false";
        EXPECT_EQ(engine.m_nVersion, db.version);
        ScanResult r;
        // The results come from the globals the scan fills in, g_vTables and g_objProgressInfo,
        // and not from the engine object.
        for (const Table& t : g_vTables) r.names.push_back(t.m_strName);
        for (const auto& taken : window.TakenTables()) {
            r.handedOver.push_back(taken.name);
            r.statusAtHandOver.push_back(taken.status);
        }
        r.unnamed = g_objProgressInfo.m_nUnnamedTables.load();
        r.totalTables = g_objProgressInfo.m_nTotalTables.load();
        r.tablesDone = g_objProgressInfo.m_nTablesDone.load();
        return r;
    }

    std::string ExecLog() const {
        std::ifstream in(m_logs.Path() / "Log Files" / "ExecLog.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    test_bytes::ScratchDir m_logs;
    test_bytes::ScratchDir m_dir;
};

using Names = std::vector<std::string>;

// The row of T4 made `length` bytes long and put last, below a row that names nothing, so that
// the name it carries (32 bytes after its start) lies in that row and only the length rule
// decides.
void ShortRowForT4(SyntheticDb& db, int length) {
    std::vector<CatalogRowSpec>& rows = db.catalogPages[0];
    // T4's row is copied before it is erased, since the erase shifts the rows after it.
    CatalogRowSpec t4 = rows[2];
    t4.rowLength = length;
    CatalogRowSpec ghost = db.Row(99, "Ghost");
    ghost.rowLength = 100;
    rows.erase(rows.begin() + 2);
    // The 100-byte ghost row goes before T4, so bytes 32 on from T4's start fall inside the ghost
    // row. The name there is not T4's, so only the row-length rule decides whether T4 is named.
    rows.push_back(ghost);
    rows.push_back(t4);
}

TEST_F(Discovery, CatalogRowRulesAndPruning) {
    struct Case {
        const char* proves;
        std::function<void(SyntheticDb&)> change;
        Names kept;
        int unnamed;
    };
    // The scan reports the two system tables as "ASysObjects" and "ASysQueries" while the catalog
    // rows name them MSys.
    const Names all = {"ASysObjects", "ASysQueries", "T4", "T5"};
    // T4 without a usable catalog row: its definition says it is a user table, so it stays.
    const Names t4Unnamed = {"ASysObjects", "ASysQueries", "Recovered Table 0003-0004", "T5"};
    // nameEnd is measured from the row start, and names begin 32 bytes after it. A nameEnd of 32
    // gives length 0, and 32 + 514 gives 514 bytes, past the 512-byte limit. Row lengths 23 and 24
    // put the row's end 22 and 23 bytes after its start.
    const std::vector<Case> cases = {
        {"every table named", [](SyntheticDb&) {}, all, 0},
        {"a row marked deleted still names its table",
         [](SyntheticDb& db) { db.catalogPages[0][2].slotFlags = 0x8000; }, all, 0},
        {"a row with the lookup flag still names its table",
         [](SyntheticDb& db) { db.catalogPages[0][3].slotFlags = 0x4000; }, all, 0},
        {"the later of two rows with the same Id wins (same page)",
         [](SyntheticDb& db) { db.catalogPages[0].push_back(db.Row(4, "Renamed")); },
         {"ASysObjects", "ASysQueries", "Renamed", "T5"},
         0},
        {"the later of two rows with the same Id wins (later page)",
         [](SyntheticDb& db) { db.catalogPages.push_back({db.Row(5, "Later")}); },
         {"ASysObjects", "ASysQueries", "T4", "Later"},
         0},
        {"a row whose end lies 22 bytes after its start is skipped",
         [](SyntheticDb& db) { ShortRowForT4(db, 23); }, t4Unnamed, 1},
        {"a row whose end lies 23 bytes after its start is read",
         [](SyntheticDb& db) { ShortRowForT4(db, 24); },
         {"ASysObjects", "ASysQueries", "T4", "T5"},
         0},
        {"a negative Id is skipped", [](SyntheticDb& db) { db.catalogPages[0][2].id = -4; },
         t4Unnamed, 1},
        {"a name of length 0 is skipped",
         [](SyntheticDb& db) { db.catalogPages[0][2].nameEnd = 32; }, t4Unnamed, 1},
        {"a name longer than 512 bytes is skipped",
         [](SyntheticDb& db) { db.catalogPages[0][2].nameEnd = 32 + 514; }, t4Unnamed, 1},
        {"an Id that matches no table is ignored",
         [](SyntheticDb& db) { db.catalogPages[0].push_back(db.Row(99, "Ghost")); }, all, 0},
        {"catalog type other than table: removed, not unnamed",
         [](SyntheticDb& db) { db.catalogPages[0][3] = db.Row(5, "Query5", 5); },
         {"ASysObjects", "ASysQueries", "T4"},
         0},
        {"only the low 7 bits of the type count",
         [](SyntheticDb& db) { db.catalogPages[0][3].type = 0x81; }, all, 0},
        {"MSys names other than the two kept are removed",
         [](SyntheticDb& db) { db.catalogPages[0][3] = db.Row(5, "MSysAccessStorage"); },
         {"ASysObjects", "ASysQueries", "T4"},
         0},
        {"the two system tables are kept whatever their type",
         [](SyntheticDb& db) {
             // The two rows for pages 2 and 3 get type 3 and type 0, neither of them 1, to show
             // that the system tables are kept by name whatever their type.
             db.catalogPages[0][0].type = 3;
             db.catalogPages[0][1].type = 0;
         },
         all, 0},
        {"a catalog name like a provisional one is the table's name: kept, not unnamed",
         [](SyntheticDb& db) { db.catalogPages[0][3] = db.Row(5, "Recovered Table 0001-0099"); },
         {"ASysObjects", "ASysQueries", "T4", "Recovered Table 0001-0099"},
         0},
        {"a user table whose name begins \"ASys\" is a user table",
         [](SyntheticDb& db) { db.catalogPages[0][3] = db.Row(5, "ASysObjects"); },
         {"ASysObjects", "ASysQueries", "T4", "ASysObjects"},
         0},
        {"a catalog that lost one row: that table under its provisional name, the others named",
         [](SyntheticDb& db) { db.catalogPages[0].erase(db.catalogPages[0].begin() + 2); },
         t4Unnamed, 1},
        {"without a row, a definition marked as system table goes and is not counted",
         [](SyntheticDb& db) {
             db.catalogPages[0].erase(db.catalogPages[0].begin() + 2);
             db.definitions[4].type = kSystemTableType;
         },
         {"ASysObjects", "ASysQueries", "T5"},
         0},
        {"three definition pages without a row: the user tables stay, counted as unnamed; the "
         "system table goes uncounted",
         [](SyntheticDb& db) {
             db.catalogPages[0].resize(2);
             db.definitions[8] = SyntheticDb::OneColumn(u"C", "C");
             db.definitions[8].type = kSystemTableType;
         },
         {"ASysObjects", "ASysQueries", "Recovered Table 0003-0004", "Recovered Table 0004-0005"},
         2},
        {"no catalog at all: every user table under its provisional name, counted; the system "
         "tables go uncounted",
         [](SyntheticDb& db) { db.catalogPages.clear(); },
         {"Recovered Table 0003-0004", "Recovered Table 0004-0005"},
         2},
        {"catalog names are UTF-8 and not cleaned",
         [](SyntheticDb& db) { db.catalogPages[0][2].name16 = u"Ums\u00e4tze \u4e2d"; },
         {"ASysObjects", "ASysQueries", "Ums\xC3\xA4tze \xE4\xB8\xAD", "T5"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        SyntheticDb db;
        c.change(db);
        const ScanResult r = Scan(db);
        EXPECT_EQ(r.names, c.kept);
        EXPECT_EQ(r.unnamed, c.unnamed);
        // Pages 2 and 3 hold the catalog's own two tables, every other page a user table.
        const auto catalogTables = std::count_if(g_vTables.begin(), g_vTables.end(),
                                                 [](const Table& t) { return t.m_nTDEFPage < 4; });
        // For example, with all four tables kept, two of them are the catalog's own, so the total
        // is 2. With no catalog only the two provisional user tables are kept, so it is also 2.
        EXPECT_EQ(r.totalTables, static_cast<int>(c.kept.size() - catalogTables))
            << "user tables: the catalog's own two are not counted";
        for (const Table& t : g_vTables)
            EXPECT_EQ(t.m_eRole, t.m_nTDEFPage == 2   ? TableRole::Catalog
                                 : t.m_nTDEFPage == 3 ? TableRole::QueryDefinitions
                                                      : TableRole::User)
                << t.m_strName;
        EXPECT_EQ(r.handedOver, c.kept) << "each kept table handed over once, in list order";
        // The done count includes the catalog's own tables, unlike the total.
        EXPECT_EQ(r.tablesDone, static_cast<int>(c.kept.size()));
    }
}

TEST_F(Discovery, AProvisionalTableTheSchemaPassLeavesOutIsNotCounted) {
    // Without a catalog both user tables are provisional; T5's definition has no columns, so the
    // schema pass drops it: it is not shown, and not counted as an unnamed table.
    SyntheticDb db;
    // With no catalog, both user tables take provisional names before the schema pass.
    db.catalogPages.clear();
    db.definitions[5].columns.clear();
    const ScanResult r = Scan(db);
    EXPECT_EQ(r.names, Names{"Recovered Table 0003-0004"});
    EXPECT_EQ(r.handedOver, r.names);
    EXPECT_EQ(r.unnamed, 1);
}

TEST_F(Discovery, Jet3CatalogRows) {
    struct Case {
        const char* proves;
        std::function<void(SyntheticDb&)> change;
        Names kept;
    };
    const std::vector<Case> cases = {
        {"every table named", [](SyntheticDb&) {}, {"ASysObjects", "ASysQueries", "T4", "T5"}},
        {"code page bytes become UTF-8",
         [](SyntheticDb& db) { db.catalogPages[0][2].name8 = "Ums\xE4tze"; },
         {"ASysObjects", "ASysQueries", "Ums\xC3\xA4tze", "T5"}},
        {"a name whose first byte is zero is skipped",
         [](SyntheticDb& db) { db.catalogPages[0][2].name8 = std::string("\0T4", 3); },
         {"ASysObjects", "ASysQueries", "Recovered Table 0003-0004", "T5"}},
        {"a name-end byte of 0x80 or more gives a negative length",
         [](SyntheticDb& db) { db.catalogPages[0][2].nameEnd = 0x90; },
         {"ASysObjects", "ASysQueries", "Recovered Table 0003-0004", "T5"}},
        {"no catalog: the user tables under their provisional names",
         [](SyntheticDb& db) { db.catalogPages.clear(); },
         {"Recovered Table 0003-0004", "Recovered Table 0004-0005"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        SyntheticDb db;
        // The version is set before the change, so the change already sees a Jet 3 layout.
        db.version = 3;
        c.change(db);
        const ScanResult r = Scan(db);
        EXPECT_EQ(r.names, c.kept);
        EXPECT_EQ(r.handedOver, c.kept);
    }
    {
        // The header of a real Jet 3 file names code page 1252 in its masked part; flipping the
        // masked bits that differ from 1251 makes it name 1251 without knowing the mask.
        std::ifstream in(std::string(TABLEWRIGHT_FIXTURES) + "/jet3/testV1997.mdb",
                         std::ios::binary);
        std::vector<std::uint8_t> header(2048);
        in.read(reinterpret_cast<char*>(header.data()), 2048);
        // 1252 is 0x04E4 and 1251 is 0x04E3, so the XOR is 0x0007. Only the three low bits of byte
        // 0x3C flip, and byte 0x3D is XORed with 0 and stays as it is.
        header[0x3C] ^= (1252 ^ 1251) & 0xFF;
        header[0x3D] ^= (1252 ^ 1251) >> 8;
        SyntheticDb db;
        db.version = 3;
        db.headerPage = header;
        // These are two bytes in the header's code page, and the expected UTF-8 below follows from
        // reading them as 1251.
        db.catalogPages[0][2].name8 = "\xC0\xE1";
        const ScanResult r = Scan(db);
        EXPECT_EQ(r.names, (Names{"ASysObjects", "ASysQueries", "\xD0\x90\xD0\xB1", "T5"}))
            << "a name in the database's own code page (1251)";
    }
    // Each Jet 3 name is logged as read, between the catalog's start and end lines.
    const std::string log = ExecLog();
    const auto name = log.find("MSG:Ums\xC3\xA4tze");
    ASSERT_NE(name, std::string::npos);
    // Finds the closest start line before the logged name. If the first end line after that start
    // is also the first one after the name, no end line lies between them.
    const auto inside = log.rfind("MSG:Inside mapCatlogWithTbl", name);
    ASSERT_NE(inside, std::string::npos);
    EXPECT_EQ(log.find("MSG:End Metadata1979", inside), log.find("MSG:End Metadata1979", name))
        << "logged inside the catalog mapping";
    EXPECT_NE(log.find("MSG:mapCatlogWithTbl Calling"), std::string::npos);
}

TEST_F(Discovery, ContinuationChains) {
    struct Case {
        const char* proves;
        std::function<void(SyntheticDb&)> change;
        Names kept;
    };
    // A page with no definition gets a one-column one first, so it exists as a definition page
    // before its link is set. A link of 0 ends the chain.
    auto link = [](SyntheticDb& db, int from, int to) {
        if (!db.definitions.count(from)) db.definitions[from] = SyntheticDb::OneColumn(u"X", "X");
        db.definitions[from].nextPage = to;
    };
    const std::vector<Case> cases = {
        {"a continuation page is no table of its own, even with a catalog name",
         [&](SyntheticDb& db) {
             link(db, 4, 7);
             link(db, 7, 0);
             db.catalogPages[0].push_back(db.Row(7, "Cont"));
         },
         {"ASysObjects", "ASysQueries", "T4", "T5"}},
        {"a chain reaching the first entry removes it too",
         [&](SyntheticDb& db) {
             // The chain from page 7 reaches page 2, the catalog's own definition, so MSysObjects
             // leaves the list. Page 7 stays as the chain's head, named "Head" by its row.
             link(db, 7, 9);
             link(db, 9, 2);
             db.catalogPages[0].push_back(db.Row(7, "Head"));
         },
         {"ASysQueries", "T4", "T5", "Head"}},
        {"a chain that comes back into itself ends there",
         [&](SyntheticDb& db) {
             link(db, 4, 7);
             link(db, 7, 4);
         },
         {"ASysObjects", "ASysQueries", "T4", "T5"}},
        {"a page that names itself as its continuation",
         [&](SyntheticDb& db) { link(db, 5, 5); },
         {"ASysObjects", "ASysQueries", "T4", "T5"}},
        {"a link to a page that is no definition page ends the walk",
         [&](SyntheticDb& db) { link(db, 4, 10); },
         {"ASysObjects", "ASysQueries", "T4", "T5"}},
        {"a link past the end of the file ends the walk",
         [&](SyntheticDb& db) { link(db, 4, 0x7FFFFFFF); },
         {"ASysObjects", "ASysQueries", "T4", "T5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        SyntheticDb db;
        c.change(db);
        const ScanResult r = Scan(db);
        EXPECT_EQ(r.names, c.kept);
        EXPECT_EQ(r.handedOver, c.kept);
    }
}

// A wide table: columns numbered 0 to n - 1 in descriptor order, each named by its number padded
// to nameChars characters.
TableDefSpec WideTable(int n, std::size_t nameChars) {
    TableDefSpec spec;
    for (int i = 0; i < n; ++i) {
        std::string name = "C" + std::to_string(i);
        // Zeros are put after the "C" until the name is nameChars long. For example, i = 7 with 4
        // characters gives "C007", and a name already that long is left as it is.
        name.insert(1, nameChars > name.size() ? nameChars - name.size() : 0, '0');
        ColumnSpec c;
        // Even columns are 4-byte type-4 columns with flag 0x01. Odd ones are type 10 with length
        // 40. Each pair shares varIndex i / 2.
        c.type = i % 2 == 0 ? 4 : 10;
        c.number = i;
        c.varIndex = i / 2;
        c.flags = i % 2 == 0 ? 0x01 : 0x00;
        c.length = i % 2 == 0 ? 4 : 40;
        c.name8 = name;
        c.name16 = std::u16string(name.begin(), name.end());
        spec.columns.push_back(c);
    }
    return spec;
}

struct ColumnSeen {
    std::string name;
    int number, type, size, varIndex;
    // The defaulted comparison lets one EXPECT_EQ compare whole column lists. The stream operator
    // below prints any differing entries.
    bool operator==(const ColumnSeen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ColumnSeen& c) {
    return os << c.name << " #" << c.number << " type " << c.type << " size " << c.size << " var "
              << c.varIndex;
}

TEST_F(Discovery, DefinitionsContinuedOverSeveralPages) {
    struct Case {
        const char* proves;
        int version;
        TableDefSpec spec;  // of table T4, defined on page 4
        std::function<void(SyntheticDb&)> change;
        bool beyondFirstPageRead;  // false: only the first page's bytes make the columns
    };
    // Sets the pages that hold the rest of the definition in order. lastLink is where the last of
    // them points, and 0 ends the chain there.
    auto on = [](TableDefSpec spec, std::vector<int> pages, int lastLink = 0) {
        spec.continuedOn = std::move(pages);
        spec.nextPage = lastLink;
        return spec;
    };
    // Descriptor 161 starts at 63 + 161 * 25 = 4088 and ends at 4113, across the 4096-byte page
    // end. In the names case each 8-character name is 2 + 16 = 18 bytes, and 150 of them from 3813
    // end at 6513.
    const std::vector<Case> cases = {
        // 63 + 170 * 25 bytes: descriptor 161 straddles the page end.
        {"Jet 4 descriptors go on over the next page", 4, on(WideTable(170, 4), {7}), {}, true},
        // Descriptors end at 3813; the names (18 bytes each) run on over the page end.
        {"Jet 4 names go on over the next page", 4, on(WideTable(150, 8), {7}), {}, true},
        {"Jet 4 definition over three pages, out of page order",
         4,
         on(WideTable(150, 20), {9, 7}),
         {},
         true},
        // 43 + 200 * 18 descriptor bytes, then 200 names of 1 + 8 bytes: three 2048-byte pages.
        {"Jet 3 descriptors and names over three pages",
         3,
         on(WideTable(200, 8), {7, 8}),
         {},
         true},
        {"Jet 4 descriptors after real-index entries that fill the first page",
         4,
         [&] {
             TableDefSpec spec = on(WideTable(20, 4), {7});
             spec.realIndexes = 340;  // 63 + 340 * 12 = 4143: past the first page
             return spec;
         }(),
         {},
         true},
        {"a last page that links back to the first ends the chain there",
         4,
         on(WideTable(170, 4), {7}, 4),
         {},
         true},
        {"a link to a data page ends the chain: that page's bytes are not the definition's", 4,
         on(WideTable(170, 4), {7}), [](SyntheticDb& db) { db.typeByteOf[7] = 0x01; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        SyntheticDb db;
        db.version = c.version;
        db.definitions[4] = c.spec;
        if (c.change) c.change(db);
        const ScanResult r = Scan(db);
        ASSERT_EQ(r.names, (Names{"ASysObjects", "ASysQueries", "T4", "T5"}))
            << "continuation pages are no tables of their own";
        // Index 2 is T4, after the two system tables.
        const Table& t = g_vTables[2];
        // Without the rest of the definition only the descriptors wholly on its first page are
        // read (the one case of that kind is Jet 4 without index entries).
        const std::size_t held = c.beyondFirstPageRead ? c.spec.columns.size() : (4096 - 63) / 25;
        ASSERT_EQ(t.m_vColumns.size(), held);
        // When the chain is cut, every name lies beyond the first page, so each column keeps its
        // provisional name.
        if (!c.beyondFirstPageRead) {
            // Without the rest of the definition no name is reached.
            for (const Column& col : t.m_vColumns)
                EXPECT_EQ(std::string(col.m_szName).rfind("Recovered Column ", 0), 0u)
                    << col.m_szName;
            continue;
        }
        std::vector<ColumnSeen> expected, seen;
        for (const ColumnSpec& col : c.spec.columns)
            expected.push_back({col.name8, col.number, col.type, col.length, col.varIndex});
        for (const Column& col : t.m_vColumns)
            seen.push_back(
                {col.m_szName, col.m_nColNum, col.m_nType, col.m_nSize, col.m_nVarIndex});
        EXPECT_EQ(seen, expected);
        // T5 still reads its one column, so reading T4's continuation pages did not change how the
        // next definition is read.
        EXPECT_EQ(g_vTables[3].m_vColumns.size(), 1u) << "the next table is read as before";
    }
}

TEST_F(Discovery, SchemaPassAndHandOver) {
    {
        // A table without columns is dropped silently; the one after it is handed over once.
        SyntheticDb db;
        // Both the header count and the descriptor list are emptied, so the schema pass finds no
        // column at all.
        db.definitions[4].numCols = 0;
        db.definitions[4].columns.clear();
        const ScanResult r = Scan(db);
        EXPECT_EQ(r.names, (Names{"ASysObjects", "ASysQueries", "T5"}));
        EXPECT_EQ(r.handedOver, r.names);
        // The total is taken before the schema pass drops T4, so it still counts both user tables.
        // The done count, 3, covers the tables handed over.
        EXPECT_EQ(r.totalTables, 2) << "counted before the schema pass";
        EXPECT_EQ(r.tablesDone, 3);
        EXPECT_EQ(r.statusAtHandOver.back(), "Schema read of table : T5");
        EXPECT_EQ(r.statusAtHandOver[0], "User tables found = 2")
            << "no status line for ASysObjects";
        EXPECT_EQ(r.statusAtHandOver[1], "User tables found = 2") << "nor for ASysQueries";
    }
    {
        // A stop requested while the second table is handed over: the third stays unread, the
        // rest go.
        SyntheticDb db;
        // T8 on page 8 adds a fourth table after T4 and T5 in list order.
        db.definitions[8] = SyntheticDb::OneColumn(u"C", "C");
        db.catalogPages[0].push_back(db.Row(8, "T8"));
        // The callback gets the number of tables handed over so far. Setting the stop after the
        // second leaves T4 listed but unread, and removes T5 and T8.
        const ScanResult r = Scan(db, [](std::size_t taken) {
            if (taken == 2) g_objProgressInfo.m_bStop = true;
        });
        EXPECT_EQ(r.handedOver, (Names{"ASysObjects", "ASysQueries"}));
        EXPECT_EQ(r.names, (Names{"ASysObjects", "ASysQueries", "T4"}));
        EXPECT_TRUE(g_vTables[2].m_vColumns.empty()) << "its schema is not read";
        EXPECT_EQ(g_vTables[2].m_nNumCols, 1) << "it keeps the header values";
        EXPECT_EQ(g_vTables[2].m_strCreateTable, "CREATE TABLE [T4] \r\n(\r\n);");
    }
}

TEST_F(Discovery, StopBeforeTheSchemaPassAndNoDefinitions) {
    SyntheticDb db;
    test_progress::ProgressWindowStub window;
    CMdbRecovery engine;
    // Runs the scan's steps by hand, so that the stop flag can be set before AnalyzeTables starts.
    ASSERT_TRUE(engine.OpenFile(m_dir.Write("db.mdb", db.Bytes())));
    engine.m_nVersion = engine.DetectFormat();
    ASSERT_EQ(engine.m_nVersion, 4);
    engine.BuildPageList();

    g_objProgressInfo.m_bStop = true;
    // A stopped analysis returns -1. It still names the tables from the catalog and sets the
    // status, but reads no schema and hands nothing over.
    EXPECT_EQ(engine.AnalyzeTables(), -1);
    EXPECT_TRUE(window.TakenTables().empty()) << "nothing handed over";
    EXPECT_EQ(g_vTables.size(), 4u) << "named by the catalog";
    EXPECT_EQ(g_objProgressInfo.m_strStatus.load(), "User tables found = 2");
    for (const Table& t : g_vTables) EXPECT_TRUE(t.m_vColumns.empty());

    // Without definition pages the list stays empty.
    g_objProgressInfo.m_bStop = false;
    g_vTables.clear();
    // Changing every type 2 page to type 4 leaves no definition page, so the analysis finds no
    // table and returns 0.
    for (PageMetaData& m : g_vPageMetaData)
        if (m.m_siPageType == 2) m.m_siPageType = 4;
    EXPECT_EQ(engine.AnalyzeTables(), 0);
    EXPECT_EQ(g_objProgressInfo.m_strStatus.load(), "User tables found = 0");
    EXPECT_EQ(g_objProgressInfo.m_nUnnamedTables.load(), 0);
}

}  // namespace
