// The record list's rows from the engine's decoded rows, and the page positions that "Next >"
// and "< Prev" stack.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "reader/table.h"
#include "ui/record_page.h"

namespace {

// Only the name and type are set; the row and alignment helpers below read nothing else.
Column MakeColumn(const char* name, int type)
{
    Column column;
    std::strncpy(column.m_szName, name, sizeof(column.m_szName) - 1);
    column.m_nType = type;
    return column;
}

TEST(RecordRows, DecodedValuesBecomeCellsWithTheDeletedMark)
{
    const std::vector<Column> textLong = {MakeColumn("Name", 10), MakeColumn("Count", 4)};
    const std::vector<Column> mixed = {MakeColumn("Photo", 11), MakeColumn("Raw", 9),
                                       MakeColumn("Flag", 1), MakeColumn("Notes", 12)};
    struct Case {
        const char* name;
        const std::vector<Column>* columns;
        RecordPageRow values;
        std::vector<std::string> cells;
    } const cases[] = {
        {"plain row", &textLong, {{"Anna", "42"}, false}, {"Anna", "42"}},
        {"a null shows blank", &textLong, {{std::nullopt, "7"}, false}, {" ", "7"}},
        {"the text NULL is shown as it is", &textLong, {{"NULL", "7"}, false}, {"NULL", "7"}},
        {"deleted row", &textLong, {{"Anna", "42"}, true}, {"Anna", "42"}},
        {"OLE shows its tag, binary its hex, a null blank", &mixed,
         {{"/tmp/TempOLeFiles/Ole1.bmp", "0A0B", "1", std::nullopt}, false},
         {"#OLE-OBJECT", "0A0B", "1", " "}},
        {"deleted row of only null and OLE values", &mixed,
         {{std::nullopt, std::nullopt, "0", std::nullopt}, true}, {" ", " ", "0", " "}},
        {"values holding the separator and the deleted mark stay in their cells", &textLong,
         {{"a@##@#$~##%b", "PlovexDeleted@##@#$~##%"}, false},
         {"a@##@#$~##%b", "PlovexDeleted@##@#$~##%"}},
        {"a zero-length value stays in its cell", &textLong, {{"", "3"}, false}, {"", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The deleted flag is only copied into m_bDeleted; the cells themselves are the same as
        // for a live row.
        const RecordRow row = RecordRowFromValues(c.values, *c.columns);
        EXPECT_EQ(row.m_vCells, c.cells);
        EXPECT_EQ(row.m_bDeleted, c.values.m_bDeleted);
    }
}

TEST(RecordRows, DatesTextsOleMemosAndGuidsAreLeftAligned)
{
    // Over types 0 to 20, exactly these five are left-aligned and every other type is not.
    for (int type = 0; type <= 20; ++type) {
        const bool left = type == 8 || type == 10 || type == 11 || type == 12 || type == 15;
        EXPECT_EQ(IsLeftAlignedColumn(type), left) << "type " << type;
    }
}

// A table read the way the engine pages it: 60 slots per data page, 100 rows per list page.
struct PagedTable {
    static constexpr int kSlotsPerPage = 60;
    int rows;

    // Advances the read position over one list page and returns the row numbers it covered.
    std::vector<int> ReadPage(Table& table) const
    {
        std::vector<int> shown;
        // Page 1, slot 40 gives row 1 * 60 + 40 = 100.
        int row = table.m_nCurDataPage * kSlotsPerPage + table.m_nCurSlot;
        // Stops at kRecordsPerPage rows or at the table's end: 250 rows give pages of 100, 100 and
        // 50.
        while (static_cast<int>(shown.size()) < kRecordsPerPage && row < rows)
            shown.push_back(row++);
        // After 100 rows the position becomes page 1, slot 40, row 100, the start of the next
        // page.
        table.m_nCurDataPage = row / kSlotsPerPage;
        table.m_nCurSlot = row % kSlotsPerPage;
        table.m_nCurRow = row;
        return shown;
    }
};

TEST(RecordPaging, NextAndPrevReturnToThePagesShownBefore)
{
    const PagedTable source{250};
    Table table;
    PageStack stack;
    SetReadPosition(table, {0, 0, 0});  // as choosing the table in the tree does

    // The start of the page about to be shown is kept before reading. Next pushes it, so the stack
    // holds the start of each page left behind.
    tblTraverseInfo pageStart = ReadPosition(table);
    std::vector<int> page1 = source.ReadPage(table);
    EXPECT_EQ(page1.size(), 100u);
    EXPECT_TRUE(stack.Empty());

    stack.PushPageStart(pageStart);  // Next >
    pageStart = ReadPosition(table);
    std::vector<int> page2 = source.ReadPage(table);
    ASSERT_EQ(page2.size(), 100u);
    EXPECT_EQ(page2.front(), 100);

    stack.PushPageStart(pageStart);  // Next >
    pageStart = ReadPosition(table);
    std::vector<int> page3 = source.ReadPage(table);
    EXPECT_EQ(page3.size(), 50u);

    // Pops the last pushed start, which is the start of page 2 (row 100). Reading from there
    // repeats page 2 exactly.
    ASSERT_TRUE(stack.PopInto(table));  // < Prev shows page 2 again
    pageStart = ReadPosition(table);
    EXPECT_EQ(source.ReadPage(table), page2);
    ASSERT_TRUE(stack.PopInto(table));  // < Prev shows page 1 again
    EXPECT_EQ(source.ReadPage(table), page1);
    EXPECT_TRUE(stack.Empty());
    // An empty stack returns false.
    EXPECT_FALSE(stack.PopInto(table));
}

TEST(RecordPaging, APageStartWithANegativePartIsSavedAsTheFirstPage)
{
    Table table;
    PageStack stack;
    // Any negative part makes the whole start saved as {0, 0, 0}, the first page.
    stack.PushPageStart({});          // never loaded: all -1
    stack.PushPageStart({2, 150, -1});
    stack.PushPageStart({3, 200, 17});
    ASSERT_EQ(stack.Size(), 3u);
    // Starts pop in reverse order of pushing, so the one intact start comes back first, then two
    // first-page starts.
    for (const tblTraverseInfo expected : {tblTraverseInfo{3, 200, 17}, tblTraverseInfo{0, 0, 0},
                                           tblTraverseInfo{0, 0, 0}}) {
        ASSERT_TRUE(stack.PopInto(table));
        EXPECT_EQ(table.m_nCurDataPage, expected.m_nCurDataPage);
        EXPECT_EQ(table.m_nCurRow, expected.m_nCurRow);
        EXPECT_EQ(table.m_nCurSlot, expected.m_nCurSlot);
    }
}

}  // namespace
