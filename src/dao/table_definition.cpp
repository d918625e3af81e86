#include "dao/table_definition.h"

#include <algorithm>

#include "dao/dao.h"
#include "dao/page_file.h"
#include "dao/text_codec.h"

namespace tw::dao {

using namespace jet4;

namespace {
constexpr std::size_t kContinuationData = kPageSize - kTdefContinuationHeaderSize;
}

Bytes BuildTableDefinition(const TableDef& table, const TableCounters& counters) {
    const auto columnCount = static_cast<std::uint16_t>(table.columns.size());
    Bytes out(kTdefHeaderSize, 0);
    out[0] = kPageTableDef;
    out[1] = 1;
    Put32(out, kTdefMagicOffset, kTdefMagic);
    Put32(out, kTdefRowCountOffset, counters.rowCount);
    Put32(out, kTdefAutoNumberOffset, counters.lastAutoNumber);
    out[kTdefTableTypeOffset] = table.tableType;
    Put16(out, kTdefMaxColsOffset, columnCount);
    Put16(out, kTdefVarColsOffset, table.VarColumnCount());
    Put16(out, kTdefColCountOffset, columnCount);
    Put32(out, kTdefIndexCountOffset, 0);
    Put32(out, kTdefRealIndexCountOffset, 0);
    Put32(out, kTdefUsedPagesOffset, counters.usedPagesMap);
    Put32(out, kTdefFreePagesOffset, counters.freePagesMap);

    for (const ColumnDef& c : table.columns) {
        std::uint8_t d[kColumnDescriptorSize] = {};
        d[kColTypeOffset] = c.type;
        Put32(d, kColMagicOffset, kTdefMagic);
        Put16(d, kColNumberOffset, c.number);
        Put16(d, kColVarIndexOffset, c.varIndex);
        Put16(d, kColIndexOffset, c.number);
        if (c.type == kTypeNumeric) {
            d[kColPrecisionOffset] = c.precision;
            d[kColScaleOffset] = c.scale;
        } else {
            Put16(d, kColSortOrderOffset, kSortOrderGeneral);
        }
        d[kColFlagsOffset] = c.flags;
        d[kColExtFlagsOffset] = c.extFlags;
        Put16(d, kColFixedOffsetOffset, c.fixedOffset);
        Put16(d, kColLengthOffset, c.length);
        Append(out, d);
    }
    for (const ColumnDef& c : table.columns) {
        const std::u16string name = Utf8ToUtf16(c.name);
        Append(out, name.size() * 2, 2);
        for (char16_t ch : name) Append(out, ch, 2);
    }
    Append(out, 0xFFFF, 2);  // no per-column usage maps follow
    if (out.size() < table.minDefinitionLength) out.resize(table.minDefinitionLength, 0);
    Put32(out, kTdefLengthOffset, out.size());
    return out;
}

std::size_t TableDefinitionPageCount(std::size_t logicalSize) {
    if (logicalSize <= kPageSize) return 1;
    return 1 + (logicalSize - kPageSize + kContinuationData - 1) / kContinuationData;
}

void WriteTableDefinition(PageFile& file, const std::vector<std::uint32_t>& pages,
                          const Bytes& logical) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Bytes page(kPageSize, 0);
        const std::size_t start = i == 0 ? 0 : kTdefContinuationHeaderSize;
        const std::size_t n =
            std::min(kPageSize - start, logical.size() - std::min(pos, logical.size()));
        std::copy_n(logical.begin() + static_cast<std::ptrdiff_t>(pos), n,
                    page.begin() + static_cast<std::ptrdiff_t>(start));
        pos += n;
        page[0] = kPageTableDef;
        page[1] = 1;
        const std::size_t used = start + n;
        Put16(page, kTdefFreeSpaceOffset, used + 8 < kPageSize ? kPageSize - used - 8 : 0);
        Put32(page, kTdefNextPageOffset, i + 1 < pages.size() ? pages[i + 1] : 0);
        file.Write(pages[i], page);
    }
}

LoadedTableDefinition ReadTableDefinition(const PageFile& file, std::uint32_t firstPage) {
    LoadedTableDefinition out;
    Bytes logical;
    Bytes page(kPageSize);
    std::uint32_t next = firstPage;
    while (next != 0 && out.pages.size() < 64) {
        if (next >= file.PageCount() ||
            std::find(out.pages.begin(), out.pages.end(), next) != out.pages.end())
            throw DaoException("Damaged table definition chain");
        file.Read(next, page);
        if (page[0] != kPageTableDef)
            throw DaoException("Page " + std::to_string(next) + " is not a table definition");
        out.pages.push_back(next);
        const std::size_t start = logical.empty() ? 0 : kTdefContinuationHeaderSize;
        logical.insert(logical.end(), page.begin() + static_cast<std::ptrdiff_t>(start),
                       page.end());
        next = Get32(page, kTdefNextPageOffset);
    }
    const std::size_t length =
        std::min<std::size_t>(Get32(logical, kTdefLengthOffset), logical.size());
    logical.resize(length);

    out.counters.rowCount = Get32(logical, kTdefRowCountOffset);
    out.counters.lastAutoNumber = Get32(logical, kTdefAutoNumberOffset);
    out.counters.usedPagesMap = Get32(logical, kTdefUsedPagesOffset);
    out.counters.freePagesMap = Get32(logical, kTdefFreePagesOffset);
    out.table.tableType = Get8(logical, kTdefTableTypeOffset);
    const std::uint16_t columnCount = Get16(logical, kTdefColCountOffset);
    const std::uint32_t realIndexes = Get32(logical, kTdefRealIndexCountOffset);
    if (columnCount > kMaxColumns || realIndexes > 1000)
        throw DaoException("Damaged table definition");
    std::size_t pos = kTdefHeaderSize + 12 * realIndexes;
    std::span<const std::uint8_t> lv(logical);
    for (std::uint16_t i = 0; i < columnCount; ++i, pos += kColumnDescriptorSize) {
        if (pos + kColumnDescriptorSize > logical.size())
            throw DaoException("Damaged table definition");
        auto d = lv.subspan(pos, kColumnDescriptorSize);
        ColumnDef c;
        c.type = d[kColTypeOffset];
        c.number = Get16(d, kColNumberOffset);
        c.varIndex = Get16(d, kColVarIndexOffset);
        c.flags = d[kColFlagsOffset];
        c.extFlags = d[kColExtFlagsOffset];
        c.fixedOffset = Get16(d, kColFixedOffsetOffset);
        c.length = Get16(d, kColLengthOffset);
        if (c.type == kTypeNumeric) {
            c.precision = d[kColPrecisionOffset];
            c.scale = d[kColScaleOffset];
        }
        out.table.columns.push_back(c);
    }
    for (ColumnDef& c : out.table.columns) {
        const std::uint16_t len = Get16(lv, pos);
        if (pos + 2 + len > logical.size()) throw DaoException("Damaged table definition");
        c.name = Utf16ToUtf8(DecodeText(lv.subspan(pos + 2, len)));
        pos += 2 + len;
    }
    std::stable_sort(out.table.columns.begin(), out.table.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    return out;
}

}  // namespace tw::dao
