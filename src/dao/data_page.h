// Data pages: rows packed from the end of the page downwards, with the row-offset table after
// the header. Used for table rows, long values and usage maps alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dao/bytes.h"

namespace tw::dao {

class DataPageBuilder {
public:
    explicit DataPageBuilder(std::uint32_t owner = 0) { Reset(owner); }
    void Reset(std::uint32_t owner);
    // Adds a row; nullopt when it does not fit (or the page holds the most rows allowed).
    std::optional<std::uint8_t> TryAdd(std::span<const std::uint8_t> row);
    bool CanHold(std::size_t rowSize) const;
    std::size_t RowCount() const { return m_rows; }
    bool Empty() const { return m_rows == 0; }
    std::span<const std::uint8_t> Bytes() const { return m_page; }

private:
    tw::dao::Bytes m_page;
    std::size_t m_rows = 0;
    std::size_t m_freeEnd = 0;  // rows occupy [m_freeEnd, page end)
};

// The bytes of one row of a data page; nullopt for a row number the page does not hold, a
// deleted row, or offsets out of order.
std::optional<std::span<const std::uint8_t>> FindRow(std::span<const std::uint8_t> page,
                                                     std::size_t row);
std::size_t RowCountOf(std::span<const std::uint8_t> page);

}  // namespace tw::dao
