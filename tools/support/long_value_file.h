#pragma once
// Builds a small database-like file of long-value pages in a test and hands it to an engine:
// rows are packed from the page end with their slots after the row count, chains are linked
// row to row, and the page list names each page's file offset, tag and row count.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/page_builder.h"
#include "reader/mdbrecovery.h"

namespace test_lval {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Le(std::uint64_t v, int width) {
    Bytes out;
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return out;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 12-byte header of a memo or OLE value in a row: the form byte (0x80, 0x40 or 0) over the
// top bits of the length.
inline Bytes Header(std::uint32_t length, std::uint8_t form, int row, int page) {
    Bytes h = Le(length, 3);
    h.push_back(static_cast<std::uint8_t>(form | length >> 24));
    h.push_back(static_cast<std::uint8_t>(row));
    h = Cat(h, Le(static_cast<std::uint32_t>(page), 3));
    return Cat(h, Bytes(4, 0));
}

// An engine set up for one format, with a long-value file installed by LongValueFile.
struct Engine : CMdbRecovery {
    explicit Engine(int version) {
        m_nVersion = version;
        m_nPageSize = version == 3 ? 2048 : 4096;
        m_nRowCountOffset = version == 3 ? 8 : 12;
    }
};

class LongValueFile {
public:
    explicit LongValueFile(int version)
        : m_pageSize(version == 3 ? 2048 : 4096), m_rowCountOffset(version == 3 ? 8 : 12) {}

    // Appends a row to a page (a long-value page unless made plain); returns its row number.
    int AddRow(int pageNo, Bytes row) {
        m_pages[pageNo].rows.push_back(std::move(row));
        return static_cast<int>(m_pages[pageNo].rows.size()) - 1;
    }
    void MakePlain(int pageNo) { m_pages[pageNo].longValuePage = false; }
    // Replaces the slot word of a row, to damage it.
    void SetSlot(int pageNo, int row, std::uint16_t word) { m_pages[pageNo].slots[row] = word; }

    // Spreads `data` over chain rows of `chunk` bytes, `rowsPerPage` to a page from `firstPage`
    // on; returns the first row and page.
    std::pair<int, int> AddChain(const Bytes& data, std::size_t chunk, int rowsPerPage,
                                 int firstPage) {
        std::vector<std::pair<int, int>> places;  // (row, page) of every chunk
        for (std::size_t at = 0, k = 0; at < data.size(); at += chunk, ++k) {
            const int page = firstPage + static_cast<int>(k) / rowsPerPage;
            places.emplace_back(static_cast<int>(m_pages[page].rows.size()), page);
            const std::size_t end = std::min(data.size(), at + chunk);
            m_pages[page].rows.push_back(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                               data.begin() + static_cast<std::ptrdiff_t>(end)));
        }
        for (std::size_t k = 0; k < places.size(); ++k) {
            const auto [row, page] = places[k];
            const auto next = k + 1 < places.size() ? places[k + 1] : std::pair<int, int>{0, 0};
            Bytes& stored = m_pages[page].rows[static_cast<std::size_t>(row)];
            stored = Cat(Cat({static_cast<std::uint8_t>(next.first)},
                             Le(static_cast<std::uint32_t>(next.second), 3)),
                         stored);
        }
        return places.front();
    }

    // Writes the pages to a file in `dir`, opens it for the engine and sets the page list.
    void Install(const test_bytes::ScratchDir& dir, CMdbRecovery& engine) const {
        Bytes file;
        int highest = 0;
        g_vPageMetaData.clear();
        std::map<int, std::int64_t> offsets;
        for (const auto& [pageNo, page] : m_pages) {
            offsets[pageNo] = static_cast<std::int64_t>(file.size());
            highest = std::max(highest, pageNo);
            const Bytes bytes = Build(page);
            file.insert(file.end(), bytes.begin(), bytes.end());
        }
        g_vPageMetaData.assign(static_cast<std::size_t>(highest) + 1, PageMetaData{});
        for (const auto& [pageNo, page] : m_pages) {
            PageMetaData& meta = g_vPageMetaData[static_cast<std::size_t>(pageNo)];
            meta.m_nPageNo = pageNo;
            meta.m_nFileOffset = offsets.at(pageNo);
            meta.m_siPageType = 1;
            meta.m_nNxtPg_OR_TDEFptr = page.longValuePage ? 0x4C41564C : 7;
            meta.m_siRows = static_cast<std::int16_t>(page.rows.size());
        }
        const std::string path = dir.Write("long_values.mdb", file);
        engine.m_hFile = ::open(path.c_str(), O_RDONLY);
    }

private:
    struct Page {
        std::vector<Bytes> rows;
        std::map<int, std::uint16_t> slots;
        bool longValuePage = true;
    };

    Bytes Build(const Page& page) const {
        test_bytes::PageBuilder builder(m_pageSize);
        builder.U8(0, 1).U8(1, 1);
        if (page.longValuePage) {
            builder.Text(4, "LVAL");
        }
        builder.U16(m_rowCountOffset, static_cast<std::uint32_t>(page.rows.size()));
        int end = m_pageSize;
        for (std::size_t r = 0; r < page.rows.size(); ++r) {
            const int start = end - static_cast<int>(page.rows[r].size());
            builder.Bytes(start, page.rows[r]);
            const auto slot = page.slots.find(static_cast<int>(r));
            builder.U16(
                m_rowCountOffset + 2 + 2 * static_cast<int>(r),
                slot != page.slots.end() ? slot->second : static_cast<std::uint32_t>(start));
            end = start;
        }
        return builder.Raw();
    }

    int m_pageSize;
    int m_rowCountOffset;
    std::map<int, Page> m_pages;
};

}  // namespace test_lval
