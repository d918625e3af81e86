// Row layout: which bytes of a row each column gets, and which damaged rows are rejected.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reader/row_layout.h"
#include "row_builder.h"

using namespace test_rows;

namespace {

struct ColumnExpect {
    Column column;
    std::optional<Bytes> bytes;  // what the column reads; nullopt when it has no value
};

struct LayoutCase {
    const char* name;
    const jet::RowFormat* format;
    RowSpec row;
    int maxCols;
    bool accepted;
    std::vector<ColumnExpect> columns;
};

const Column kLong0 = MakeColumn("id", 4, 0, 4, true, 0, -1);
const Column kByte1 = MakeColumn("b", 2, 1, 1, true, 4, -1);
const Column kText2 = MakeColumn("t", 10, 2, 50, false, 0, 0);
const Column kText3 = MakeColumn("u", 10, 3, 50, false, 0, 1);

std::vector<LayoutCase> Cases()
{
    std::vector<LayoutCase> cases;
    for (const jet::RowFormat* fmt : {&jet::kJet4Format.row, &jet::kJet3Format.row}) {
        const bool jet3 = fmt == &jet::kJet3Format.row;
        cases.push_back({jet3 ? "jet3 fixed and variable values" : "jet4 fixed and variable values",
                         fmt,
                         {4, Cat({Le(7, 4), Le(9, 1)}), {Ascii("ab"), Ascii("xyz")}, {0, 1, 2, 3}},
                         4,
                         true,
                         {{kLong0, Le(7, 4)},
                          {kByte1, Le(9, 1)},  // a one-byte value that ends the fixed area
                          {kText2, Ascii("ab")},
                          {kText3, Ascii("xyz")}}});
        cases.push_back({jet3 ? "jet3 null-mask bits decide presence" : "jet4 null-mask bits decide presence",
                         fmt,
                         {4, Cat({Le(7, 4), Le(9, 1)}), {Ascii("ab"), Bytes{}}, {1, 2}},
                         4,
                         true,
                         {{kLong0, std::nullopt},
                          {kByte1, Le(9, 1)},
                          {kText2, Ascii("ab")},
                          {kText3, std::nullopt}}});
        // A row stored before the two text columns were added: it has two columns and no
        // variable values, and the added columns read as absent.
        cases.push_back({jet3 ? "jet3 row older than added columns" : "jet4 row older than added columns",
                         fmt,
                         {2, Cat({Le(7, 4), Le(9, 1)}), {}, {0, 1}},
                         4,
                         true,
                         {{kLong0, Le(7, 4)},
                          {kByte1, Le(9, 1)},
                          {kText2, std::nullopt},
                          {kText3, std::nullopt}}});
        // A deleted variable column still holds entry 1 of every row: the column after it is
        // found by its own index, not by its position among the table's variable columns.
        cases.push_back({jet3 ? "jet3 variable index skips a deleted column" : "jet4 variable index skips a deleted column",
                         fmt,
                         {4, Le(7, 4), {Ascii("first"), Ascii("gone"), Ascii("third")}, {0, 2, 3}},
                         4,
                         true,
                         {{kLong0, Le(7, 4)},
                          {MakeColumn("t", 10, 2, 50, false, 0, 0), Ascii("first")},
                          {MakeColumn("v", 10, 3, 50, false, 0, 2), Ascii("third")}}});
        cases.push_back({jet3 ? "jet3 table without variable columns" : "jet4 table without variable columns",
                         fmt,
                         {2, Cat({Le(7, 4), Le(9, 1)}), {}, {0, 1}, false},
                         2,
                         true,
                         {{kLong0, Le(7, 4)}, {kByte1, Le(9, 1)}}});
        cases.push_back({jet3 ? "jet3 more columns than the table allows" : "jet4 more columns than the table allows",
                         fmt, {5, Le(7, 4), {Ascii("a")}, {0}}, 4, false, {}});
        cases.push_back({jet3 ? "jet3 variable count above column count" : "jet4 variable count above column count",
                         fmt, {2, Le(7, 4), {Ascii("a")}, {0}, true, 3}, 4, false, {}});
    }
    cases.push_back({"jet4 more than 256 columns", &jet::kJet4Format.row, {257, Le(7, 4), {}, {0}}, 300, false, {}});
    cases.push_back({"jet3 column count byte above 127 reads negative", &jet::kJet3Format.row,
                     {200, Le(7, 4), {}, {0}}, 300, false, {}});
    // Jet 3 offsets are single bytes: a row of 600 bytes needs the jump table to reach the
    // values past 255 and 511.
    cases.push_back({"jet3 jump table reaches values past 255 bytes",
                     &jet::kJet3Format.row,
                     {4, Le(7, 4), {Repeat('a', 250), Repeat('b', 300), Repeat('c', 40)}, {0, 1, 2, 3}},
                     4,
                     true,
                     {{kLong0, Le(7, 4)},
                      {MakeColumn("t", 10, 1, 255, false, 0, 0), Repeat('a', 250)},
                      {MakeColumn("u", 10, 2, 255, false, 0, 1), Repeat('b', 300)},
                      {MakeColumn("v", 10, 3, 255, false, 0, 2), Repeat('c', 40)}}});
    // The jump-entry count follows the row's length; here the variable data ends before 256
    // while the row passes it, so the one entry is a dummy.
    cases.push_back({"jet3 dummy jump entry",
                     &jet::kJet3Format.row,
                     {100, Le(7, 4), {Repeat('a', 200), Repeat('b', 40)}, {0, 1, 2}},
                     100,
                     true,
                     {{MakeColumn("t", 10, 1, 255, false, 0, 0), Repeat('a', 200)},
                      {MakeColumn("u", 10, 2, 255, false, 0, 1), Repeat('b', 40)}}});
    return cases;
}

}  // namespace

TEST(RowLayout, ColumnsReadTheirOwnBytes)
{
    for (const LayoutCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Bytes row = BuildRow(c.row, *c.format);
        const int pageSize = c.format == &jet::kJet3Format.row ? 2048 : 4096;
        const int rowStart = pageSize - static_cast<int>(row.size());
        test_bytes::PageBuilder builder(pageSize);
        builder.Bytes(rowStart, row);
        const PageBuffer page = builder.Buffer();

        RowLayout layout;
        const bool accepted =
            layout.Parse(page, rowStart, pageSize - 1, *c.format, c.maxCols, c.row.tableHasVars);
        ASSERT_EQ(accepted, c.accepted);
        int fixedOrdinal = 0;
        for (const ColumnExpect& e : c.columns) {
            SCOPED_TRACE(e.column.m_szName);
            std::optional<Bytes> got;
            if (e.column.m_bFixed) {
                const int pos = layout.FixedValuePos(e.column, ++fixedOrdinal);
                if (pos >= 0)
                    got = Bytes(page.begin() + pos, page.begin() + pos + e.column.m_nSize);
            } else {
                int pos = 0;
                int length = 0;
                if (layout.VarValueRange(e.column, pos, length))
                    got = Bytes(page.begin() + pos, page.begin() + pos + length);
            }
            EXPECT_EQ(got, e.bytes);
        }
    }
}
