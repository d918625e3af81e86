// The page list: every page of the file once, with the header fields later steps select by.
#include <algorithm>
#include <limits>

#include "foundations/progressinfo.h"
#include "reader/mdbrecovery.h"

int CMdbRecovery::BuildPageList()
{
    if (!SeekToStart() || m_nPageSize <= 0)
        return -1;
    const std::int64_t total =
        std::clamp<std::int64_t>((FileSize() - m_nFirstPageOffset) / m_nPageSize, 0,
                                 std::numeric_limits<std::int32_t>::max());
    m_pProgInfo->m_nTotalPages = static_cast<std::int32_t>(total);
    m_pProgInfo->m_nPagesRead = 0;
    g_vPageMetaData.clear();
    g_vPageMetaData.reserve(static_cast<std::size_t>(total) + 1);

    PageBuffer page{};
    for (std::int32_t n = 0; n < std::numeric_limits<std::int32_t>::max(); ++n) {
        if (ReadPageByIndex(page, n) <= 0)
            break;
        PageMetaData entry;
        entry.m_nPageNo = n;
        entry.m_nFileOffset = PageOffset(n);
        std::int32_t type = 0;
        SafeReadByte(page, 0, type);
        entry.m_siPageType = static_cast<std::int16_t>(type);
        if (type == 1 || type == 2)
            SafeReadInt(page, 4, entry.m_nNxtPg_OR_TDEFptr);
        if (type == 1) {
            std::int32_t rows = 0;
            SafeReadWord(page, m_nRowCountOffset, rows);
            entry.m_siRows = static_cast<std::int16_t>(rows);
        }
        g_vPageMetaData.push_back(entry);
        m_pProgInfo->m_nPagesRead = n + 1;
        if (m_pProgInfo->m_bStop.load())
            return static_cast<int>(g_vPageMetaData.size());
    }
    m_pProgInfo->m_nPagesRead = static_cast<std::int32_t>(total);
    return static_cast<int>(g_vPageMetaData.size());
}

int CMdbRecovery::ReadPage(PageBuffer& buffer, int pageNo)
{
    if (m_hFile < 0)
        return -1;
    const int size = std::clamp(m_nPageSize, 0, kPageBufferSize);
    std::fill_n(buffer.begin(), size, std::uint8_t{0});
    if (pageNo < 0 || static_cast<std::size_t>(pageNo) >= g_vPageMetaData.size())
        return -1;
    return ReadAt(buffer.data(), size, g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_nFileOffset);
}
