#pragma once
// Small helpers that build database bytes in a test: a page with values written at chosen
// offsets, and a scratch folder for synthetic files. Each test shows exactly the bytes that
// matter; everything else stays zero.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/page_buffer.h"

namespace test_bytes {

class PageBuilder {
public:
    explicit PageBuilder(int pageSize = kPageBufferSize)
        : m_bytes(static_cast<std::size_t>(pageSize), 0) {}

    PageBuilder& U8(int pos, std::uint8_t v) { return Put(pos, v, 1); }
    PageBuilder& U16(int pos, std::uint32_t v) { return Put(pos, v, 2); }
    PageBuilder& U24(int pos, std::uint32_t v) { return Put(pos, v, 3); }
    PageBuilder& U32(int pos, std::uint32_t v) { return Put(pos, v, 4); }
    PageBuilder& Bytes(int pos, std::initializer_list<std::uint8_t> bytes) {
        return Bytes(pos, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
    }
    PageBuilder& Bytes(int pos, std::span<const std::uint8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m_bytes.at(static_cast<std::size_t>(pos) + i) = bytes[i];
        return *this;
    }
    PageBuilder& Text(int pos, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            m_bytes.at(static_cast<std::size_t>(pos) + i) = static_cast<std::uint8_t>(text[i]);
        return *this;
    }
    // UTF-16LE code units, as Jet 4 stores names.
    PageBuilder& Utf16(int pos, std::u16string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            Put(pos + static_cast<int>(2 * i), text[i], 2);
        return *this;
    }

    int Size() const { return static_cast<int>(m_bytes.size()); }
    const std::vector<std::uint8_t>& Raw() const { return m_bytes; }
    // The page in a 4096-byte buffer, as the engine holds every page.
    PageBuffer Buffer() const {
        PageBuffer buf{};
        for (std::size_t i = 0; i < m_bytes.size() && i < buf.size(); ++i) buf[i] = m_bytes[i];
        return buf;
    }

private:
    PageBuilder& Put(int pos, std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i)
            m_bytes.at(static_cast<std::size_t>(pos + i)) = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    std::vector<std::uint8_t> m_bytes;
};

// A file made of pages, each page's bytes followed by the next.
inline std::vector<std::uint8_t> Concat(std::initializer_list<const PageBuilder*> pages) {
    std::vector<std::uint8_t> out;
    for (const PageBuilder* p : pages) out.insert(out.end(), p->Raw().begin(), p->Raw().end());
    return out;
}

// A scratch folder removed with its contents when the object goes.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("tw_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        const auto file = m_path / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    std::string Copy(const std::filesystem::path& from, const std::string& name) const {
        const auto file = m_path / name;
        std::filesystem::copy_file(from, file, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        return file.string();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace test_bytes

namespace test_bytes {

// The first six pages of an undamaged file, as the format recognition expects them: the header
// page, a data page and four table-definition pages with their signature words.
inline std::vector<PageBuilder> SignaturePages(int version) {
    const int size = version == 3 ? 2048 : 4096;
    const std::uint16_t jet4Words[] = {0x0BDE, 0x0EA9, 0x0DEB, 0x0CCB};
    std::vector<PageBuilder> pages(6, PageBuilder(size));
    pages[0].Bytes(0, {0x00, 0x01, 0x00, 0x00});
    pages[1].Bytes(0, {0x01, 0x01});
    for (int k = 2; k < 6; ++k) {
        pages[static_cast<std::size_t>(k)].Bytes(0, {0x02, 0x01});
        pages[static_cast<std::size_t>(k)].U16(2, version == 3 ? 0x4356 : jet4Words[k - 2]);
    }
    return pages;
}

inline std::vector<std::uint8_t> Join(const std::vector<PageBuilder>& pages) {
    std::vector<std::uint8_t> out;
    for (const PageBuilder& p : pages) out.insert(out.end(), p.Raw().begin(), p.Raw().end());
    return out;
}

// One column descriptor and its name. Jet 4 names are UTF-16 code units, Jet 3 names bytes.
struct ColumnSpec {
    int type = 10;
    int number = 0;
    int varIndex = 0;
    int flags = 0;
    int fixedOffset = 0;
    int length = 0;
    int precision = 0;
    int scale = 0;
    std::u16string name16;
    std::string name8;
    int nameLength = -1;  // stored length when not the name's own (in bytes)
};

struct TableDefSpec {
    int rowCount = 0;
    int type = 0x4E;   // user table
    int maxCols = -1;  // the column count when -1
    int numCols = -1;  // the number of specs when -1
    int realIndexes = 0;
    int nextPage = 0;  // link of the last page (of the only page without continuation pages)
    std::vector<ColumnSpec> columns;
    // Pages that the definition goes on over, in chain order: each holds the bytes after the
    // previous page's end, behind an 8-byte header.
    std::vector<int> continuedOn;
};

// A table definition laid out by the published Jet 3 / Jet 4 formats, as one run of bytes of
// whatever length it needs.
inline std::vector<std::uint8_t> TableDefBytes(int version, const TableDefSpec& spec) {
    const bool j4 = version == 4;
    const int n = static_cast<int>(spec.columns.size());
    const int numCols = spec.numCols < 0 ? n : spec.numCols;
    const int descSize = j4 ? 25 : 18;
    const int lengthWidth = j4 ? 2 : 1;
    int size = (j4 ? 63 : 43) + (j4 ? 12 : 8) * spec.realIndexes + descSize * n;
    for (const ColumnSpec& c : spec.columns) {
        const int bytes =
            j4 ? static_cast<int>(2 * c.name16.size()) : static_cast<int>(c.name8.size());
        size += lengthWidth + std::max(bytes, c.nameLength);
    }
    PageBuilder def(std::max(size, j4 ? 4096 : 2048));
    def.Bytes(0, {0x02, 0x01});
    def.U32(j4 ? 16 : 12, static_cast<std::uint32_t>(spec.rowCount));
    def.U8(j4 ? 40 : 20, static_cast<std::uint8_t>(spec.type));
    def.U16(j4 ? 41 : 21, static_cast<std::uint32_t>(spec.maxCols < 0 ? numCols : spec.maxCols));
    def.U16(j4 ? 45 : 25, static_cast<std::uint32_t>(numCols));
    def.U32(j4 ? 51 : 31, static_cast<std::uint32_t>(spec.realIndexes));
    int pos = (j4 ? 63 : 43) + (j4 ? 12 : 8) * spec.realIndexes;
    for (const ColumnSpec& c : spec.columns) {
        def.U8(pos, static_cast<std::uint8_t>(c.type));
        def.U16(pos + (j4 ? 5 : 1), static_cast<std::uint32_t>(c.number));
        def.U16(pos + (j4 ? 7 : 3), static_cast<std::uint32_t>(c.varIndex));
        def.U8(pos + 11, static_cast<std::uint8_t>(c.precision));
        def.U8(pos + 12, static_cast<std::uint8_t>(c.scale));
        def.U8(pos + (j4 ? 15 : 13), static_cast<std::uint8_t>(c.flags));
        def.U16(pos + (j4 ? 21 : 14), static_cast<std::uint32_t>(c.fixedOffset));
        def.U16(pos + (j4 ? 23 : 16), static_cast<std::uint32_t>(c.length));
        pos += descSize;
    }
    for (const ColumnSpec& c : spec.columns) {
        const int bytes =
            j4 ? static_cast<int>(2 * c.name16.size()) : static_cast<int>(c.name8.size());
        const int stored = c.nameLength >= 0 ? c.nameLength : bytes;
        if (j4) {
            def.U16(pos, static_cast<std::uint32_t>(stored)).Utf16(pos + 2, c.name16);
            pos += 2 + stored;
        } else {
            def.U8(pos, static_cast<std::uint8_t>(stored)).Text(pos + 1, c.name8);
            pos += 1 + stored;
        }
    }
    return def.Raw();
}

// The definition's pages: the first page, then one page per entry of spec.continuedOn. Bytes of
// the definition beyond the last page are left out.
inline std::vector<PageBuilder> TableDefPages(int version, const TableDefSpec& spec,
                                              std::uint16_t word2 = 0) {
    const int size = version == 4 ? 4096 : 2048;
    constexpr int kHeader = 8;
    const std::vector<std::uint8_t> bytes = TableDefBytes(version, spec);
    std::vector<PageBuilder> pages;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= spec.continuedOn.size(); ++k) {
        PageBuilder page(size);
        const std::size_t at = k == 0 ? 0 : kHeader;
        const std::size_t take = std::min(bytes.size() - std::min(from, bytes.size()),
                                          static_cast<std::size_t>(size) - at);
        page.Bytes(static_cast<int>(at), std::span(bytes).subspan(from, take));
        from += take;
        const int next = k < spec.continuedOn.size() ? spec.continuedOn[k] : spec.nextPage;
        page.Bytes(0, {0x02, 0x01}).U16(2, k == 0 ? word2 : 0);
        page.U32(4, static_cast<std::uint32_t>(next));
        pages.push_back(page);
    }
    return pages;
}

// The first page of the definition.
inline PageBuilder TableDefPage(int version, const TableDefSpec& spec, std::uint16_t word2 = 0) {
    return TableDefPages(version, spec, word2).front();
}

// One row of the catalog (MSysObjects) as the catalog mapping reads it.
struct CatalogRowSpec {
    std::int32_t id = 0;
    int type = 1;
    std::u16string name16;        // Jet 4
    std::string name8;            // Jet 3
    std::uint16_t slotFlags = 0;  // top bits of the slot word (0x8000 deleted, 0x4000 lookup)
    int rowLength = -1;           // total row length; long enough for the name when -1
    int nameEnd = -1;             // stored name end when not the real one
};

// A data page of the catalog: rows placed from the end of the page downwards, slot 0 last.
inline PageBuilder CatalogPage(int version, const std::vector<CatalogRowSpec>& rows,
                               std::uint32_t owner = 2) {
    const bool j4 = version == 4;
    const int size = j4 ? 4096 : 2048;
    const int rowCountOffset = j4 ? 12 : 8;
    const int nameStart = j4 ? 32 : 31;
    PageBuilder page(size);
    page.Bytes(0, {0x01, 0x01})
        .U32(4, owner)
        .U16(rowCountOffset, static_cast<std::uint32_t>(rows.size()));
    int end = size - 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const CatalogRowSpec& row = rows[r];
        const int nameBytes =
            j4 ? static_cast<int>(2 * row.name16.size()) : static_cast<int>(row.name8.size());
        const int length = row.rowLength >= 0 ? row.rowLength : nameStart + nameBytes + 16;
        const int start = end - length + 1;
        page.U16(rowCountOffset + 2 + 2 * static_cast<int>(r),
                 static_cast<std::uint32_t>(start) | row.slotFlags);
        // A short row's name runs on into the row above it (the previous slot).
        page.U32(start + (j4 ? 2 : 1), static_cast<std::uint32_t>(row.id));
        page.U16(start + (j4 ? 10 : 9), static_cast<std::uint32_t>(row.type));
        if (j4)
            page.Utf16(start + nameStart, row.name16);
        else
            page.Text(start + nameStart, row.name8);
        const int nameEnd = row.nameEnd >= 0 ? row.nameEnd : nameStart + nameBytes;
        if (j4)
            page.U16(end - 8, static_cast<std::uint32_t>(nameEnd));
        else
            page.U8(end - 5, static_cast<std::uint8_t>(nameEnd));
        end = start - 1;
    }
    return page;
}

}  // namespace test_bytes
