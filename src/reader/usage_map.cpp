// Usage maps: the pages a table owns, as the table's definition points to them. Access frees a
// data page by taking it off the map, but leaves the page's owner field and its old rows as they
// were, so the page list alone would still hand such a page to the table.
#include <algorithm>
#include <string>

#include "foundations/executionlog.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"
#include "reader/row_layout.h"

namespace {

// A page holds fewer than 2^16 slots.
std::int64_t ForeignRowKey(std::int32_t pageNo, int slot) {
    return std::int64_t{pageNo} << 16 | slot;
}

const PageMetaData* ListedPage(std::int64_t pageNo) {
    if (pageNo < 0 || pageNo >= static_cast<std::int64_t>(g_vPageMetaData.size())) return nullptr;
    return &g_vPageMetaData[static_cast<std::size_t>(pageNo)];
}

// Sets the flag of every listed page whose bit is set in bitmap; bit i stands for page first + i.
void MarkBitmapPages(ByteSpan bitmap, std::int64_t first, std::vector<bool>& listed) {
    jet::ForEachMappedPage(bitmap, first, [&](std::int64_t page) {
        if (page >= 0 && page < static_cast<std::int64_t>(listed.size()))
            listed[static_cast<std::size_t>(page)] = true;
    });
}

}  // namespace

std::optional<std::vector<bool>> CMdbRecovery::ReadUsedPagesMap(ByteSpan definition) {
    // The definition names the map's row by its row number (low byte) and page (upper bytes).
    std::int32_t rowRef = 0;
    SafeReadInt(definition, jet::FormatFor(m_nVersion).tdefUsedMapRowOffset, rowRef);
    const std::int64_t mapPage = static_cast<std::uint32_t>(rowRef) >> 8;
    const int row = rowRef & 0xFF;
    const PageMetaData* meta = ListedPage(mapPage);
    if (meta == nullptr || meta->m_siPageType != jet::kPageData || row >= meta->m_siRows)
        return std::nullopt;
    PageBuffer page{};
    if (ReadPage(page, static_cast<int>(mapPage)) <= 0) return std::nullopt;
    std::int32_t start = 0;
    SafeReadWord(page, m_nRowCountOffset + 2 + 2 * row, start);
    start &= jet::kSlotOffsetMask;
    std::int32_t end = m_nPageSize;
    if (row > 0) {
        SafeReadWord(page, m_nRowCountOffset + 2 * row, end);
        end &= jet::kSlotOffsetMask;
    }
    if (start >= end || end > m_nPageSize) return std::nullopt;
    const ByteSpan map = ClampRange(page, start, end - start);

    std::vector<bool> listed(g_vPageMetaData.size(), false);
    if (map[0] == jet::kUsageMapInline) {
        if (map.size() < jet::kInlineMapBitmapOffset) return std::nullopt;
        std::int32_t first = 0;
        SafeReadInt(map, jet::kInlineMapStartOffset, first);
        MarkBitmapPages(map.subspan(jet::kInlineMapBitmapOffset), static_cast<std::uint32_t>(first),
                        listed);
        return listed;
    }
    if (map[0] != jet::kUsageMapReference) return std::nullopt;
    // Each bitmap page covers a fixed stretch of pages, the n-th entry the n-th stretch. One
    // bitmap page that cannot be read makes the whole map unreadable.
    const std::int64_t pagesPerBitmap = std::int64_t{m_nPageSize - jet::kUsageMapPageHeader} * 8;
    PageBuffer bitmapPage{};
    for (std::size_t at = jet::kReferenceMapFirstOffset, n = 0; at + 4 <= map.size();
         at += 4, ++n) {
        std::int32_t number = 0;
        SafeReadInt(map, static_cast<int>(at), number);
        if (number == 0) continue;
        const PageMetaData* bitmapMeta = ListedPage(static_cast<std::uint32_t>(number));
        if (bitmapMeta == nullptr || bitmapMeta->m_siPageType != jet::kPageUsageMap ||
            ReadPage(bitmapPage, number) <= 0)
            return std::nullopt;
        const ByteSpan bitmap(bitmapPage.data() + jet::kUsageMapPageHeader,
                              static_cast<std::size_t>(m_nPageSize - jet::kUsageMapPageHeader));
        MarkBitmapPages(bitmap, static_cast<std::int64_t>(n) * pagesPerBitmap, listed);
    }
    return listed;
}

void CMdbRecovery::MarkFreedDataPages(ByteSpan definition, Table& table) {
    table.m_vFreedDataPages.clear();
    table.m_vForeignFreedRows.clear();
    if (table.m_vDataPages.empty()) return;
    const std::optional<std::vector<bool>> listed = ReadUsedPagesMap(definition);
    if (!listed) return;
    std::vector<std::int32_t> freed;
    for (const std::int32_t page : table.m_vDataPages)
        if (!(*listed)[static_cast<std::size_t>(page)]) freed.push_back(page);
    // A map that lists none of the table's pages is no map of this table: it is damaged.
    if (freed.size() == table.m_vDataPages.size()) return;
    if (freed.empty()) return;
    ExecutionLog::WriteLog(0, 0,
                           "Table " + table.m_strName + ": " + std::to_string(freed.size()) +
                               " data pages freed (not in its usage map), their rows read as "
                               "deleted",
                           false);
    table.m_vFreedDataPages = std::move(freed);

    // A freed page may have served another table or an index since: what its slots hold then
    // is no row of this one, however its slot words read.
    PageBuffer page{};
    for (const std::int32_t pageNo : table.m_vFreedDataPages) {
        if (ReadPage(page, pageNo) <= 0) continue;
        const int slots = g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_siRows;
        for (int slot = 0; slot < slots; ++slot) {
            const int word = SlotWord(page, slot);
            // A freed page's pointers are never followed: they are no rows either way.
            if (SlotKindOf(word) == SlotKind::Pointer) continue;
            if (!RowFitsDefinition(table, page, word & jet::kSlotOffsetMask, RowEndOf(page, slot)))
                table.m_vForeignFreedRows.push_back(ForeignRowKey(pageNo, slot));
        }
    }
    if (!table.m_vForeignFreedRows.empty())
        ExecutionLog::WriteLog(0, 0,
                               "Table " + table.m_strName + ": " +
                                   std::to_string(table.m_vForeignFreedRows.size()) +
                                   " rows of freed data pages set aside: they do not fit the "
                                   "table's definition",
                               false);
}

bool CMdbRecovery::IsFreedDataPage(const Table& table, std::int32_t pageNo) {
    return std::binary_search(table.m_vFreedDataPages.begin(), table.m_vFreedDataPages.end(),
                              pageNo);
}

bool CMdbRecovery::IsForeignFreedRow(const Table& table, std::int32_t pageNo, int slot) {
    return std::binary_search(table.m_vForeignFreedRows.begin(), table.m_vForeignFreedRows.end(),
                              ForeignRowKey(pageNo, slot));
}
