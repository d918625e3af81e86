// Freed data pages: a page that names a table as its owner but that the table's usage map no
// longer lists holds only deleted rows. Inline maps and maps of bitmap pages, on files written by
// our own database engine and on Northwind; a map that cannot be read keeps every owned page.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "foundations/executionlog.h"
#include "reader/mdbrecovery.h"
#include "reader/oracle_rows.h"
#include "reader/progress_window_stub.h"
#include "reader/row_builder.h"
#include "reader/rows.h"
#include "support/page_builder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where a file keeps what the tests change: its page size, the definition page's field that
// names the map's row, and the map row's first byte.
struct MapPlace {
    std::size_t pageSize;
    std::size_t refField;  // file offset of the definition's 4-byte map row reference
    std::size_t row;       // file offset of the map row
};

MapPlace FindMap(const Bytes& file, std::uint32_t tdefPage) {
    const bool jet3 = file[0x14] == 0;
    MapPlace place{};
    place.pageSize = jet3 ? 2048 : 4096;
    const std::size_t rowCountOffset = jet3 ? 8 : 12;
    place.refField = tdefPage * place.pageSize + (jet3 ? 35 : 55);
    const std::uint32_t ref = Get32(file, place.refField);
    const std::size_t page = (ref >> 8) * place.pageSize;
    const std::size_t slot = page + rowCountOffset + 2 + 2 * (ref & 0xFF);
    place.row = page + ((file[slot] | file[slot + 1] << 8) & 0x1FFF);
    return place;
}

// Takes a page off the map (inline: the bit after the start page; reference: the bit in the
// bitmap page that covers it).
void ClearMapBit(Bytes& file, const MapPlace& map, std::uint32_t page) {
    if (file[map.row] == 0) {
        const std::uint32_t bit = page - Get32(file, map.row + 1);
        file[map.row + 5 + bit / 8] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
        return;
    }
    const std::uint32_t perBitmap = static_cast<std::uint32_t>(map.pageSize - 4) * 8;
    const std::uint32_t bitmap = Get32(file, map.row + 1 + 4 * (page / perBitmap));
    const std::uint32_t bit = page % perBitmap;
    file[bitmap * map.pageSize + 4 + bit / 8] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
}

// Puts a data page built in the test in the place of page pageNo.
void PutPage(Bytes& file, std::int32_t pageNo, const test_bytes::PageBuilder& page) {
    std::copy(page.Raw().begin(), page.Raw().end(),
              file.begin() + static_cast<std::ptrdiff_t>(pageNo) * page.Size());
}

// A row of the tables WriteOnePageRows makes (Jet 4: N LONG, then T0 to T6), its texts one
// character each. numCols and fixed let a row keep the place of a column deleted since.
Bytes OnePageTableRow(int numCols, const Bytes& fixed) {
    test_rows::RowSpec spec;
    spec.numCols = numCols;
    spec.fixed = fixed;
    for (int c = 0; c < 7; ++c) spec.vars.push_back({static_cast<std::uint8_t>('a' + c), 0});
    for (int c = 0; c < numCols; ++c) spec.present.push_back(c);
    return test_rows::BuildRow(spec, jet::FormatFor(4).row);
}

struct RowCounts {
    int live = 0;
    int deleted = 0;
    bool operator==(const RowCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowCounts& c) {
    return out << c.live << " live, " << c.deleted << " deleted";
}

// Rows of every slot of every data page of the table, as the record list and the exports locate
// them.
RowCounts CountRows(CMdbRecovery& engine, Table& table) {
    RowCounts counts;
    RowReadContext context;
    context.ResetFields(table);
    for (std::size_t i = 0; i < table.m_vDataPages.size(); ++i) {
        table.m_nCurDataPage = static_cast<int>(i);
        engine.ReadPage(table.m_ucPageBuffer, table.m_vDataPages[i]);
        const int slots = g_vPageMetaData[static_cast<std::size_t>(table.m_vDataPages[i])].m_siRows;
        for (int slot = 0; slot < slots; ++slot) {
            RowLocation location;
            if (!engine.LocateRow(table, slot, context, location)) continue;
            (location.marker != 0 ? counts.deleted : counts.live) += 1;
        }
    }
    return counts;
}

class UsageMaps : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir.Path() / "Log Files");
        ExecutionLog::SetAppPathForTesting(m_dir.Path().string());
    }

    // A table of `rows` rows written by our database engine, each row filling a page of its own
    // (seven 255-character texts that cannot be stored compressed).
    fs::path WriteOnePageRows(const std::string& name, int rows) {
        using namespace tw::dao;
        const fs::path path = m_dir.Path() / (name + ".mdb");
        Database db;
        db.Create(path.string());
        std::string sql = "CREATE TABLE [" + name + "] ([N] LONG";
        for (int c = 0; c < 7; ++c) sql += ", [T" + std::to_string(c) + "] TEXT(255)";
        db.Execute(sql + ")");
        Recordset rs(&db);
        rs.Open(kDefaultRecordsetType, "select * from [" + name + "] where 1=-1");
        std::string text;
        for (int i = 0; i < 255; ++i) text += "\xCE\xA9";  // U+03A9, two bytes stored
        for (int r = 0; r < rows; ++r) {
            rs.AddNew();
            rs.SetFieldValue("N", std::to_string(r));
            for (int c = 0; c < 7; ++c) rs.SetFieldValue("T" + std::to_string(c), text);
            rs.Update();
        }
        rs.Close();
        db.Close();
        return path;
    }

    std::string ExecLog() const {
        std::ifstream in(m_dir.Path() / "Log Files" / "ExecLog.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test_bytes::ScratchDir m_dir;
};

Table* FindTable(const std::string& name) {
    for (Table& t : g_vTables)
        if (t.m_strName == name) return &t;
    return nullptr;
}

}  // namespace

