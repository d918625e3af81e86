// Row texts and record paging on data pages built in the test: slot flags and moved rows, the
// deleted marker, rejected rows, and the windows of the record list.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"
#include "reader/rows.h"
#include "row_builder.h"

using namespace test_rows;

namespace {

// The definition page that every page built here names as its owner; the page built with kTdefPage
// + 1 stands for another table's page.
constexpr int kTdefPage = 2;

// Widens each ASCII character to a UTF-16LE code unit by appending a zero high byte, so "ab"
// becomes 61 00 62 00; characters above 0x7F would not come out as their UTF-16 form.
Bytes Utf16(std::string_view ascii)
{
    Bytes out;
    for (char ch : ascii) {
        out.push_back(static_cast<std::uint8_t>(ch));
        out.push_back(0);
    }
    return out;
}

// An engine reading a file made of the given data pages (page 0 is an empty header page, the
// data pages follow from page 1 on), with one table that owns them.
class BuiltFile {
public:
    // Data page i of the argument lands at file page i + 1, because page 0 is pageSize zero bytes;
    // m_vDataPages then lists 1..N, so the page argument of RowText and Record is this 0-based
    // index, not a file page number.
    BuiltFile(int version, const std::vector<test_bytes::PageBuilder>& dataPages,
              std::vector<Column> columns, int maxCols, int rowCount)
    {
        const int pageSize = version == 3 ? 2048 : 4096;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pageSize), 0);
        for (const auto& page : dataPages)
            bytes.insert(bytes.end(), page.Raw().begin(), page.Raw().end());
        const std::string path = m_dir.Write("built.mdb", bytes);

        m_engine = std::make_unique<CMdbRecovery>();
        // The engine's progress info is cleared here because a test below sets the stop flag.
        m_engine->m_pProgInfo->m_bStop = false;  // a stop left by an earlier test would end every read
        EXPECT_TRUE(m_engine->OpenFile(path));
        // Version, page size and row-count offset are set by hand, after the file is opened and
        // before BuildPageList, to the same 3/4, 2048/4096 and 8/12 that BuildDataPage uses.
        m_engine->m_nVersion = version;
        m_engine->m_nPageSize = pageSize;
        m_engine->m_nRowCountOffset = version == 3 ? 8 : 12;
        m_engine->BuildPageList();

        m_table.m_nTDEFPage = kTdefPage;
        m_table.m_nMaxCols = maxCols;
        m_table.m_nNumCols = static_cast<int>(columns.size());
        // rowCount is only the definition's count; the paging test checks that reading never
        // changes it.
        m_table.m_nRowCount = rowCount;
        m_table.m_vColumns = std::move(columns);
        for (int p = 1; p <= static_cast<int>(dataPages.size()); ++p)
            m_table.m_vDataPages.push_back(p);
        // ResetFields runs after the columns are moved in, so the context is prepared from the
        // final table.
        m_context.ResetFields(m_table);
    }

    CMdbRecovery& Engine() { return *m_engine; }
    Table& GetTable() { return m_table; }
    RowReadContext& Context() { return m_context; }

    // The row text of a slot of data page `page` (counted from 0) and the reader's result.
    std::pair<int, std::string> RowText(int page, int slot)
    {
        // The current data page is set and the page loaded into the table's own buffer before
        // ReadRowAt, which is given the table and slot only.
        m_table.m_nCurDataPage = page;
        m_engine->ReadPage(m_table.m_ucPageBuffer, m_table.m_vDataPages[static_cast<std::size_t>(page)]);
        std::string text;
        const int result = m_engine->ReadRowAt(&m_table, slot, &text, m_context);
        return {result, text};
    }

    // The record-list row of the same slot, or nothing when the slot shows none.
    std::optional<RecordPageRow> Record(int page, int slot)
    {
        m_table.m_nCurDataPage = page;
        m_engine->ReadPage(m_table.m_ucPageBuffer, m_table.m_vDataPages[static_cast<std::size_t>(page)]);
        RecordPageRow row;
        // A false return from ReadRecordAt means the slot shows no record-list row, returned as
        // nullopt.
        if (!m_engine->ReadRecordAt(m_table, slot, m_context, row))
            return std::nullopt;
        return row;
    }

private:
    test_bytes::ScratchDir m_dir;
    std::unique_ptr<CMdbRecovery> m_engine;
    Table m_table;
    RowReadContext m_context;
};

// Jet 4 columns: 0 id (long), 1 flag (yes/no), 2 name (text, variable index 0), 3 note (text,
// variable index 1).
std::vector<Column> Jet4Columns()
{
    // The yes/no column has size 0 at fixed offset 4 and no bytes in the fixed area, which holds
    // only the 4-byte id; its value comes from its null-mask bit.
    return {MakeColumn("id", 4, 0, 4, true, 0, -1), MakeColumn("flag", 1, 1, 0, true, 4, -1),
            MakeColumn("name", 10, 2, 100, false, 0, 0), MakeColumn("note", 10, 3, 100, false, 0, 1)};
}

