/*
 * Reads and checks the header of one data-page row and answers where its values lie. Parse stores
 * the page, the format and the derived positions: column count, null-mask length, variable-value
 * count, jump count, the offset table's first entry, the EOD and the fixed-area end. Every later
 * query reads the same page through those positions, so the queries depend on the state a
 * successful Parse leaves. Variable offsets go through VarEntry, which adds 256 for each jump
 * entry a Jet 3 row has passed. SlotKindOf sorts a slot word by its two flag bits.
 */
#include "reader/row_layout.h"

#include <algorithm>

#include "reader/bounded_read.h"
#include "reader/table.h"

namespace {
// A Jet 3 offset is one byte; the jump table counts how often an offset passed a multiple of it.
constexpr int kJumpSegment = 256;

// Width 2 reads a word. Any other width reads a signed byte and masks it to 0..255, so an offset
// above 127 does not turn negative.
int ReadUnsigned(const PageBuffer& page, int pos, int width)
{
    std::int32_t value = 0;
    if (width == 2) {
        SafeReadWord(page, pos, value);
    } else {
        SafeReadByte(page, pos, value);
        value &= 0xFF;
    }
    return value;
}
}  // namespace

const jet::RowFormat* RowFormatForVersion(int version)
{
    return version == 3 || version == 4 ? &jet::FormatFor(version).row : nullptr;
}

SlotKind SlotKindOf(int slotWord)
{
    const bool high = (slotWord & jet::kSlotDeleted) != 0;
    const bool pointer = (slotWord & jet::kSlotLookup) != 0;
    // Both bits are tested first, so a word carrying both is never taken as a pointer or a moved
    // row.
    if (high && pointer) {
        return SlotKind::Deleted;
    }
    if (pointer) {
        return SlotKind::Pointer;
    }
    if (high) {
        return SlotKind::MovedRow;
    }
    return SlotKind::Plain;
}

bool RowLayout::Parse(const PageBuffer& page, int rowStart, int rowEnd,
                      const jet::RowFormat& format, int maxCols, bool hasVarColumns)
{
    m_pPage = &page;
    m_pFormat = &format;
    m_nRowStart = rowStart;
    m_nRowEnd = rowEnd;
    m_nNoVarCols = 0;
    m_nJumps = 0;

    std::int32_t numCols = 0;
    if (format.nColCountWidth == 2) {
        SafeReadWord(page, rowStart, numCols);
    } else {
        SafeReadByte(page, rowStart, numCols);  // signed: a count above 127 is damage
    }
    if (numCols < 0 || numCols > maxCols || numCols > kMaxRowColumns) {
        return false;
    }
    m_nNumCols = numCols;
    // One mask bit per column, rounded up to whole bytes: 9 columns give 8 / 8 + 1 = 2 bytes. Zero
    // columns give -1 / 8 + 1 = 1 byte, because the division truncates toward zero.
    m_nMaskLength = (numCols - 1) / 8 + 1;

    // The variable-value count lies just below the null mask. With rowEnd 99, a 2-byte mask and
    // width 1, it sits at 97 and the mask fills 98..99.
    const int varCountPos = rowEnd - m_nMaskLength - format.nOffsetWidth + 1;
    if (hasVarColumns) {
        m_nNoVarCols = ReadUnsigned(page, varCountPos, format.nOffsetWidth);
    }
    if (m_nNoVarCols > m_nNumCols) {
        return false;
    }

    const int rowLength = rowEnd - rowStart + 1;
    if (format.bJumpTable && hasVarColumns && rowLength > 1) {
        // A 600-byte row gives 599 / 256 = 2 jump entries.
        m_nJumps = (rowLength - 1) / kJumpSegment;
    }
    // One byte per jump entry lies between the offset table and the variable-value count.
    m_nEntry0Pos = varCountPos - m_nJumps - format.nOffsetWidth;
    // The number of jump entries follows the row's size, so the last one may be a dummy that
    // no offset reaches.
    if (m_nJumps > 0 && (m_nEntry0Pos - rowStart - m_nNoVarCols) / kJumpSegment < m_nJumps) {
        --m_nJumps;
    }

    const int dataLength = rowLength - m_nMaskLength;  // the row without its null mask
    // The EOD is offset entry NoVarCols. Without variable values, the data runs up to the null
    // mask.
    m_nEOD = m_nNoVarCols > 0 ? VarEntry(m_nNoVarCols) : dataLength;
    if (m_nEOD < 0 || m_nEOD > rowEnd - rowStart) {
        return false;
    }
    m_nFixedAreaEnd = m_nNoVarCols > 0 ? VarEntry(0) : dataLength;
    // An empty fixed area stays 0. Otherwise its last byte must not lie past the EOD.
    const int fixedColEnd = m_nFixedAreaEnd == 0 ? 0 : m_nFixedAreaEnd - 1;
    if (fixedColEnd < 0 || fixedColEnd > m_nEOD) {
        return false;
    }
    return true;
}