TEST_F(UsageMaps, RowsOfFreedPagesAreDeletedAndAnUnreadableMapKeepsEveryPage) {
    const fs::path inlineFile = WriteOnePageRows("Few", 3);
    const fs::path referenceFile = WriteOnePageRows("Many", 600);
    const fs::path nwind = fs::path(TABLEWRIGHT_FIXTURES) / "jet3" / "nwind.mdb";

    // Each case changes a copy of the file: `change` gets the bytes, the table's definition page
    // and its data pages (in page order).
    using Change = std::function<void(Bytes&, std::uint32_t, const std::vector<std::int32_t>&)>;
    const Change none = [](Bytes&, std::uint32_t, const std::vector<std::int32_t>&) {};
    const Change freeSecondPage = [](Bytes& f, std::uint32_t tdef,
                                     const std::vector<std::int32_t>& pages) {
        ClearMapBit(f, FindMap(f, tdef), static_cast<std::uint32_t>(pages[1]));
    };
    const Change freeEveryPage = [](Bytes& f, std::uint32_t tdef,
                                    const std::vector<std::int32_t>& pages) {
        for (const std::int32_t p : pages)
            ClearMapBit(f, FindMap(f, tdef), static_cast<std::uint32_t>(p));
    };
    const Change rowOutsideTheFile = [](Bytes& f, std::uint32_t tdef,
                                        const std::vector<std::int32_t>&) {
        const MapPlace map = FindMap(f, tdef);
        Put32(f, map.refField, 0x00FFFF00);
    };
    const Change rowOnTheDefinitionPage = [](Bytes& f, std::uint32_t tdef,
                                             const std::vector<std::int32_t>&) {
        const MapPlace map = FindMap(f, tdef);
        Put32(f, map.refField, tdef << 8);
    };
    const Change unknownKind = [](Bytes& f, std::uint32_t tdef, const std::vector<std::int32_t>&) {
        f[FindMap(f, tdef).row] = 2;
    };
    // The table had a ninth column, a LONG after N, deleted since: the definition still counts
    // it in its maximum, and the freed page's row still holds its four bytes.
    const Change freedPageRowOfADeletedColumn = [](Bytes& f, std::uint32_t tdef,
                                                   const std::vector<std::int32_t>& pages) {
        ClearMapBit(f, FindMap(f, tdef), static_cast<std::uint32_t>(pages[1]));
        const std::size_t maxCols = tdef * 4096 + jet::FormatFor(4).tdefMaxColsOffset;
        f[maxCols] = 9;
        f[maxCols + 1] = 0;
        const Bytes row =
            OnePageTableRow(9, test_rows::Cat({test_rows::Le(7, 4), test_rows::Le(0xDEADBEEF, 4)}));
        PutPage(f, pages[1], test_rows::BuildDataPage(4, static_cast<int>(tdef), {{row}}));
    };
    // A live row whose offsets of T0 and T1 are swapped, on a page the map still lists.
    const Change liveRowOutOfOrderBesideAFreedPage = [](Bytes& f, std::uint32_t tdef,
                                                        const std::vector<std::int32_t>& pages) {
        ClearMapBit(f, FindMap(f, tdef), static_cast<std::uint32_t>(pages[1]));
        Bytes row = OnePageTableRow(8, test_rows::Le(7, 4));
        // From the end: a one-byte null mask, the 2-byte value count, then entries 0, 1, 2.
        const std::size_t entry1 = row.size() - 1 - 2 - 2 * 2;
        const std::size_t entry2 = entry1 - 2;
        std::swap_ranges(row.begin() + static_cast<std::ptrdiff_t>(entry1),
                         row.begin() + static_cast<std::ptrdiff_t>(entry1 + 2),
                         row.begin() + static_cast<std::ptrdiff_t>(entry2));
        PutPage(f, pages[0], test_rows::BuildDataPage(4, static_cast<int>(tdef), {{row}}));
    };
    const Change bitmapPageOfAnotherType = [](Bytes& f, std::uint32_t tdef,
                                              const std::vector<std::int32_t>&) {
        const MapPlace map = FindMap(f, tdef);
        for (std::size_t at = map.row + 1; at + 4 <= map.row + 69; at += 4)
            if (const std::uint32_t page = Get32(f, at); page != 0) f[page * map.pageSize] = 1;
    };

    struct Case {
        const char* name;
        fs::path file;
        const char* table;
        Change change;
        int mapKind;  // first byte of the map row
        RowCounts expected;
        std::size_t freedPages;
    };
    const Case cases[] = {
        {"inline map listing every page", inlineFile, "Few", none, 0, {3, 0}, 0},
        {"inline map without one page: its row is deleted",
         inlineFile,
         "Few",
         freeSecondPage,
         0,
         {2, 1},
         1},
        {"inline map listing none of the pages is not the table's",
         inlineFile,
         "Few",
         freeEveryPage,
         0,
         {3, 0},
         0},
        {"a freed page's row that keeps the bytes of a column deleted since is deleted",
         inlineFile,
         "Few",
         freedPageRowOfADeletedColumn,
         0,
         {2, 1},
         1},
        {"a live row with offsets out of order beside a freed page stays live",
         inlineFile,
         "Few",
         liveRowOutOfOrderBesideAFreedPage,
         0,
         {2, 1},
         1},
        {"map row on a page outside the file", inlineFile, "Few", rowOutsideTheFile, 0, {3, 0}, 0},
        {"map row on a page that is no data page",
         inlineFile,
         "Few",
         rowOnTheDefinitionPage,
         0,
         {3, 0},
         0},
        {"map of an unknown kind", inlineFile, "Few", unknownKind, 0, {3, 0}, 0},
        {"reference map listing every page", referenceFile, "Many", none, 1, {600, 0}, 0},
        {"reference map without one page: its row is deleted",
         referenceFile,
         "Many",
         freeSecondPage,
         1,
         {599, 1},
         1},
        {"reference map whose bitmap page is of another type",
         referenceFile,
         "Many",
         bitmapPageOfAnotherType,
         1,
         {600, 0},
         0},
        // Their slots hold rows of two columns, mostly 0xFF bytes, that no row of Umsätze
        // could be: their fixed area runs 237 bytes past the one value it would hold.
        {"Northwind: Access freed 257 pages of Umsätze, whose rows are no rows of it",
         nwind,
         "Umsätze",
         none,
         0,
         {830, 0},
         257},
        {"Northwind with the map of Umsätze unreadable",
         nwind,
         "Umsätze",
         rowOutsideTheFile,
         0,
         {2879, 0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t tdef = 0;
        std::vector<std::int32_t> pages;
        {
            test_progress::ProgressWindowStub window;
            CMdbRecovery engine;
            ASSERT_TRUE(engine.ScanMDB(c.file.string()));
            Table* table = FindTable(c.table);
            ASSERT_NE(table, nullptr);
            tdef = static_cast<std::uint32_t>(table->m_nTDEFPage);
            pages = table->m_vDataPages;
        }
        Bytes bytes = ReadFile(c.file);
        ASSERT_EQ(bytes[FindMap(bytes, tdef).row], c.mapKind);
        c.change(bytes, tdef, pages);
        const fs::path copy = m_dir.Path() / "copy.mdb";
        WriteFile(copy, bytes);

        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB(copy.string()));
        Table* table = FindTable(c.table);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->m_vDataPages, pages);
        EXPECT_EQ(CountRows(engine, *table), c.expected);
        EXPECT_EQ(table->m_vFreedDataPages.size(), c.freedPages);
    }
    // The log names the table, the count of its freed pages and of the rows set aside.
    EXPECT_NE(ExecLog().find("Table Umsätze: 257 data pages freed"), std::string::npos);
    EXPECT_NE(ExecLog().find("Table Umsätze: 2049 rows of freed data pages set aside"),
              std::string::npos);
    // No row of Few was set aside.
    std::istringstream lines(ExecLog());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("set aside") != std::string::npos) {
            EXPECT_NE(line.find("Table Umsätze:"), std::string::npos) << line;
        }
    }
}

// The exports of deleted rows find no more rows on Umsätze's freed pages than the record list.
TEST_F(UsageMaps, NorthwindUmsaetzeExportsItsOwnRowsOnly) {
    const fs::path nwind = fs::path(TABLEWRIGHT_FIXTURES) / "jet3" / "nwind.mdb";
    const oracle::Probe probe;
    const oracle::Json counts = oracle::ParseJson(
        probe.Run("csv " + oracle::ShellQuoted(nwind.string()) + " " +
                  oracle::ShellQuoted((m_dir.Path() / "csv").string()) +
                  " --deleted --table Umsätze"));
    EXPECT_EQ(counts["tables"]["Umsätze"].number, 830);
}
