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

#ifdef TABLEWRIGHT_PROBE

namespace fs = std::filesystem;
using namespace oracle;

namespace {

// The live rows of one table against mdb-export's; a fatal failure ends this table only.
void CompareLiveRows(const Probe& probe, const fs::path& file, const ProbeTable& table,
                     const OracleException* exception)
{
    OracleRows oracleRows;
    ReadOracleRows(file, table, exception, oracleRows);
    if (::testing::Test::HasFatalFailure())
        return;
    std::vector<Row> ours;
    for (const auto& [status, values] : probe.Rows(file, table.name)) {
        if (status != "live")
            continue;
        ASSERT_EQ(values.size(), table.columns.size());
        ours.push_back(values);
    }
    EXPECT_EQ(DifferencesFromOracle(oracleRows, ours, exception != nullptr && exception->oursMayHaveMore), "");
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
            CompareLiveRows(probe, file, *table, ExceptionFor(fixture, name));
        }
    }
}

namespace {

// Deleted slots of a table counted straight from the file: both flag bits, or the high bit alone
// on a place that no pointer slot of the table leads to; only slots that still hold row bytes.
int DeletedSlotsWithBytes(const std::vector<char>& file, int tdefPage)
{
    const bool jet3 = IsJet3(file);
    const std::size_t pageSize = jet3 ? 2048 : 4096;
    const std::size_t rowCountOffset = jet3 ? 8 : 12;
    const auto byteAt = [&](std::size_t pos) { return static_cast<unsigned char>(file[pos]); };
    const auto word = [&](std::size_t pos) { return byteAt(pos) | (byteAt(pos + 1) << 8); };
    struct Slot { std::size_t page; int slot; int flags; int length; };
    std::vector<Slot> flagged;
    std::set<std::pair<std::size_t, int>> pointedTo;
    for (std::size_t p = 0; (p + 1) * pageSize <= file.size(); ++p) {
        const std::size_t base = p * pageSize;
        const int owner = static_cast<int>(word(base + 4) | (word(base + 6) << 16));
        if (byteAt(base) != 1 || owner != tdefPage)
            continue;
        const int slots = word(base + rowCountOffset);
        for (int s = 0; s < slots; ++s) {
            const int w = word(base + rowCountOffset + 2 + 2 * static_cast<std::size_t>(s));
            const int end = s == 0 ? static_cast<int>(pageSize)
                                   : word(base + rowCountOffset + 2 * static_cast<std::size_t>(s)) & 0x1FFF;
            const int start = w & 0x1FFF;
            const int flags = w & 0xC000;
            if (flags == 0x4000 && end - start >= 4)
                pointedTo.insert({byteAt(base + start + 1) | (byteAt(base + start + 2) << 8) |
                                      (byteAt(base + start + 3) << 16),
                                  byteAt(base + start)});
            else if (flags != 0)
                flagged.push_back({p, s, flags, end - start});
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
            EXPECT_EQ(marked, DeletedSlotsWithBytes(bytes, table.tdefPage));
        }
    }
}

#endif  // TABLEWRIGHT_PROBE
