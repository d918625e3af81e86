/*
 * Converts a TableDef and its counters to and from the table-definition byte layout spread over
 * pages. BuildTableDefinition produces one logical run: the header, one fixed-size descriptor per
 * column, the length-prefixed UTF-16 names and an end marker. TableDefinitionPageCount says how
 * many pages that run needs, and WriteTableDefinition splits it over pages the caller supplies,
 * linking each page to the next. ReadTableDefinition follows those links, joins the pages back
 * into the logical run and rebuilds the columns and counters. The builder writes no index entries,
 * while the reader skips any real-index entries it finds.
 */
#include "dao/table_definition.h"

#include <algorithm>

#include "dao/dao.h"
#include "dao/page_file.h"
#include "dao/text_codec.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

namespace {
// Each continuation page gives up its header bytes, so it holds this much definition data, while
// the first page holds a full kPageSize.
constexpr std::size_t kContinuationData = kPageSize - kJet4Format.tdefContinuationHeader;
}

Bytes BuildTableDefinition(const TableDef& table, const TableCounters& counters) {
    const auto columnCount = static_cast<std::uint16_t>(table.columns.size());
    // The header starts zero-filled, so fields not set below read as zero. The total length is
    // written last, once any padding is known.
    Bytes out(kTdefHeaderSize, 0);
    out[0] = kPageTableDef;
    out[1] = kPageMarker;
    Put32(out, kTdefMagicOffset, kTdefMagic);
    Put32(out, kJet4Format.tdefRowCountOffset, counters.rowCount);
    Put32(out, kTdefAutoNumberOffset, counters.lastAutoNumber);
    out[kJet4Format.tdefTypeOffset] = table.tableType;
    Put16(out, kJet4Format.tdefMaxColsOffset, columnCount);
    Put16(out, kJet4Format.tdefVarColsOffset, table.VarColumnCount());
    Put16(out, kJet4Format.tdefNumColsOffset, columnCount);
    // Both index counts are 0, so the column descriptors follow the header directly;
    // ReadTableDefinition relies on the real-index count to find them.
    Put32(out, kTdefIndexCountOffset, 0);
    Put32(out, kJet4Format.tdefRealIdxCountOffset, 0);
    Put32(out, kJet4Format.tdefUsedMapRowOffset, counters.usedPagesMap);
    Put32(out, kJet4Format.tdefFreeMapRowOffset, counters.freePagesMap);

    for (const ColumnDef& c : table.columns) {
        std::uint8_t d[kJet4Format.colDescSize] = {};
        d[kJet4Format.colTypeOffset] = c.type;
        Put32(d, kColMagicOffset, kTdefMagic);
        Put16(d, kJet4Format.colNumOffset, c.number);
        Put16(d, kJet4Format.colVarIndexOffset, c.varIndex);
        Put16(d, kColIndexOffset, c.number);
        // Only non-numeric columns get the general sort order; numeric columns carry precision and
        // scale instead.
        if (c.type == kTypeNumeric) {
            d[kJet4Format.colPrecisionOffset] = c.precision;
            d[kJet4Format.colScaleOffset] = c.scale;
        } else {
            Put16(d, kColSortOrderOffset, kSortOrderGeneral);
        }
        d[kJet4Format.colFlagsOffset] = c.flags;
        d[kJet4Format.colExtraFlagsOffset] = c.extFlags;
        Put16(d, kJet4Format.colFixedOffsetOffset, c.fixedOffset);
        Put16(d, kJet4Format.colLengthOffset, c.length);
        Append(out, d);
    }
    for (const ColumnDef& c : table.columns) {
        const std::u16string name = Utf8ToUtf16(c.name);
        // The prefix is a byte count, two per UTF-16 unit: "Id" is written as 4, then four bytes.
        // Names are always stored uncompressed.
        Append(out, name.size() * 2, 2);
        for (char16_t ch : name) Append(out, ch, 2);
    }
    Append(out, 0xFFFF, 2);  // no per-column usage maps follow
    // Padding comes before the length is stored, so the stored length includes the padding zeros.
    if (out.size() < table.minDefinitionLength) out.resize(table.minDefinitionLength, 0);
    Put32(out, kTdefLengthOffset, out.size());
    return out;
}

std::size_t TableDefinitionPageCount(std::size_t logicalSize) {
    // A run of exactly kPageSize fits on one page. One byte more needs a second page, and every
    // further kContinuationData bytes, rounded up, need another.
    if (logicalSize <= kPageSize) return 1;
    return 1 + (logicalSize - kPageSize + kContinuationData - 1) / kContinuationData;
}

