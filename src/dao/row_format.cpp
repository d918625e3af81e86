/*
 * Converts between a table row's stored bytes and per-column fields. A row is a 2-byte column
 * count, the fixed-size area, the variable-length values, the end-of-data offset, the value
 * offsets in reverse order, the variable-column count, and last the null mask, whose set bits mark
 * present values. EncodedRowSize predicts the length EncodeRow produces, and DecodeRow walks the
 * same layout from both ends, returning spans into the row.
 */
#include "dao/row_format.h"

#include <algorithm>

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

std::size_t EncodedRowSize(const TableDef& table, const std::vector<StoredField>& fields) {
    const std::size_t columnCount = table.columns.size();
    // Must match EncodeRow: 2 + fixed area + mask, plus 2 bytes for each offset, the end offset
    // and the count, plus the present variable values.
    std::size_t size = 2 + table.FixedAreaSize() + (columnCount + 7) / 8;
    const std::size_t varCount = table.VarColumnCount();
    if (varCount > 0) {
        size += 2 * (varCount + 2);
        for (std::size_t i = 0; i < columnCount; ++i)
            if (!table.columns[i].IsFixed() && fields[i].present) size += fields[i].bytes.size();
    }
    return size;
}

Bytes EncodeRow(const TableDef& table, const std::vector<StoredField>& fields) {
    const std::size_t columnCount = table.columns.size();
    Bytes row(2 + table.FixedAreaSize(), 0);
    Put16(row, 0, columnCount);
    Bytes nullMask((columnCount + 7) / 8, 0);
    const auto mark = [&](const ColumnDef& c) {
        nullMask[c.number / 8] |= static_cast<std::uint8_t>(1u << (c.number % 8));
    };

    for (std::size_t i = 0; i < columnCount; ++i) {
        const ColumnDef& c = table.columns[i];
        if (!c.IsFixed() || !fields[i].present) continue;
        mark(c);
        if (c.type == kTypeYesNo) continue;
        // Bytes beyond the column length are dropped; a shorter value leaves the rest zero.
        const std::size_t n = std::min<std::size_t>(fields[i].bytes.size(), c.length);
        std::copy_n(fields[i].bytes.begin(), n, row.begin() + 2 + c.fixedOffset);
    }

    const std::size_t varCount = table.VarColumnCount();
    if (varCount > 0) {
        std::vector<std::uint16_t> offsets(varCount, 0);
        std::vector<const ColumnDef*> byIndex(varCount, nullptr);
        std::vector<std::size_t> fieldOf(varCount, 0);
        for (std::size_t i = 0; i < columnCount; ++i)
            if (!table.columns[i].IsFixed() && table.columns[i].varIndex < varCount) {
                byIndex[table.columns[i].varIndex] = &table.columns[i];
                fieldOf[table.columns[i].varIndex] = i;
            }
        for (std::size_t v = 0; v < varCount; ++v) {
            // An absent value still gets an offset, equal to the next one, so its span is empty.
            // Example: fixed area 4, two variable columns, only the first holding "ab": offsets 6
            // and 8, end 8.
            offsets[v] = static_cast<std::uint16_t>(row.size());
            if (!byIndex[v]) continue;
            const StoredField& f = fields[fieldOf[v]];
            if (!f.present) continue;
            mark(*byIndex[v]);
            Append(row, f.bytes);
        }
        Append(row, row.size(), 2);  // end of the variable data
        // Reversed, so offsets[0] sits just before the count and DecodeRow reads entry v at
        // tableEnd - 4 - 2v, with entry varCount being the end offset.
        for (std::size_t v = varCount; v-- > 0;) Append(row, offsets[v], 2);
        Append(row, varCount, 2);
    }
    Append(row, nullMask);
    return row;
}

std::optional<DecodedRow> DecodeRow(const TableDef& table, std::span<const std::uint8_t> row) {
    const std::size_t columnCount = table.columns.size();
    if (row.size() < 2) return std::nullopt;
    const std::size_t rowColumns = Get16(row, 0);
    const std::size_t maskSize = (rowColumns + 7) / 8;
    // A column count above the limit, or a mask that leaves no room for the count, marks a damaged
    // row.
    if (rowColumns > kMaxColumns + 1 || maskSize + 2 > row.size()) return std::nullopt;
    const auto nullMask = row.subspan(row.size() - maskSize);
    // Bits past the row's own column count read as unset, so columns added after the row was
    // written decode as null.
    const auto isSet = [&](std::size_t number) {
        return number < rowColumns && (nullMask[number / 8] & (1u << (number % 8))) != 0;
    };

    std::size_t varCount = 0, tableEnd = row.size() - maskSize;
    if (table.VarColumnCount() > 0) {
        if (tableEnd < 4) return std::nullopt;
        varCount = Get16(row, tableEnd - 2);
        if (2 * (varCount + 2) > tableEnd) return std::nullopt;
    }
    const auto varOffset = [&](std::size_t v) { return Get16(row, tableEnd - 4 - 2 * v); };
    const std::size_t fixedEnd = 2 + table.FixedAreaSize();

    DecodedRow out(columnCount);
    for (std::size_t i = 0; i < columnCount; ++i) {
        const ColumnDef& c = table.columns[i];
        if (!isSet(c.number)) continue;
        if (c.type == kTypeYesNo) {
            // A yes/no value has no bytes; an empty span marks it true.
            out[i] = row.subspan(0, 0);
        } else if (c.IsFixed()) {
            const std::size_t start = 2 + c.fixedOffset;
            if (start + c.length > fixedEnd || start + c.length > row.size()) return std::nullopt;
            out[i] = row.subspan(start, c.length);
        } else {
            if (c.varIndex >= varCount) continue;  // a row written before the column existed
            const std::size_t start = varOffset(c.varIndex);
            const std::size_t end = varOffset(c.varIndex + 1);  // the last entry is the end of data
            if (start > end || end > tableEnd || start < fixedEnd) return std::nullopt;
            out[i] = row.subspan(start, end - start);
        }
    }
    return out;
}

}  // namespace tw::dao
