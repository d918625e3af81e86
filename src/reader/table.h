#pragma once
// The records that carry a recovered table through the program: Table, Column, the page list
// entry and the current-row field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/page_buffer.h"

// A column name keeps at most 259 characters, each up to four bytes in UTF-8, and the NUL.
constexpr int kColumnNameChars = 259;
constexpr int kColumnNameBytes = 4 * kColumnNameChars + 1;

struct Column {
    char m_szName[kColumnNameBytes] = {};  // UTF-8, NUL-terminated
    std::int32_t m_nType = -1;
    std::int32_t m_nSize = 0;  // bytes
    std::int32_t m_nColNum = -1;
    bool m_bFixed = false;
    // The descriptor's auto-number flag: only such a long-integer column is a COUNTER.
    bool m_bAutoNumber = false;
    // Jet 4 stores text two bytes per character, so its size counts twice the characters.
    bool m_bTwoByteChars = false;
    std::int32_t m_nFixedOffset = -1;
    std::int32_t m_nPrecision = 0;
    std::int32_t m_nScale = 0;
    // Index of the column's entry in a row's variable-offset table, from its descriptor. Rows of a
    // table with a deleted column can only be read right through it.
    std::int32_t m_nVarIndex = -1;
    // A calculated column (Access 2010 and later) stores the value Access computed, wrapped in a
    // header of its own; m_nType is then the type of that result.
    bool m_bCalculated = false;
};

// Length of a text column in characters, the figure TEXT(n) takes.
inline std::int32_t TextLengthInChars(const Column& column) {
    return column.m_bTwoByteChars ? column.m_nSize / 2 : column.m_nSize;
}

// What a table is to the program. The catalog and the query definitions are kept beside the
// user's tables for the query rebuilding only: never shown, counted or exported as the user's.
enum class TableRole { User, Catalog, QueryDefinitions };

struct Table {
    std::int32_t m_nTDEFPage = -1;
    std::int32_t m_nType = -1;
    std::int32_t m_nMaxCols = 0;
    std::int32_t m_nNumCols = 0;
    std::int32_t m_nRowCount = 0;
    std::int32_t m_nCurRow = 0;
    std::int32_t m_nCurSlot = 0;
    std::int32_t m_nCurDataPage = -1;
    std::int32_t m_nExportedRows = 0;
    std::string m_strName;
    TableRole m_eRole = TableRole::User;
    // The name is the provisional "Recovered Table ..." one: no catalog row named the table.
    bool m_bProvisionalName = false;
    std::vector<std::int32_t> m_vDataPages;
    // Those of m_vDataPages that the table's usage map no longer lists: pages Access freed that
    // still name the table as their owner. Their rows are read as deleted rows. Sorted.
    std::vector<std::int32_t> m_vFreedDataPages;
    // Rows of those pages (page number << 16 | slot) that do not fit the table's definition:
    // what a freed page's slots hold once it served something else. They are not the table's
    // rows and are never read as such. Sorted.
    std::vector<std::int64_t> m_vForeignFreedRows;
    std::vector<Column> m_vColumns;
    PageBuffer m_ucPageBuffer;  // not initialised: the row readers fill it
    std::string m_strCreateTable;
    // Where the last export put the table: its CSV file's name in "Tables", or its name in the
    // output database; empty when it was not written.
    std::string m_strExportedAs;
    // Why the last export could not write the table; none when it could.
    std::optional<std::string> m_strExportFailure;
};

// Members ordered by size: one entry per page of the file, and 24 bytes where the declaration
// order of the names would pad it to 32.
struct PageMetaData {
    std::int64_t m_nFileOffset = 0;  // 64-bit: files may pass 2 GB
    std::int32_t m_nPageNo = 0;
    std::int32_t m_nNxtPg_OR_TDEFptr = -1;
    std::int16_t m_siPageType = 0;
    std::int16_t m_siRows = 0;
};

// A decoded value: its text, or null when the row holds no value for the column or the value
// cannot be read. Null is this flag, never a text: "NULL", "" and marker texts are values like
// any other. The text keeps its room when the value turns null, as a row's fields are decoded
// into again row after row.
struct DecodedValue {
    std::string text;
    bool null = true;

    void SetNull() {
        text.clear();
        null = true;
    }
    // The emptied text of a value about to be written: the value is no longer null.
    std::string& Start() {
        text.clear();
        null = false;
        return text;
    }
    void Set(std::string_view value) { Start().assign(value); }
};

struct Field {
    std::int32_t m_nPresent = -1;
    std::int32_t m_nSize = 0;
    DecodedValue m_value;
};

// The current row's decoded values live in each row reader's own RowReadContext (reader/rows.h),
// not in a program-wide list that a record-page load and an export could share.
