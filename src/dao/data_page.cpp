/*
 * Builds one data page at a time in memory and reads rows back out of finished pages. Rows are
 * copied downward from the page end while two-byte offsets grow upward from kDataRowTableOffset,
 * so each row ends where the row before it starts.
 */
#include "dao/data_page.h"

#include <algorithm>

#include "jet/format.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

void DataPageBuilder::Reset(std::uint32_t owner) {
    m_page.assign(kPageSize, 0);
    m_page[0] = kPageData;
    m_page[1] = kPageMarker;
    Put16(m_page, kDataFreeSpaceOffset, kDataInitialFreeSpace);
    Put32(m_page, kPageLinkOffset, owner);
    m_rows = 0;
    m_freeEnd = kPageSize;
}

bool DataPageBuilder::CanHold(std::size_t rowSize) const {
    // Adding a row also adds one offset slot, so the gap between the slot table's new end and
    // m_freeEnd must still hold the row.
    const std::size_t tableEnd = kDataRowTableOffset + 2 * (m_rows + 1);
    return m_rows < kMaxRowsPerDataPage && rowSize <= m_freeEnd && m_freeEnd - rowSize >= tableEnd;
}

std::optional<std::uint8_t> DataPageBuilder::TryAdd(std::span<const std::uint8_t> row) {
    if (!CanHold(row.size())) return std::nullopt;
    m_freeEnd -= row.size();
    std::copy(row.begin(), row.end(), m_page.begin() + static_cast<std::ptrdiff_t>(m_freeEnd));
    Put16(m_page, kDataRowTableOffset + 2 * m_rows, m_freeEnd);
    ++m_rows;
    Put16(m_page, kDataRowCountOffset, m_rows);
    Put16(m_page, kDataFreeSpaceOffset, m_freeEnd - (kDataRowTableOffset + 2 * m_rows));
    return static_cast<std::uint8_t>(m_rows - 1);
}

std::size_t RowCountOf(std::span<const std::uint8_t> page) {
    return Get16(page, kDataRowCountOffset);
}

std::optional<std::span<const std::uint8_t>> FindRow(std::span<const std::uint8_t> page,
                                                     std::size_t row) {
    if (page.size() < kPageSize || row >= RowCountOf(page) || row >= kMaxRowsPerDataPage)
        return std::nullopt;
    const std::uint16_t word = Get16(page, kDataRowTableOffset + 2 * row);
    if (word & kSlotDeleted) return std::nullopt;
    const std::size_t start = word & kSlotOffsetMask;
    std::size_t end = kPageSize;
    // Row N ends where row N−1 begins. With rows of 100 and 40 bytes, row 0 spans the last 100
    // bytes of the page and row 1 the 40 bytes below them.
    if (row > 0) end = Get16(page, kDataRowTableOffset + 2 * (row - 1)) & kSlotOffsetMask;
    if (start >= end || end > kPageSize || start < kDataRowTableOffset) return std::nullopt;
    return page.subspan(start, end - start);
}

}  // namespace tw::dao
