// Usage maps: which pages a table owns. Small spans are an inline bitmap in the map's row; wider
// ones reference usage-map pages, each a bitmap of a fixed range of pages.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dao/bytes.h"

namespace tw::dao {

class PageFile;

// Builds the row of a map of the given pages (sorted, distinct). allocatePage gives page
// numbers for usage-map pages when the reference form is needed; those pages are written here.
Bytes BuildUsageMap(PageFile& file, const std::vector<std::uint32_t>& pages,
                    const std::function<std::uint32_t()>& allocatePage);

// Pages of a map row (inline or reference); the usage-map pages of a reference map are added
// to mapPages when given.
std::vector<std::uint32_t> ReadUsageMap(const PageFile& file, std::span<const std::uint8_t> mapRow,
                                        std::vector<std::uint32_t>* mapPages = nullptr);

}  // namespace tw::dao
