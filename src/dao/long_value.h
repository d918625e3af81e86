// Long values (memo and OLE): inline in the row when small, else on long-value pages, in one
// row or chained over several.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "dao/bytes.h"
#include "dao/data_page.h"

namespace tw::dao {

class PageFile;

class LongValueWriter {
public:
    // allocate: a new page number for a long-value page, which the caller counts as the table's.
    LongValueWriter(PageFile& file, std::function<std::uint32_t()> allocate);
    // The in-row descriptor of the value (with the data when inline is allowed and it is small).
    Bytes Store(std::span<const std::uint8_t> value, bool allowInline);
    // Writes the partly filled shared page, if any; later values may still join it.
    void Flush();

private:
    std::uint32_t PlaceInSharedPage(std::span<const std::uint8_t> row);

    PageFile& m_file;
    std::function<std::uint32_t()> m_allocate;
    DataPageBuilder m_shared;
    std::uint32_t m_sharedPage = 0;
    bool m_sharedDirty = false;
};

// The value a descriptor stands for; nullopt when its pages do not hold it.
std::optional<Bytes> ReadLongValue(const PageFile& file, std::span<const std::uint8_t> descriptor);

}  // namespace tw::dao
