// The page list: every page of the file once, with the header fields later steps select by.
#include <algorithm>
#include <limits>
#include <vector>

#include "foundations/progressinfo.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"

namespace {
// Pages per read while the page list is built (256 KB with 4 KB pages).
constexpr int kPagesPerListRead = 64;
}  // namespace

int CMdbRecovery::BuildPageList() {
    if (!SeekToStart() || m_nPageSize <= 0) return -1;
    const std::int64_t total =
        std::clamp<std::int64_t>((FileSize() - m_nFirstPageOffset) / m_nPageSize, 0,
                                 std::numeric_limits<std::int32_t>::max());
    m_pProgInfo->m_nTotalPages = static_cast<std::int32_t>(total);
    m_pProgInfo->m_nPagesRead = 0;
    g_vPageMetaData.clear();
    g_vPageMetaData.reserve(static_cast<std::size_t>(total) + 1);

    // Pages are read a block at a time: one system call per page costs more than everything
    // else the list does. A short block (the file's end or a read error) is read again page by
    // page, so the list ends exactly where single page reads would end it.
    const int size = std::clamp(m_nPageSize, 0, kPageBufferSize);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kPagesPerListRead) *
                                    static_cast<std::size_t>(size));
    std::int32_t blockFirst = 0;
    std::int32_t blockPages = 0;  // whole pages the block holds from blockFirst on
    PageBuffer single{};
    const std::int32_t maxSlots = std::max(0, (size - m_nRowCountOffset - 2) / 2);
    int pagesRead = 0;
    for (std::int32_t n = 0; n < std::numeric_limits<std::int32_t>::max(); ++n) {
        if (n >= blockFirst + blockPages) {
            blockFirst = n;
            blockPages = 0;
            const std::int64_t offset = PageOffset(n);
            if (offset >= 0 && ReadAt(block.data(), static_cast<int>(block.size()), offset) ==
                                   static_cast<int>(block.size()))
                blockPages = kPagesPerListRead;
        }
        PageMetaData entry;
        entry.m_nPageNo = n;
        entry.m_nFileOffset = PageOffset(n);
        ByteSpan page;
        if (entry.m_nFileOffset + size <= 0) {
            // A page that lies wholly before the file's first byte (the file lost its first
            // pages): it is listed without a type, and the pages after it are still read.
            g_vPageMetaData.push_back(entry);
            continue;
        }
        if (n < blockFirst + blockPages) {
            page = ByteSpan(block).subspan(
                static_cast<std::size_t>(n - blockFirst) * static_cast<std::size_t>(size),
                static_cast<std::size_t>(size));
        } else {
            if (ReadPageByIndex(single, n) <= 0) break;
            page = single;
        }
        ++pagesRead;
        std::int32_t type = 0;
        SafeReadByte(page, 0, type);
        entry.m_siPageType = static_cast<std::int16_t>(type);
        if (type == jet::kPageData || type == jet::kPageTableDef)
            SafeReadInt(page, jet::kPageLinkOffset, entry.m_nNxtPg_OR_TDEFptr);
        if (type == jet::kPageData) {
            std::int32_t rows = 0;
            SafeReadWord(page, m_nRowCountOffset, rows);
            // A page holds no more slots than its slot table has room for: a larger count is
            // damage, and every slot beyond that room would be read as a row all the same.
            entry.m_siRows = static_cast<std::int16_t>(std::min(rows, maxSlots));
        }
        g_vPageMetaData.push_back(entry);
        m_pProgInfo->m_nPagesRead = n + 1;
        if (m_pProgInfo->m_bStop.load()) return pagesRead;
    }
    m_pProgInfo->m_nPagesRead = static_cast<std::int32_t>(total);
    return pagesRead;
}

int CMdbRecovery::ReadPage(PageBuffer& buffer, int pageNo) {
    if (m_hFile < 0) return -1;
    const int size = std::clamp(m_nPageSize, 0, kPageBufferSize);
    std::fill_n(buffer.begin(), size, std::uint8_t{0});
    if (pageNo < 0 || static_cast<std::size_t>(pageNo) >= g_vPageMetaData.size()) return -1;
    return ReadAt(buffer.data(), size,
                  g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_nFileOffset);
}

bool CMdbRecovery::ReadPageRun(std::vector<std::uint8_t>& block, int pageNo, int count) {
    const int size = std::clamp(m_nPageSize, 0, kPageBufferSize);
    if (m_hFile < 0 || size == 0 || pageNo < 0 || count <= 0 ||
        static_cast<std::size_t>(pageNo) + static_cast<std::size_t>(count) > g_vPageMetaData.size())
        return false;
    const std::int64_t first = g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_nFileOffset;
    if (first < 0) return false;
    for (int k = 1; k < count; ++k) {
        if (g_vPageMetaData[static_cast<std::size_t>(pageNo + k)].m_nFileOffset !=
            first + std::int64_t{k} * size)
            return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
    block.resize(bytes);
    return ReadAt(block.data(), static_cast<int>(bytes), first) == static_cast<int>(bytes);
}