bool RowLayout::IsPresent(int colNum) const
{
    if (colNum < 0 || colNum >= m_nNumCols) {
        return false;
    }
    std::int32_t maskByte = 0;
    // Column 10 reads the second mask byte and tests bit 2.
    SafeReadByte(*m_pPage, m_nRowEnd - m_nMaskLength + 1 + colNum / 8, maskByte);
    return (maskByte & (1 << (colNum % 8))) != 0;
}

int RowLayout::OffsetEntryRaw(int i) const
{
    // Offset entries run from entry 0 toward the row start, each nOffsetWidth bytes below the one
    // before.
    return ReadUnsigned(*m_pPage, m_nEntry0Pos - i * m_pFormat->nOffsetWidth,
                        m_pFormat->nOffsetWidth);
}

int RowLayout::JumpsBefore(int i) const
{
    // Jump entry j holds the index of the first offset-table entry at or past (j + 1) * 256.
    int used = 0;
    while (used < m_nJumps) {
        std::int32_t first = 0;
        // Jump entries lie directly below the variable-value count, one byte each. Counting stops
        // at the first entry whose index passes i, so the entries are taken as ascending.
        SafeReadByte(*m_pPage, m_nRowEnd - m_nMaskLength - 1 - used, first);
        if ((first & 0xFF) > i) {
            break;
        }
        ++used;
    }
    return used;
}

int RowLayout::VarEntry(int i) const
{
    const int raw = OffsetEntryRaw(i);
    // A raw offset of 10 after two jump entries gives 10 + 512 = 522.
    return m_nJumps > 0 ? raw + kJumpSegment * JumpsBefore(i) : raw;
}

int RowLayout::FixedValuePos(const Column& column, int fixedOrdinal) const
{
    // A fixed column whose ordinal passes the row's own fixed-column count has no bytes in this
    // row.
    if (!IsPresent(column.m_nColNum) || fixedOrdinal > RowFixedCols()) {
        return -1;
    }
    const int start = m_pFormat->nFixedAreaStart + column.m_nFixedOffset;
    if (column.m_nFixedOffset < 0 || column.m_nSize < 0 ||
        start + column.m_nSize > m_nFixedAreaEnd) {
        return -1;
    }
    return m_nRowStart + start;
}

bool RowLayout::VarValueRange(const Column& column, int& pos, int& length) const
{
    const int index = column.m_nVarIndex;
    if (!IsPresent(column.m_nColNum) || index < 0 || index >= m_nNoVarCols) {
        return false;
    }
    const int start = VarEntry(index);
    const int end = VarEntry(index + 1);
    // A zero-length value may start at the end of the variable data.
    if (start < m_nFixedAreaEnd || end < start || end > m_nEOD) {
        return false;
    }
    pos = m_nRowStart + start;
    length = end - start;
    return true;
}

bool RowLayout::FitsColumns(const std::vector<Column>& columns) const
{
    int claimedVarCols = 0;
    int fixedValuesEnd = m_pFormat->nFixedAreaStart;
    // A column number below the row's count that no column claims counts as a deleted column.
    std::vector<bool> defined(static_cast<std::size_t>(m_nNumCols), false);
    for (const Column& column : columns) {
        if (column.m_nColNum < 0 || column.m_nColNum >= m_nNumCols) {
            continue;
        }
        defined[static_cast<std::size_t>(column.m_nColNum)] = true;
        if (!column.m_bFixed) {
            ++claimedVarCols;
        } else if (column.m_nType != jet::kTypeYesNo) {
            fixedValuesEnd = std::max(fixedValuesEnd, m_pFormat->nFixedAreaStart +
                                                          column.m_nFixedOffset + column.m_nSize);
        }
    }
    const int deletedCols = static_cast<int>(std::count(defined.begin(), defined.end(), false));
    // With 3 claimed variable columns and 2 unclaimed numbers, the row's count must be 3 to 5.
    if (m_nNoVarCols < claimedVarCols || m_nNoVarCols > claimedVarCols + deletedCols) {
        return false;
    }
    if (m_nFixedAreaEnd < fixedValuesEnd) {
        return false;
    }
    if (m_nNoVarCols == 0) {
        return true;
    }
    // A fixed area longer than the claimed values is accepted only when a deleted column could
    // fill the extra bytes.
    if (m_nFixedAreaEnd != fixedValuesEnd && deletedCols == 0) {
        return false;
    }
    // The variable values end before the offset table that locates them begins.
    const int offsetTableStart = m_nEntry0Pos - m_nNoVarCols * m_pFormat->nOffsetWidth;
    if (m_nRowStart + m_nEOD > offsetTableStart) {
        return false;
    }
    for (int i = 0; i < m_nNoVarCols; ++i) {
        // The offsets must never decrease, so no value gets a negative length.
        if (VarEntry(i) > VarEntry(i + 1)) {
            return false;
        }
    }
    return true;
}