Bytes Jet4Row(int id, bool flag, std::string_view name, std::string_view note)
{
    // Columns 0, 2 and 3 always have their null-mask bit set; the flag is stored only as bit 1, so
    // flag = false reads as "0".
    RowSpec spec{4, Le(static_cast<std::uint64_t>(id), 4), {Utf16(name), Utf16(note)}, {0, 2, 3}};
    if (flag)
        spec.present.push_back(1);
    return BuildRow(spec, jet::kJet4Format.row);
}

// Each value is followed by kRowSeparator, or by kRowDeletedSeparator when deleted, except after
// the columns in plainAfter (default column 1, the yes/no column of Jet4Columns).
// Text({"8","0","old","y"}, true) gives 8, deleted separator, 0, plain separator, old and y each
// with the deleted separator.
std::string Text(std::initializer_list<const char*> values, bool deleted = false,
                 std::initializer_list<int> plainAfter = {1})
{
    std::string out;
    int c = 0;
    for (const char* v : values) {
        out += v;
        const bool plain = std::find(plainAfter.begin(), plainAfter.end(), c) != plainAfter.end();
        out += deleted && !plain ? kRowDeletedSeparator : kRowSeparator;
        ++c;
    }
    return out;
}

}  // namespace

TEST(RowText, SlotsOfAJet4Page)
{
    const Bytes live = Jet4Row(7, true, "abc", "x");
    const Bytes gone = Jet4Row(8, false, "old", "y");
    // Page 1 holds a pointer to the row that Access moved to page 2, slot 1.
    const auto page0 = BuildDataPage(4, kTdefPage,
                                     {{live},
                                      {gone, jet::kSlotDeleted | jet::kSlotLookup},
                                      {MovedRowPointer(2, 1), jet::kSlotLookup},
                                      {gone, jet::kSlotDeleted},
                                      {MovedRowPointer(3, 0), jet::kSlotLookup},
                                      {BuildRow({0, {}, {}, {}}, jet::kJet4Format.row)},
                                      {BuildRow({5, Le(1, 4), {}, {0}}, jet::kJet4Format.row)},
                                      {Bytes{}, jet::kSlotDeleted | jet::kSlotLookup}});
    // Slot 1 of this page is where the pointer in slot 2 of the first page leads (file page 2, row
    // 1); its own flag is kSlotDeleted.
    const auto page1 = BuildDataPage(4, kTdefPage,
                                     {{Jet4Row(9, false, "p", "q")},
                                      {Jet4Row(10, true, "moved", "here"), jet::kSlotDeleted}});
    // File page 3, owned by definition page 3, is where the pointer in slot 4 leads; the expected
    // empty text shows that a moved row in another table's page is not shown.
    const auto otherTable = BuildDataPage(4, kTdefPage + 1, {{Jet4Row(11, true, "other", "t")}});
    BuiltFile file(4, {page0, page1, otherTable}, Jet4Columns(), 4, 10);

    struct Case {
        const char* name;
        int page;
        int slot;
        int result;
        std::string text;
    } cases[] = {
        {"live row", 0, 0, 1, Text({"7", "1", "abc", "x"})},
        {"both flags: deleted, marked after every value but yes/no", 0, 1, 1,
         Text({"8", "0", "old", "y"}, true)},
        {"pointer: the moved row, live", 0, 2, 1, Text({"10", "1", "moved", "here"})},
        {"0x8000 alone and not led to: deleted", 0, 3, 1, Text({"8", "0", "old", "y"}, true)},
        {"pointer into another table's page: nothing", 0, 4, 1, ""},
        {"no column: 0", 0, 5, 0, ""},
        {"more columns than the table has: rejected", 0, 6, 1, ""},
        {"deleted slot without bytes: nothing", 0, 7, 1, ""},
        {"place of a moved row: shown through its pointer only", 1, 1, 1, ""},
        {"plain row on the second page", 1, 0, 1, Text({"9", "0", "p", "q"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, text] = file.RowText(c.page, c.slot);
        EXPECT_EQ(result, c.result);
        // Text is only compared when the read returns non-zero; the zero-column row returns 0 and
        // its text is not checked.
        if (result != 0) {
            EXPECT_EQ(text, c.text);
        }
        // The record list takes the same row from the decoded fields.
        const std::optional<RecordPageRow> record = file.Record(c.page, c.slot);
        // A record exists exactly for reads that returned 1 with non-empty text, so rejected rows,
        // empty slots and a moved row's own place give none.
        ASSERT_EQ(record.has_value(), result == 1 && !c.text.empty());
        if (record) {
            // Column 1 is the yes/no column, which the deleted marker never follows.
            std::string joined;
            // The record's values are joined back into row text, nulls as kRowTextNull, with the
            // deleted separator after every column but 1, and must equal the text ReadRowAt gave.
            for (std::size_t v = 0; v < record->m_vValues.size(); ++v)
                joined += record->m_vValues[v].value_or(kRowTextNull) +
                          (record->m_bDeleted && v != 1 ? kRowDeletedSeparator : kRowSeparator);
            EXPECT_EQ(joined, c.text);
        }
    }
}

TEST(RowText, ColumnsOfOneRow)
{
    // Here the yes/no column is column 3 at fixed offset 5, after the one-byte column, and note
    // uses variable index 2 while index 1 holds a value no column reads.
    const std::vector<Column> columns = {
        MakeColumn("id", 4, 0, 4, true, 0, -1),   MakeColumn("b", 2, 1, 1, true, 4, -1),
        MakeColumn("name", 10, 2, 100, false, 0, 0), MakeColumn("flag", 1, 3, 0, true, 5, -1),
        MakeColumn("note", 10, 4, 100, false, 0, 2),  // index 1 belonged to a deleted column
    };
    struct Case {
        const char* name;
        RowSpec spec;
        std::string text;
    } cases[] = {
        {"fixed byte ending the fixed area, values by their own variable index",
         {5, Cat({Le(3, 4), Le(200, 1)}), {Utf16("ab"), Utf16("gone"), Utf16("cd")}, {0, 1, 2, 3, 4}},
         Text({"3", "200", "ab", "1", "cd"}, false, {3})},
        {"row stored before columns were added",
         {2, Cat({Le(3, 4), Le(200, 1)}), {}, {0, 1}},
         Text({"3", "200", "NULL", "0", "NULL"}, false, {3})},
        {"null values",
         {5, Cat({Le(3, 4), Le(200, 1)}), {Bytes{}, Bytes{}, Utf16("cd")}, {4}},
         Text({"NULL", "NULL", "NULL", "0", "cd"}, false, {3})},
        {"zero-length values are values, the last one at the end of the variable data",
         {5, Cat({Le(3, 4), Le(200, 1)}), {Bytes{}, Bytes{}, Bytes{}}, {0, 1, 2, 3, 4}},
         Text({"3", "200", "", "1", ""}, false, {3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own one-page file with a five-column table and a row count of 1.
        BuiltFile file(4, {BuildDataPage(4, kTdefPage, {{BuildRow(c.spec, jet::kJet4Format.row)}})}, columns, 5, 1);
        const auto [result, text] = file.RowText(0, 0);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(text, c.text);
    }
}

TEST(RowText, Jet3RowsAndTheirMarker)
{
    const std::vector<Column> columns = {MakeColumn("id", 4, 0, 4, true, 0, -1),
                                         MakeColumn("name", 10, 1, 255, false, 0, 0),
                                         MakeColumn("flag", 1, 2, 0, true, 4, -1),
                                         MakeColumn("note", 10, 3, 255, false, 0, 1)};
    // A 300-byte note makes the row pass 256 bytes, so BuildRow adds a Jet 3 jump entry that the
    // reader must follow to reach the note's start past byte 255.
    const std::string longNote(300, 'n');
    const Bytes row = BuildRow({4, Le(5, 4), {Ascii("abc"), Ascii(longNote)}, {0, 1, 3}}, jet::kJet3Format.row);
    // The same row bytes sit in both slots; only the flags of slot 1 mark it deleted.
    const auto page = BuildDataPage(3, kTdefPage, {{row}, {row, jet::kSlotDeleted | jet::kSlotLookup}});
    BuiltFile file(3, {page}, columns, 4, 2);

    const std::string values[] = {"5", "abc", "0", longNote};
    std::string live;
    std::string deleted;
    for (int c = 0; c < 4; ++c) {
        live += values[c] + kRowSeparator;
        // Column 2 is the yes/no column here, the one the deleted marker never follows.
        deleted += values[c] + (c == 2 ? kRowSeparator : kRowDeletedSeparator);
    }
    EXPECT_EQ(file.RowText(0, 0).second, live);
    EXPECT_EQ(file.RowText(0, 1).second, deleted);
}

namespace {

// Pages of rows of one long column numbered from 0 in reading order; the first `deleted` slots
// of the table hold deleted rows.
std::vector<test_bytes::PageBuilder> NumberedPages(std::initializer_list<int> slotsPerPage,
                                                   int deleted = 0)
{
    std::vector<test_bytes::PageBuilder> pages;
    int next = 0;
    // next runs across pages, so each row's long value is its reading-order number over the whole
    // table, and a slot's flags are deleted and lookup while next < deleted.
    for (int slots : slotsPerPage) {
        std::vector<Slot> rows;
        for (int s = 0; s < slots; ++s, ++next)
            rows.push_back({BuildRow({1, Le(static_cast<std::uint64_t>(next), 4), {}, {0}, false},
                                     jet::kJet4Format.row),
                            next < deleted ? jet::kSlotDeleted | jet::kSlotLookup : 0});
        pages.push_back(BuildDataPage(4, kTdefPage, rows));
    }
    return pages;
}

// Record-list rows as "value" or "value deleted".
std::vector<std::string> Numbers(int from, int count, int deletedBelow = 0)
{
    std::vector<std::string> out;
    for (int i = from; i < from + count; ++i)
        out.push_back(std::to_string(i) + (i < deletedBelow ? " deleted" : ""));
    return out;
}

std::vector<std::string> Shown(const std::vector<RecordPageRow>& rows)
{
    std::vector<std::string> out;
    for (const RecordPageRow& row : rows) {
        std::string text;
        for (const std::optional<std::string>& value : row.m_vValues)
            text += value.value_or("(null)");
        out.push_back(text + (row.m_bDeleted ? " deleted" : ""));
    }
    return out;
}

}  // namespace

TEST(ReadNextRecords, PagesOfTheRecordListRunToTheTablesLastSlot)
{
    struct Case {
        const char* name;
        std::vector<test_bytes::PageBuilder> pages;
        int rowCount;  // the definition's, which paging does not use
        int calls;     // list pages read; the last one is checked
        std::vector<std::string> shown;
        // From these cases a list page holds 100 rows: three pages of 40 give 40 + 40 + 20, ending
        // at slot 20 of data page 2 with 20 slots left, so the result is 1.
        int result;    // 1: slots left after the page; 0: it reached the table's last slot
        int curSlot;
        int curDataPage;
    } cases[] = {
        {"definition counts 0 rows, one page of 5 deleted rows", NumberedPages({5}, 5), 0, 1,
         Numbers(0, 5, 5), 0, 5, 0},
        {"row count 30, three pages of 40: a full page across them", NumberedPages({40, 40, 40}),
         30, 1, Numbers(0, 100), 1, 20, 2},
        {"second list page of 250 rows in pages of 60", NumberedPages({60, 60, 60, 60, 10}), 250,
         2, Numbers(100, 100), 1, 20, 3},
        {"exactly 100 rows, last page full: nothing left after the first list page",
         NumberedPages({50, 50}), 100, 1, Numbers(0, 100), 0, 50, 1},
        {"a last data page without slots is no further page", NumberedPages({100, 0}), 100, 1,
         Numbers(0, 100), 0, 0, 1},
        {"deleted rows do not use up the definition's count: the last live rows are reached",
         NumberedPages({60, 60}, 10), 110, 2, Numbers(100, 20), 0, 60, 1},
        {"a count above the rows there are ends at the last slot", NumberedPages({30}), 500, 1,
         Numbers(0, 30), 0, 30, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltFile file(4, c.pages, {MakeColumn("n", 4, 0, 4, true, 0, -1)}, 1, c.rowCount);
        Table& table = file.GetTable();
        // Paging begins with no current data page, before the first call.
        table.m_nCurDataPage = -1;
        std::vector<RecordPageRow> rows;
        int result = -1;
        for (int call = 0; call < c.calls; ++call)
            result = file.Engine().ReadNextRecords(&table, rows, file.Context());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Shown(rows), c.shown);
        EXPECT_EQ(table.m_nRowCount, c.rowCount) << "the definition's count stays as read";
        EXPECT_EQ(table.m_nCurSlot, c.curSlot);
        EXPECT_EQ(table.m_nCurDataPage, c.curDataPage);
    }
}

TEST(ReadNextRecords, StopsAndEmptyTables)
{
    BuiltFile file(4, NumberedPages({10}), {MakeColumn("n", 4, 0, 4, true, 0, -1)}, 1, 10);
    Table& table = file.GetTable();
    std::vector<RecordPageRow> rows;

    table.m_nCurRow = 3;
    table.m_nCurSlot = 3;
    g_objProgressInfo.m_bStop = true;
    // With the stop flag set the call returns -1 and leaves the row and slot cursors as they were;
    // the flag is cleared again before the next read.
    EXPECT_EQ(file.Engine().ReadNextRecords(&table, rows, file.Context()), -1);
    g_objProgressInfo.m_bStop = false;
    EXPECT_EQ(table.m_nCurRow, 3);
    EXPECT_EQ(table.m_nCurSlot, 3);

    // A table with no data pages also returns -1 and yields no rows.
    table.m_vDataPages.clear();
    EXPECT_EQ(file.Engine().ReadNextRecords(&table, rows, file.Context()), -1);
    EXPECT_EQ(Shown(rows), std::vector<std::string>{});
}
