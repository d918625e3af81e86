#pragma once
// Builds data-page rows and data pages in a test, in either format: column count, fixed area,
// variable values, offset table (with the Jet 3 jump table when a row passes 256 bytes),
// variable-value count and null mask, and a data page whose slot table points at such rows.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/row_layout.h"
#include "reader/table.h"
#include "support/page_builder.h"

namespace test_rows {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Le(std::uint64_t v, int width)
{
    Bytes out;
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

inline Bytes Ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes Repeat(std::uint8_t b, int n) { return Bytes(static_cast<std::size_t>(n), b); }

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct RowSpec {
    int numCols = 0;                   // the row's column count
    Bytes fixed;                       // the fixed area, as stored
    std::vector<Bytes> vars;           // variable values by offset-table index (absent: empty)
    std::vector<int> present;          // column numbers whose null-mask bit is set
    bool tableHasVars = true;          // without variable columns a row has no offset table
    std::optional<int> varCountOverride = std::nullopt;  // a damaged variable-value count
};

inline Bytes BuildRow(const RowSpec& spec, const jet::RowFormat& fmt)
{
    const int mask = (spec.numCols - 1) / 8 + 1;
    Bytes maskBytes(static_cast<std::size_t>(mask), 0);
    for (int c : spec.present)
        maskBytes.at(static_cast<std::size_t>(c / 8)) |= static_cast<std::uint8_t>(1 << (c % 8));

    Bytes head = Le(static_cast<std::uint64_t>(spec.numCols), fmt.nColCountWidth);
    head.insert(head.end(), spec.fixed.begin(), spec.fixed.end());
    if (!spec.tableHasVars) {
        head.insert(head.end(), maskBytes.begin(), maskBytes.end());
        return head;
    }
    std::vector<int> entries;  // entry i = start of value i; the last one is the EOD
    for (const Bytes& v : spec.vars) {
        entries.push_back(static_cast<int>(head.size()));
        head.insert(head.end(), v.begin(), v.end());
    }
    entries.push_back(static_cast<int>(head.size()));
    const int n = static_cast<int>(spec.vars.size());
    const int varCount = spec.varCountOverride.value_or(n);

    Bytes tail;  // offset table (highest index first), jump table, count
    int jumps = 0;
    if (fmt.bJumpTable) {
        // The number of jump entries follows the row's length, which includes them.
        for (;;) {
            const int rowLength = static_cast<int>(head.size()) + (n + 1) + jumps + 1 + mask;
            const int wanted = (rowLength - 1) / 256;
            if (wanted == jumps)
                break;
            jumps = wanted;
        }
    }
    for (int i = n; i >= 0; --i) {
        const Bytes e = Le(static_cast<std::uint64_t>(entries[static_cast<std::size_t>(i)]),
                           fmt.nOffsetWidth);
        tail.insert(tail.end(), e.begin(), e.end());
    }
    for (int j = jumps - 1; j >= 0; --j) {
        int first = 0xFF;  // a dummy entry when no offset reaches this segment
        for (int i = 0; i <= n; ++i) {
            if (entries[static_cast<std::size_t>(i)] >= 256 * (j + 1)) {
                first = i;
                break;
            }
        }
        tail.push_back(static_cast<std::uint8_t>(first));
    }
    const Bytes count = Le(static_cast<std::uint64_t>(varCount), fmt.nOffsetWidth);
    tail.insert(tail.end(), count.begin(), count.end());
    head.insert(head.end(), tail.begin(), tail.end());
    head.insert(head.end(), maskBytes.begin(), maskBytes.end());
    return head;
}

// One slot of a data page: a row's bytes with the flag bits of its slot word.
struct Slot {
    Bytes bytes;
    int flags = 0;
};

// A data page of the table whose definition lies on tdefPage, rows packed from the page's end.
inline test_bytes::PageBuilder BuildDataPage(int version, int tdefPage, const std::vector<Slot>& slots)
{
    const int pageSize = version == 3 ? 2048 : 4096;
    const int rowCountOffset = version == 3 ? 8 : 12;
    test_bytes::PageBuilder page(pageSize);
    page.U8(0, 1).U8(1, 1).U32(4, static_cast<std::uint32_t>(tdefPage));
    page.U16(rowCountOffset, static_cast<std::uint32_t>(slots.size()));
    int end = pageSize;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        const int start = end - static_cast<int>(slots[s].bytes.size());
        page.Bytes(start, slots[s].bytes);
        page.U16(rowCountOffset + 2 + 2 * static_cast<int>(s),
                 static_cast<std::uint32_t>(start | slots[s].flags));
        end = start;
    }
    return page;
}

// The 4-byte pointer that a moved row's slot holds: row number, then the 3-byte page number.
inline Bytes MovedRowPointer(int page, int row)
{
    Bytes out = {static_cast<std::uint8_t>(row)};
    const Bytes p = Le(static_cast<std::uint64_t>(page), 3);
    out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Column MakeColumn(std::string_view name, int type, int colNum, int size, bool fixed,
                         int fixedOffset, int varIndex)
{
    Column c;
    const std::size_t n = std::min(name.size(), sizeof(c.m_szName) - 1);
    name.copy(c.m_szName, n);
    c.m_nType = type;
    c.m_nColNum = colNum;
    c.m_nSize = size;
    c.m_bFixed = fixed;
    c.m_nFixedOffset = fixed ? fixedOffset : -1;
    c.m_nVarIndex = fixed ? -1 : varIndex;
    return c;
}

}  // namespace test_rows
