#pragma once
// Where the parts of one data-page row lie. Rows sit from the end of a data page downwards; a
// row holds its column count, the fixed-length values, the variable-length values, the offset
// table of the variable values (Jet 3 with its jump table), the variable-value count and the
// null mask. Every reader of rows (the row text and the exports) goes through RowLayout, so the
// header checks that reject a damaged row exist once. The per-version sizes are
// jet::JetFormat::row.
#include <cstdint>
#include <vector>

#include "jet/format.h"
#include "reader/page_buffer.h"

struct Column;

// The row format of a file version (3 or 4); null for any other version.
const jet::RowFormat* RowFormatForVersion(int version);

// Rows whose column count passes this are damaged, whatever the table says.
inline constexpr int kMaxRowColumns = 256;

// What a slot word says about its row.
enum class SlotKind {
    Plain,      // no flag: a live row in place
    Pointer,    // lookup bit alone: the slot holds a pointer to where the row really lies
    MovedRow,   // deleted bit alone: the real place of a moved row, or a deleted row
    Deleted,    // both bits: a deleted row
};

SlotKind SlotKindOf(int slotWord);

// The header of one row, read and checked.
class RowLayout {
public:
    // Reads the header of the row lying from rowStart to rowEnd (inclusive) in page. maxCols is
    // the table's maximum column count; hasVarColumns tells whether the table has variable-length
    // columns (only then does the row carry an offset table). False when the row is rejected:
    // its column count, variable-value count or derived positions are out of range.
    bool Parse(const PageBuffer& page, int rowStart, int rowEnd, const jet::RowFormat& format,
               int maxCols, bool hasVarColumns);

    int NumCols() const { return m_nNumCols; }
    int NoVarCols() const { return m_nNoVarCols; }
    int RowFixedCols() const { return m_nNumCols - m_nNoVarCols; }
    // End of the variable data, counted from the row start.
    int EOD() const { return m_nEOD; }
    // First byte after the fixed area, counted from the row start.
    int FixedAreaEnd() const { return m_nFixedAreaEnd; }

    // The null-mask bit of a column number: true when the row holds a value for it (for a yes/no
    // column, its value). False for a column number beyond the row's column count.
    bool IsPresent(int colNum) const;

    // Offset-table entry i (0 to NoVarCols()), counted from the row start. Entry 0 is where the
    // first variable value begins, entry i where value i - 1 ends, the last entry is the EOD.
    int VarEntry(int i) const;

    // Page position of a fixed column's value, or -1 when the row holds no bytes for it.
    // fixedOrdinal counts the table's fixed columns from 1 in column order.
    int FixedValuePos(const Column& column, int fixedOrdinal) const;

    // Page position and length of a variable column's value, found by the column's own index in
    // the offset table; false when the row holds no value for it or its offsets are out of range.
    bool VarValueRange(const Column& column, int& pos, int& length) const;

    // True when the header agrees with the table's columns as a row of this table does: its
    // variable offsets lie in order between the fixed area and the offset table; its
    // variable-value count is that of the variable columns it claims, or more by at most the
    // claimed column numbers the definition no longer has (older rows keep a deleted column's
    // place); and its fixed area ends where the fixed values it claims end, or later only where
    // a deleted column may still hold bytes. Checked against the columns in `columns`.
    bool FitsColumns(const std::vector<Column>& columns) const;

private:
    int OffsetEntryRaw(int i) const;
    int JumpsBefore(int i) const;

    const PageBuffer* m_pPage = nullptr;
    const jet::RowFormat* m_pFormat = nullptr;
    int m_nRowStart = 0;
    int m_nRowEnd = 0;
    int m_nNumCols = 0;
    int m_nMaskLength = 0;
    int m_nNoVarCols = 0;
    int m_nEOD = 0;
    int m_nFixedAreaEnd = 0;
    // Jet 3 rows longer than 256 bytes: where entry 0 lies and how many jump entries count.
    int m_nEntry0Pos = 0;
    int m_nJumps = 0;
};
