/*
 * Turns a sorted list of page numbers into a usage-map row and reads such rows back. BuildUsageMap
 * uses the inline form when the span from first to last page fits the row's own bitmap. Otherwise
 * it writes one usage-map page for each slot of kPagesPerMapPage pages that holds a listed page,
 * and stores those page numbers in a reference row. ReadUsageMap walks either form. It skips
 * reference slots whose number is zero, lies past the end of the file, or names a page of another
 * kind.
 */
#include "dao/usage_map.h"

#include "dao/dao.h"
#include "dao/page_file.h"
#include "jet/format.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

Bytes BuildUsageMap(PageFile& file, const std::vector<std::uint32_t>& pages,
                    const std::function<std::uint32_t()>& allocatePage) {
    // With no pages, first and last are both 0, so the span test passes and the result is an empty
    // inline map that starts at 0.
    const std::uint32_t first = pages.empty() ? 0 : pages.front();
    const std::uint32_t last = pages.empty() ? 0 : pages.back();
    // The span is a plain difference, so this relies on the list being sorted (last >= first).
    // Example: pages 10 and 13 give start 10 and set bits 0 and 3 of the first bitmap byte.
    if (last - first < kInlineMapBitmapBytes * 8) {
        Bytes row(kInlineMapRowSize, 0);
        row[0] = kUsageMapInline;
        Put32(row, kInlineMapStartOffset, first);
        for (std::uint32_t p : pages)
            row[kInlineMapBitmapOffset + (p - first) / 8] |=
                static_cast<std::uint8_t>(1u << ((p - first) % 8));
        return row;
    }
    // Each slot covers a fixed range of pages, so the slot of the last page must exist in the
    // reference row.
    if (last / kPagesPerMapPage >= kReferenceMapSlots)
        throw DaoException("The database has grown beyond its size limit");
    Bytes row(kReferenceMapRowSize, 0);
    row[0] = kUsageMapReference;
    std::size_t i = 0;
    // The index i carries over from slot to slot because the pages are sorted, so each page is
    // consumed exactly once across all slots.
    for (std::size_t slot = first / kPagesPerMapPage; slot <= last / kPagesPerMapPage; ++slot) {
        Bytes mapPage(kPageSize, 0);
        mapPage[0] = kPageUsageMap;
        mapPage[1] = kPageMarker;
        const std::uint32_t base = static_cast<std::uint32_t>(slot * kPagesPerMapPage);
        bool any = false;
        for (; i < pages.size() && pages[i] < base + kPagesPerMapPage; ++i) {
            // Example: page base + 9 sets bit 1 of the second bitmap byte after the page header.
            const std::uint32_t bit = pages[i] - base;
            mapPage[kUsageMapPageHeader + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
            any = true;
        }
        // A slot with no pages gets no page and keeps a zero entry, which ReadUsageMap skips.
        if (!any) continue;
        // The allocator is called once per non-empty slot, in slot order, after that slot's bitmap
        // is filled.
        const std::uint32_t mapPageNumber = allocatePage();
        file.Write(mapPageNumber, mapPage);
        Put32(row, kReferenceMapFirstOffset + 4 * slot, mapPageNumber);
    }
    return row;
}

std::vector<std::uint32_t> ReadUsageMap(const PageFile& file, std::span<const std::uint8_t> row,
                                        std::vector<std::uint32_t>* mapPages) {
    std::vector<std::uint32_t> pages;
    const auto add = [&](std::int64_t page) { pages.push_back(static_cast<std::uint32_t>(page)); };
    if (row.empty()) return pages;
    if (row[0] == kUsageMapInline) {
        // A row too short to reach its bitmap yields no pages instead of being read past its end.
        if (row.size() > kInlineMapBitmapOffset)
            ForEachMappedPage(row.subspan(kInlineMapBitmapOffset),
                              Get32(row, kInlineMapStartOffset), add);
        return pages;
    }
    if (row[0] != kUsageMapReference) throw DaoException("Unknown usage map kind");
    Bytes mapPage(kPageSize);
    // Slots are read for as long as the row holds a whole 4-byte entry, so a shorter row simply
    // has fewer slots.
    for (std::size_t slot = 0; kReferenceMapFirstOffset + 4 * slot + 4 <= row.size(); ++slot) {
        const std::uint32_t number = Get32(row, kReferenceMapFirstOffset + 4 * slot);
        if (number == 0 || number >= file.PageCount()) continue;
        file.Read(number, mapPage);
        // A page that is not a usage-map page contributes nothing and is not reported in mapPages.
        if (mapPage[0] != kPageUsageMap) continue;
        if (mapPages) mapPages->push_back(number);
        // The base is derived from the slot index, the same way BuildUsageMap sets the bits, so
        // page numbers round-trip.
        const auto base = static_cast<std::uint32_t>(slot * kPagesPerMapPage);
        ForEachMappedPage(std::span(mapPage).subspan(kUsageMapPageHeader), base, add);
    }
    return pages;
}

}  // namespace tw::dao
