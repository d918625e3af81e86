// Tables and columns from table definitions (one page or a chain of them), and the column sort.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/format.h"
#include "reader/mdbrecovery.h"
#include "reader/row_layout.h"
#include "reader/text_encoding.h"

namespace {
// A control character (below U+0020, and U+007F) becomes '_', every other character is kept;
// at most kColumnNameChars characters are kept, whole.
std::string CleanColumnName(std::u32string_view name) {
    std::string out;
    std::size_t kept = 0;
    for (char32_t c : name) {
        if (kept == static_cast<std::size_t>(kColumnNameChars)) break;
        const bool control = c < 0x20 || c == 0x7F;
        AppendUtf8(out, control ? U'_' : c);
        ++kept;
    }
    return out;
}

void StoreName(Column& column, const std::string& utf8) {
    const std::size_t n = std::min(utf8.size(), sizeof column.m_szName - 1);
    std::copy_n(utf8.data(), n, column.m_szName);
    column.m_szName[n] = '\0';
}

std::int32_t NextDefinitionLink(std::int32_t page) {
    if (page < 0 || static_cast<std::size_t>(page) >= g_vPageMetaData.size()) return 0;
    return g_vPageMetaData[static_cast<std::size_t>(page)].m_nNxtPg_OR_TDEFptr;
}

bool IsDefinitionPage(std::int32_t page) {
    return page >= 0 && static_cast<std::size_t>(page) < g_vPageMetaData.size() &&
           g_vPageMetaData[static_cast<std::size_t>(page)].m_siPageType == jet::kPageTableDef;
}
}  // namespace

std::vector<std::int32_t> CMdbRecovery::DefinitionChain(std::int32_t firstPage) const {
    std::vector<std::int32_t> chain = {firstPage};
    // A damaged chain may lead back into itself: it ends at the first page seen before.
    std::unordered_set<std::int32_t> seen = {firstPage};
    for (std::int32_t link = NextDefinitionLink(firstPage); link != 0;
         link = NextDefinitionLink(link)) {
        if (!IsDefinitionPage(link) || !seen.insert(link).second) break;
        chain.push_back(link);
    }
    return chain;
}

void CMdbRecovery::ReadTableDefinition(std::int32_t firstPage,
                                       std::vector<std::uint8_t>& definition) {
    const int header = jet::FormatFor(m_nVersion).tdefContinuationHeader;
    const int pageSize = std::clamp(m_nPageSize, header, kPageBufferSize);
    definition.clear();
    PageBuffer page{};
    for (const std::int32_t pageNo : DefinitionChain(firstPage)) {
        // A page that cannot be read adds zeros, so that what follows it keeps its place.
        ReadPage(page, pageNo);
        const int from = definition.empty() ? 0 : header;
        definition.insert(definition.end(), page.begin() + from, page.begin() + pageSize);
    }
}

int CMdbRecovery::ReadTableHeader(ByteSpan definition, Table& table) const {
    SafeReadInt(definition, m_nTdefRowCountOffset, table.m_nRowCount);
    SafeReadByte(definition, m_nTdefTypeOffset, table.m_nType);
    SafeReadWord(definition, m_nTdefMaxColsOffset, table.m_nMaxCols);
    // No row holds more columns than this, so a larger claim only makes every row reader keep
    // (and clear) tens of thousands of empty values per row.
    table.m_nMaxCols = std::min(table.m_nMaxCols, kMaxRowColumns);
    SafeReadWord(definition, m_nTdefNumColsOffset, table.m_nNumCols);
    std::int32_t realIndexes = 0;
    SafeReadInt(definition, m_nTdefRealIdxCountOffset, realIndexes);
    return realIndexes;
}

int CMdbRecovery::ParseTableDef(ByteSpan definition, Table& table) {
    const std::int32_t realIndexes = ReadTableHeader(definition, table);
    table.m_vColumns.clear();
    table.m_vDataPages.clear();
    table.m_vFreedDataPages.clear();
    table.m_vForeignFreedRows.clear();
    if (table.m_nNumCols == 0) return 0;

    // Descriptors follow the real-index entries; positions are 64-bit because the index count
    // comes from the file and may be anything. They are clamped to the definition's end, which is
    // kept far enough below the int limit for the bounded readers' position arithmetic.
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(definition.size()),
                                                    std::numeric_limits<int>::max() / 2);
    const std::int64_t first = static_cast<std::int64_t>(m_nTdefFreeMapRowOffset) + 4 +
                               static_cast<std::int64_t>(m_nRealIdxEntrySize) * realIndexes;
    auto toPos = [end](std::int64_t p) {
        return static_cast<int>(std::clamp<std::int64_t>(p, -1, end));
    };
    // No more descriptors are read than the definition has room for: a damaged header may claim
    // tens of thousands of columns (or a negative index count that puts the first descriptor
    // before the definition), and every row would then be read against all of them.
    const std::int64_t fitting = std::max<std::int64_t>(
        0, (end - std::max<std::int64_t>(first, 0)) / std::max(m_nColDescSize, 1));
    const int columns = static_cast<int>(std::min<std::int64_t>(table.m_nNumCols, fitting));
    std::int64_t pos = first;
    for (int i = 0; i < columns; ++i, pos += m_nColDescSize)
        ParseColumn(definition, table, toPos(pos));
    // The names follow every descriptor the header counts, read or not.
    pos += static_cast<std::int64_t>(table.m_nNumCols - columns) * m_nColDescSize;

    // Each name: its length (a word in Jet 4, a byte in Jet 3), then its stored text.
    const jet::JetFormat& f = jet::FormatFor(m_nVersion);
    std::vector<std::string> names(table.m_vColumns.size());
    std::vector<std::u32string> storedNames(table.m_vColumns.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string& name = names[i];
        std::int32_t len = 0;
        if (f.colNameLengthWidth == 2) {
            if (pos >= end) break;
            SafeReadWord(definition, toPos(pos), len);
        } else {
            SafeReadByte(definition, toPos(pos), len);
            len &= 0xFF;
        }
        const ByteSpan bytes = ClampRange(definition, toPos(pos + f.colNameLengthWidth), len);
        std::u32string cps = m_nVersion == 4
                                 ? Utf16LeToCodePoints(bytes)
                                 : CodePageToCodePoints(UpToFirstZero(bytes), m_nCodePage);
        std::erase(cps, U'\0');
        name = CleanColumnName(cps);
        storedNames[i] = std::move(cps);
        pos += f.colNameLengthWidth + len;
    }
    int unnamed = 0;
    for (std::size_t i = 0; i < table.m_vColumns.size(); ++i) {
        if (names[i].empty()) names[i] = "Recovered Column " + std::to_string(++unnamed);
        StoreName(table.m_vColumns[i], names[i]);
    }
    ReadCalculatedResultTypes(table, storedNames);

    // The page list tells a table's data pages, the usage map which of them are still its own.
    for (const PageMetaData& entry : g_vPageMetaData)
        if (entry.m_siPageType == jet::kPageData && entry.m_nNxtPg_OR_TDEFptr == table.m_nTDEFPage)
            table.m_vDataPages.push_back(entry.m_nPageNo);
    MarkFreedDataPages(definition, table);
    return 1;
}

