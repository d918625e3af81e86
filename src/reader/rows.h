#pragma once
// Rows as the rest of the program receives them: the row text with its separators, the rows of a
// record-list page, and the working state of one row reader. The record list and each export
// own their own reader state, so a record-page load and an export can never write into each
// other's current row.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "reader/page_buffer.h"
#include "reader/table.h"

// A row text is each column's value followed by a separator; in a deleted row the separator
// after every value of a column other than yes/no carries the deleted marker. It is a text to
// read by eye: a null stands in it as kRowTextNull, which a text value may hold as well, and a
// value may hold the separator, so every program reader takes the values from the fields.
inline constexpr char kRowSeparator[] = "@##@#$~##%";
inline constexpr char kRowDeletedSeparator[] = "@##@#$~##%PlovexDeleted";
inline constexpr char kRowDeletedMarker[] = "PlovexDeleted";
inline constexpr char kRowTextNull[] = "NULL";
// Rows per record-list page.
inline constexpr int kRecordsPerPage = 100;

struct RowReadContext {
    // The current row's values, indexed by column number and sized to the table's maximum
    // column count by whoever starts reading a table.
    std::vector<Field> m_vFields;
    // OLE values as the file stores them, wrapper included, instead of extracted to files: the
    // Access export writes them back exactly so. A value that cannot be read is then absent.
    bool m_bStoredOleValues = false;
    // The page of a row that Access moved away from its slot, so that the table's own page
    // buffer keeps the page being walked.
    PageBuffer m_ucMovedRowPage;

    // Where the table's moved rows really lie (page number * 256 + row number), gathered from
    // its pointer slots the first time a page scan meets such a place.
    const Table* m_pMovedRowsOf = nullptr;
    std::unordered_set<std::int64_t> m_setMovedRowPlaces;

    // Starts the reading of a table: the current row gets one default entry per column, and
    // the moved rows of an earlier table are forgotten.
    void ResetFields(const Table& table)
    {
        m_vFields.assign(static_cast<std::size_t>(table.m_nMaxCols > 0 ? table.m_nMaxCols : 0),
                         Field{});
        m_pMovedRowsOf = nullptr;
        m_setMovedRowPlaces.clear();
    }
};

// One row of a record-list page, taken from the decoded fields rather than from the row text, so
// that a value holding the separator stays one value.
struct RecordPageRow {
    // In the order of the table's columns; nullopt for a null.
    std::vector<std::optional<std::string>> m_vValues;
    bool m_bDeleted = false;
};

// Where the row of a slot lies, once a moved row's pointer has been followed.
struct RowLocation {
    const PageBuffer* page = nullptr;  // the table's page buffer or the context's moved-row page
    int rowStart = 0;
    int rowEnd = 0;                    // inclusive
    int marker = 0;                    // the slot word of a deleted row, else 0
};
