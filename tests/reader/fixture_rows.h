#pragma once
// Reads the live rows of a recovered table through the value decoders, for checks of decoded
// values on real files.
#include <optional>
#include <string>
#include <vector>

#include "reader/mdbrecovery.h"
#include "reader/row_layout.h"

namespace test_fixture_rows {

// Calls visit(row, column index, page, position, length) for every value of every live row of
// the table, in page and slot order; position is -1 for a value the row does not hold, and a
// yes/no column passes its null-mask bit as the length.
template <typename Visit>
void ForEachLiveValue(CMdbRecovery& engine, const Table& table, Visit visit) {
    const jet::RowFormat* format = RowFormatForVersion(engine.m_nVersion);
    bool hasVarColumns = false;
    for (const Column& column : table.m_vColumns) {
        hasVarColumns = hasVarColumns || !column.m_bFixed;
    }
    int rowIndex = 0;
    for (const std::int32_t pageNo : table.m_vDataPages) {
        PageBuffer page{};
        if (format == nullptr || engine.ReadPage(page, pageNo) < 0) {
            continue;
        }
        std::int32_t rowCount = 0;
        SafeReadWord(page, engine.m_nRowCountOffset, rowCount);
        int end = engine.m_nPageSize;
        for (int r = 0; r < rowCount; ++r) {
            std::int32_t slot = 0;
            SafeReadWord(page, engine.m_nRowCountOffset + 2 + 2 * r, slot);
            const int start = slot & jet::kSlotOffsetMask;
            const int rowEnd = end - 1;
            end = start;
            RowLayout layout;
            if (SlotKindOf(slot) != SlotKind::Plain ||
                !layout.Parse(page, start, rowEnd, *format, table.m_nMaxCols, hasVarColumns)) {
                continue;
            }
            int fixedOrdinal = 0;
            for (std::size_t c = 0; c < table.m_vColumns.size(); ++c) {
                const Column& column = table.m_vColumns[c];
                fixedOrdinal += column.m_bFixed ? 1 : 0;
                int pos = -1;
                int length = 0;
                if (column.m_nType == 1) {
                    length = layout.IsPresent(column.m_nColNum) ? 1 : 0;
                } else if (column.m_bFixed) {
                    pos = layout.FixedValuePos(column, fixedOrdinal);
                    length = column.m_nSize;
                } else if (!layout.VarValueRange(column, pos, length)) {
                    pos = -1;
                }
                visit(rowIndex, c, page, pos, length);
            }
            ++rowIndex;
        }
    }
}

// One value per column of table.m_vColumns for every live row; std::nullopt for a null.
inline std::vector<std::vector<std::optional<std::string>>> DecodeLiveRows(CMdbRecovery& engine,
                                                                           const Table& table) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    ForEachLiveValue(engine, table,
                     [&](int row, std::size_t c, const PageBuffer& page, int pos, int length) {
                         if (static_cast<std::size_t>(row) >= rows.size()) {
                             rows.emplace_back();
                         }
                         const Column& column = table.m_vColumns[c];
                         DecodedValue value;
                         if (column.m_nType == 1) {
                             value.Set(length != 0 ? "1" : "0");
                         } else if (pos >= 0) {
                             engine.GetColValue(page, column, pos, value, length);
                         }
                         rows.back().push_back(value.null ? std::nullopt
                                                          : std::optional(value.text));
                     });
    return rows;
}

}  // namespace test_fixture_rows