void CMdbRecovery::ParseColumn(ByteSpan definition, Table& table, int position) {
    const jet::JetFormat& f = jet::FormatFor(m_nVersion);
    Column column;
    SafeReadByte(definition, position + f.colTypeOffset, column.m_nType);
    SafeReadWord(definition, position + f.colNumOffset, column.m_nColNum);
    SafeReadWord(definition, position + f.colVarIndexOffset, column.m_nVarIndex);
    if (column.m_nType == jet::kTypeNumeric) {
        SafeReadByte(definition, position + f.colPrecisionOffset, column.m_nPrecision);
        SafeReadByte(definition, position + f.colScaleOffset, column.m_nScale);
    }
    std::int32_t flags = 0;
    SafeReadByte(definition, position + f.colFlagsOffset, flags);
    column.m_bFixed = (flags & jet::kColFlagFixed) != 0;
    column.m_bAutoNumber = (flags & jet::kColFlagAutoNumber) != 0;
    if (f.colExtraFlagsOffset >= 0) {
        std::int32_t extraFlags = 0;
        SafeReadByte(definition, position + f.colExtraFlagsOffset, extraFlags);
        column.m_bCalculated = (extraFlags & jet::kColExtFlagsCalculated) != 0;
    }
    SafeReadWord(definition, position + f.colFixedOffsetOffset, column.m_nFixedOffset);
    SafeReadWord(definition, position + f.colLengthOffset, column.m_nSize);
    column.m_bTwoByteChars = m_nVersion == 4 && column.m_nType == jet::kTypeText;
    table.m_vColumns.push_back(column);
}

void CMdbRecovery::SortAllTableColumns() {
    for (Table& table : g_vTables) SortTableColumns(table);
}

void CMdbRecovery::SortTableColumns(Table& table) {
    // A table has at most 255 columns; only a damaged definition claims thousands, mostly with
    // the same number, on which the exact quicksort takes quadratic time. Those are sorted stably.
    constexpr std::size_t kExactSortLimit = 4096;
    if (table.m_vColumns.size() > kExactSortLimit) {
        std::stable_sort(
            table.m_vColumns.begin(), table.m_vColumns.end(),
            [](const Column& a, const Column& b) { return a.m_nColNum < b.m_nColNum; });
        return;
    }
    SortColumns(table, 0, static_cast<int>(table.m_vColumns.size()) - 1);
}

void CMdbRecovery::SortColumns(Table& table, int lo, int hi) {
    // This exact quicksort fixes where columns with equal numbers end up.
    std::vector<Column>& c = table.m_vColumns;
    while (lo < hi) {
        SwapColumns(c[static_cast<std::size_t>(lo)], c[static_cast<std::size_t>((lo + hi) / 2)]);
        const std::int32_t pivot = c[static_cast<std::size_t>(lo)].m_nColNum;
        int j = lo + 1;
        int i = hi;
        while (j <= i) {
            while (j <= hi && c[static_cast<std::size_t>(j)].m_nColNum <= pivot) ++j;
            while (i >= lo && c[static_cast<std::size_t>(i)].m_nColNum > pivot) --i;
            if (j < i) SwapColumns(c[static_cast<std::size_t>(j)], c[static_cast<std::size_t>(i)]);
        }
        SwapColumns(c[static_cast<std::size_t>(lo)], c[static_cast<std::size_t>(i)]);
        // Recurse into the smaller side, loop on the larger: depth stays logarithmic.
        if (i - lo < hi - i) {
            SortColumns(table, lo, i - 1);
            lo = i + 1;
        } else {
            SortColumns(table, i + 1, hi);
            hi = i - 1;
        }
    }
}

void CMdbRecovery::SwapColumns(Column& a, Column& b) { std::swap(a, b); }
