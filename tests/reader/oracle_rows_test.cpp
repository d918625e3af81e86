// The rows of every table of every test database, read through the headless driver, against
// mdb-export (an independent reader): the same multiset of live rows, column by column; and the
// rows marked deleted against a plain count of the deleted slots of the file's data pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle_rows.h"

namespace fs = std::filesystem;
using namespace oracle;

namespace {

// The live rows of one table against mdb-export's; a fatal failure ends this table only.
void CompareLiveRows(const Probe& probe, const fs::path& file, const ProbeTable& table,
                     const OracleCorrection* correction)
{
    OracleRows oracleRows;
    ReadOracleRows(file, table, correction, oracleRows);
    if (::testing::Test::HasFatalFailure())
        return;
    std::vector<Row> ours;
    for (const auto& [status, values] : probe.Rows(file, table.name)) {
        if (status != "live")
            continue;
        ASSERT_EQ(values.size(), table.columns.size());
        ours.push_back(values);
    }
    EXPECT_EQ(DifferencesFromOracle(oracleRows, ours), "");
}

}  // namespace

TEST(OracleRows, LiveRowsEqualMdbExport)
{
    const Probe probe;
    for (const fs::path& file : FixtureFiles()) {
        const std::string fixture = FixtureName(file);
        SCOPED_TRACE(fixture);
        std::vector<ProbeTable> tables;
        ASSERT_NO_THROW(tables = probe.Tables(file));
        for (const std::string& name : OracleTables(file)) {
            SCOPED_TRACE(name);
            // System tables other than the catalog and the saved queries are left out by the
            // reader on purpose.
            if (name.rfind("MSys", 0) == 0)
                continue;
            const auto table = std::find_if(tables.begin(), tables.end(),
                                            [&](const ProbeTable& t) { return t.name == name; });
            if (table == tables.end()) {
                ADD_FAILURE() << "table not recovered";
                continue;
            }
            CompareLiveRows(probe, file, *table, CorrectionFor(fixture, name));
        }
    }
}