void WriteTableDefinition(PageFile& file, const std::vector<std::uint32_t>& pages,
                          const Bytes& logical) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Bytes page(kPageSize, 0);
        // The first page takes the run from its start, header included. Each later page starts its
        // data after the continuation header, which mirrors what the reader skips.
        const std::size_t start = i == 0 ? 0 : kJet4Format.tdefContinuationHeader;
        // The count is clamped to what remains, so a surplus page gets no data, only its header
        // fields.
        const std::size_t n =
            std::min(kPageSize - start, logical.size() - std::min(pos, logical.size()));
        std::copy_n(logical.begin() + static_cast<std::ptrdiff_t>(pos), n,
                    page.begin() + static_cast<std::ptrdiff_t>(start));
        pos += n;
        page[0] = kPageTableDef;
        page[1] = kPageMarker;
        const std::size_t used = start + n;
        // The free space is the page size minus the used bytes minus 8, floored at 0: with 100
        // bytes unused it records 92.
        Put16(page, kTdefFreeSpaceOffset, used + 8 < kPageSize ? kPageSize - used - 8 : 0);
        // The last page links to 0, which is where ReadTableDefinition stops.
        Put32(page, kPageLinkOffset, i + 1 < pages.size() ? pages[i + 1] : 0);
        file.Write(pages[i], page);
    }
}

LoadedTableDefinition ReadTableDefinition(const PageFile& file, std::uint32_t firstPage) {
    LoadedTableDefinition out;
    Bytes logical;
    Bytes page(kPageSize);
    std::uint32_t next = firstPage;
    // The 64-page cap and the repeat check stop a looping chain. A longer chain ends after 64
    // pages without an error.
    while (next != 0 && out.pages.size() < 64) {
        if (next >= file.PageCount() ||
            std::find(out.pages.begin(), out.pages.end(), next) != out.pages.end())
            throw DaoException("Damaged table definition chain");
        file.Read(next, page);
        if (page[0] != kPageTableDef)
            throw DaoException("Page " + std::to_string(next) + " is not a table definition");
        out.pages.push_back(next);
        const std::size_t start = logical.empty() ? 0 : kJet4Format.tdefContinuationHeader;
        logical.insert(logical.end(), page.begin() + static_cast<std::ptrdiff_t>(start),
                       page.end());
        next = Get32(page, kPageLinkOffset);
    }
    // The stored length trims the trailing page bytes. It is clamped to what was read, so a stored
    // length that is too large cannot reach past the joined pages.
    const std::size_t length =
        std::min<std::size_t>(Get32(logical, kTdefLengthOffset), logical.size());
    logical.resize(length);

    out.counters.rowCount = Get32(logical, kJet4Format.tdefRowCountOffset);
    out.counters.lastAutoNumber = Get32(logical, kTdefAutoNumberOffset);
    out.counters.usedPagesMap = Get32(logical, kJet4Format.tdefUsedMapRowOffset);
    out.counters.freePagesMap = Get32(logical, kJet4Format.tdefFreeMapRowOffset);
    out.table.tableType = Get8(logical, kJet4Format.tdefTypeOffset);
    const std::uint16_t columnCount = Get16(logical, kJet4Format.tdefNumColsOffset);
    const std::uint32_t realIndexes = Get32(logical, kJet4Format.tdefRealIdxCountOffset);
    // Both counts are checked before they size the scans below.
    if (columnCount > kMaxColumns || realIndexes > 1000)
        throw DaoException("Damaged table definition");
    // The descriptors start after the real-index entries, so a definition that has indexes is
    // still read in the right place.
    std::size_t pos = kTdefHeaderSize + kJet4Format.realIdxEntrySize * realIndexes;
    std::span<const std::uint8_t> lv(logical);
    for (std::uint16_t i = 0; i < columnCount; ++i, pos += kJet4Format.colDescSize) {
        if (pos + kJet4Format.colDescSize > logical.size())
            throw DaoException("Damaged table definition");
        auto d = lv.subspan(pos, kJet4Format.colDescSize);
        ColumnDef c;
        c.type = d[kJet4Format.colTypeOffset];
        c.number = Get16(d, kJet4Format.colNumOffset);
        c.varIndex = Get16(d, kJet4Format.colVarIndexOffset);
        c.flags = d[kJet4Format.colFlagsOffset];
        c.extFlags = d[kJet4Format.colExtraFlagsOffset];
        c.fixedOffset = Get16(d, kJet4Format.colFixedOffsetOffset);
        c.length = Get16(d, kJet4Format.colLengthOffset);
        if (c.type == kTypeNumeric) {
            c.precision = d[kJet4Format.colPrecisionOffset];
            c.scale = d[kJet4Format.colScaleOffset];
        }
        out.table.columns.push_back(c);
    }
    for (ColumnDef& c : out.table.columns) {
        const std::uint16_t len = Get16(lv, pos);
        if (pos + 2 + len > logical.size()) throw DaoException("Damaged table definition");
        // The names follow the descriptors in the same order. They go through DecodeText, so both
        // compressed and two-byte names are read.
        c.name = Utf16ToUtf8(DecodeText(lv.subspan(pos + 2, len)));
        pos += 2 + len;
    }
    // The layout fields are kept as stored rather than recomputed. Sorting by number restores the
    // column-number order TableDef expects, and the stable sort keeps file order among equal
    // numbers.
    std::stable_sort(out.table.columns.begin(), out.table.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    return out;
}

}  // namespace tw::dao