namespace {

// The pages a table's usage map lists (the map's row is named by the definition: row number and
// page at offset 35 in Jet 3, 55 in Jet 4): an inline bitmap after a start page, or a list of
// bitmap pages of (page size - 4) * 8 pages each. Empty when the map cannot be read.
std::set<std::size_t> UsageMapPages(const std::vector<char>& file, std::size_t tdefPage)
{
    const bool jet3 = IsJet3(file);
    const std::size_t pageSize = jet3 ? 2048 : 4096;
    const std::size_t rowCountOffset = jet3 ? 8 : 12;
    const auto byteAt = [&](std::size_t pos) { return pos < file.size() ? static_cast<unsigned char>(file[pos]) : 0u; };
    const auto word = [&](std::size_t pos) { return byteAt(pos) | (byteAt(pos + 1) << 8); };
    const auto dword = [&](std::size_t pos) { return word(pos) | (static_cast<std::size_t>(word(pos + 2)) << 16); };
    const std::size_t ref = dword(tdefPage * pageSize + (jet3 ? 35 : 55));
    const std::size_t page = ref >> 8;
    const std::size_t row = ref & 0xFF;
    std::set<std::size_t> pages;
    if ((page + 1) * pageSize > file.size() || byteAt(page * pageSize) != 1)
        return pages;
    const std::size_t base = page * pageSize;
    const std::size_t start = base + (word(base + rowCountOffset + 2 + 2 * row) & 0x1FFF);
    const std::size_t end = base + (row == 0 ? pageSize : word(base + rowCountOffset + 2 * row) & 0x1FFF);
    const auto addBits = [&](std::size_t from, std::size_t to, std::size_t first) {
        for (std::size_t b = from; b < to; ++b)
            for (int bit = 0; bit < 8; ++bit)
                if ((byteAt(b) >> bit) & 1)
                    pages.insert(first + (b - from) * 8 + static_cast<std::size_t>(bit));
    };
    if (byteAt(start) == 0)
        addBits(start + 5, end, dword(start + 1));
    else if (byteAt(start) == 1)
        for (std::size_t at = start + 1, n = 0; at + 4 <= end; at += 4, ++n)
            if (const std::size_t bitmap = dword(at); bitmap != 0)
                addBits(bitmap * pageSize + 4, (bitmap + 1) * pageSize, n * (pageSize - 4) * 8);
    return pages;
}

// A column as the driver's scan reports it: number, type code and size in bytes.
struct SizedColumn {
    int number = 0;
    int type = 0;
    int size = 0;
};

std::vector<SizedColumn> ColumnsOf(const Probe& probe, const fs::path& file, const std::string& table)
{
    std::vector<SizedColumn> columns;
    const Json scan = ParseJson(probe.Run("scan " + ShellQuoted(file.string())));
    for (const Json& t : scan["tables"].items)
        if (t["name"].text == table)
            for (const Json& c : t["columns"].items)
                columns.push_back({static_cast<int>(c["number"].number), static_cast<int>(c["type"].number),
                                   static_cast<int>(c["size"].number)});
    return columns;
}

// Whether the row from start to end (exclusive) can be a row of a table of these columns: its
// first variable value begins right after the fixed-size values of the columns its count claims
// (the test databases hold no fixed-length text and no deleted fixed column on a freed page; a
// Jet 3 row with a jump table is taken as it is).
bool HoldsRowOfTable(const std::vector<char>& file, std::size_t start, std::size_t end, bool jet3,
                     const std::vector<SizedColumn>& columns)
{
    const auto byteAt = [&](std::size_t pos) { return static_cast<unsigned char>(file[pos]); };
    const auto word = [&](std::size_t pos) { return byteAt(pos) | (byteAt(pos + 1) << 8); };
    const auto isFixedType = [](int type) { return (type >= 2 && type <= 8) || type == 15 || type == 16; };
    const std::size_t width = jet3 ? 1 : 2;
    const int numCols = jet3 ? byteAt(start) : word(start);
    const std::size_t maskLength = (static_cast<std::size_t>(numCols) + 7) / 8;
    int fixedEnd = static_cast<int>(width);
    bool hasVarColumns = false;
    for (const SizedColumn& c : columns) {
        hasVarColumns = hasVarColumns || (c.type != 1 && !isFixedType(c.type));
        if (c.number < numCols && isFixedType(c.type))
            fixedEnd += c.size;
    }
    if (!hasVarColumns || numCols == 0 || end - start < maskLength + 2 * width + 1 ||
        (jet3 && end - start > 256))
        return true;
    const std::size_t varCountPos = end - maskLength - width;
    const int varCount = jet3 ? byteAt(varCountPos) : word(varCountPos);
    const int entry0 = jet3 ? byteAt(varCountPos - 1) : word(varCountPos - 2);
    return varCount == 0 || entry0 == fixedEnd;
}

// Deleted slots of a table counted straight from the file: both flag bits, or the high bit alone
// on a place that no pointer slot of the table leads to; on a page that the table's usage map no
// longer lists (a freed page), every slot but a pointer that holds a row of the table. Only slots
// that still hold row bytes.
int DeletedSlotsWithBytes(const std::vector<char>& file, int tdefPage, const std::vector<SizedColumn>& columns)
{
    const bool jet3 = IsJet3(file);
    const std::size_t pageSize = jet3 ? 2048 : 4096;
    const std::size_t rowCountOffset = jet3 ? 8 : 12;
    const auto byteAt = [&](std::size_t pos) { return static_cast<unsigned char>(file[pos]); };
    const auto word = [&](std::size_t pos) { return byteAt(pos) | (byteAt(pos + 1) << 8); };
    struct Slot { std::size_t page; int slot; int flags; int length; };
    std::vector<Slot> flagged;
    std::set<std::pair<std::size_t, int>> pointedTo;
    std::set<std::size_t> owned;
    for (std::size_t p = 0; (p + 1) * pageSize <= file.size(); ++p)
        if (byteAt(p * pageSize) == 1 && static_cast<int>(word(p * pageSize + 4) | (word(p * pageSize + 6) << 16)) == tdefPage)
            owned.insert(p);
    const std::set<std::size_t> listed = UsageMapPages(file, static_cast<std::size_t>(tdefPage));
    const bool mapOfTheTable = std::any_of(owned.begin(), owned.end(), [&](std::size_t p) { return listed.count(p) != 0; });
    for (const std::size_t p : owned) {
        const std::size_t base = p * pageSize;
        const bool freed = mapOfTheTable && listed.count(p) == 0;
        const int slots = word(base + rowCountOffset);
        for (int s = 0; s < slots; ++s) {
            const int w = word(base + rowCountOffset + 2 + 2 * static_cast<std::size_t>(s));
            const int end = s == 0 ? static_cast<int>(pageSize)
                                   : word(base + rowCountOffset + 2 * static_cast<std::size_t>(s)) & 0x1FFF;
            const int start = w & 0x1FFF;
            const int flags = w & 0xC000;
            if (flags == 0x4000 && end - start >= 4) {
                if (!freed)
                    pointedTo.insert({byteAt(base + start + 1) | (byteAt(base + start + 2) << 8) |
                                          (byteAt(base + start + 3) << 16),
                                      byteAt(base + start)});
            } else if (freed) {
                if (end > start && HoldsRowOfTable(file, base + static_cast<std::size_t>(start),
                                                   base + static_cast<std::size_t>(end), jet3, columns))
                    flagged.push_back({p, s, 0xC000, end - start});
            } else if (flags != 0) {
                flagged.push_back({p, s, flags, end - start});
            }
        }
    }
    int count = 0;
    for (const Slot& s : flagged)
        if (s.length > 0 && (s.flags == 0xC000 || pointedTo.count({s.page, s.slot}) == 0))
            ++count;
    return count;
}

}  // namespace

TEST(OracleRows, RowsMarkedDeletedEqualDeletedSlots)
{
    const Probe probe;
    for (const fs::path& file : FixtureFiles()) {
        const std::string fixture = FixtureName(file);
        SCOPED_TRACE(fixture);
        const std::vector<char> bytes = FileBytes(file);
        const std::vector<std::string> userTables = OracleTables(file);
        for (const ProbeTable& table : probe.Tables(file)) {
            if (std::find(userTables.begin(), userTables.end(), table.name) == userTables.end())
                continue;
            SCOPED_TRACE(table.name);
            int marked = 0;
            for (const auto& row : probe.Rows(file, table.name))
                marked += row.first == "deleted" ? 1 : 0;
            EXPECT_EQ(marked, DeletedSlotsWithBytes(bytes, table.tdefPage, ColumnsOf(probe, file, table.name)));
        }
    }
}
