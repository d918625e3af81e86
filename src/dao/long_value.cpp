/*
 * Writes memo and OLE values to pages and reads them back from their 12-byte row descriptors.
 * Store picks a form by size: the value inline after the descriptor, one row in a shared
 * long-value page, or a chain whose full chunks get pages of their own while the tail joins the
 * shared page. The writer keeps one shared page in memory and writes it out when the next row does
 * not fit, so the last shared page reaches the file only through Flush. ReadLongValue follows the
 * same pointers and returns nullopt for any descriptor its pages do not bear out.
 */
#include "dao/long_value.h"

#include <algorithm>

#include "dao/dao.h"
#include "dao/page_file.h"
#include "jet/format.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

namespace {
// First word: the length with the form bits OR'd in, then the row pointer (0 when inline), then
// four zero bytes.
Bytes Descriptor(std::size_t length, LongValueForm form, std::uint32_t pointer) {
    Bytes d;
    Append(d, static_cast<std::uint32_t>(length) | form, 4);
    Append(d, pointer, 4);
    Append(d, 0, 4);
    return d;
}
}  // namespace

LongValueWriter::LongValueWriter(PageFile& file, std::function<std::uint32_t()> allocate)
    : m_file(file), m_allocate(std::move(allocate)), m_shared(kLongValueTag) {}

std::uint32_t LongValueWriter::PlaceInSharedPage(std::span<const std::uint8_t> row) {
    // The current shared page is written only when this row does not fit, and a fresh page number
    // is then taken below.
    if (m_sharedDirty && !m_shared.CanHold(row.size())) {
        m_file.Write(m_sharedPage, m_shared.Bytes());
        m_sharedDirty = false;
    }
    if (!m_sharedDirty) {
        m_shared.Reset(kLongValueTag);
        m_sharedPage = m_allocate();
        m_sharedDirty = true;
    }
    // A row that does not fit even an empty page ends here with an exception.
    const auto slot = m_shared.TryAdd(row);
    if (!slot) throw DaoException("Long value row does not fit a page");
    return PackRowPointer(m_sharedPage, *slot);
}

void LongValueWriter::Flush() {
    if (m_sharedDirty) m_file.Write(m_sharedPage, m_shared.Bytes());
}

Bytes LongValueWriter::Store(std::span<const std::uint8_t> value, bool allowInline) {
    if (value.size() > kMaxLongValueLength)
        throw DaoException("The value is too long for a long-value field");
    // An empty value is always inline, even when inline storage is not allowed.
    if ((allowInline && value.size() <= kMaxInlineLongValue) || value.empty()) {
        Bytes d = Descriptor(value.size(), kLongValueInline, 0);
        Append(d, value);
        return d;
    }
    if (value.size() <= kMaxLongValueRow)
        return Descriptor(value.size(), kLongValueSingleRow, PlaceInSharedPage(value));

    // Chained: full chunks on pages of their own, the tail in the shared page.
    const std::size_t fullChunks = (value.size() - 1) / kLongValueChunkData;
    // With chunk size C, a value of 2C + 5 bytes gives 2 full chunks and a 5-byte tail; exactly 2C
    // bytes gives 1 chunk and a tail of C, so the tail is never empty.
    const std::size_t tailStart = fullChunks * kLongValueChunkData;
    Bytes tail;
    Append(tail, 0, 4);
    Append(tail, value.subspan(tailStart));
    // The tail is placed first so its row pointer is known when the last full chunk is written;
    // its leading zero word ends the chain.
    const std::uint32_t tailPointer = PlaceInSharedPage(tail);

    // All chunk pages are allocated before any is written, so each chunk can carry the pointer to
    // row 0 of the following page.
    std::vector<std::uint32_t> pages(fullChunks);
    for (auto& p : pages) p = m_allocate();
    DataPageBuilder page(kLongValueTag);
    Bytes chunk;
    for (std::size_t i = 0; i < fullChunks; ++i) {
        chunk.clear();
        Append(chunk, i + 1 < fullChunks ? PackRowPointer(pages[i + 1], 0) : tailPointer, 4);
        Append(chunk, value.subspan(i * kLongValueChunkData, kLongValueChunkData));
        page.Reset(kLongValueTag);
        page.TryAdd(chunk);
        m_file.Write(pages[i], page.Bytes());
    }
    return Descriptor(value.size(), kLongValueChain, PackRowPointer(pages.front(), 0));
}

std::optional<Bytes> ReadLongValue(const PageFile& file, std::span<const std::uint8_t> d) {
    if (d.size() < kLongValueDescriptorSize) return std::nullopt;
    const std::uint32_t word = Get32(d, 0);
    const std::size_t length = word & kLongValueLengthMask;
    const std::uint32_t kind = word & kLongValueFormMask;
    if (kind == kLongValueInline) {
        if (kLongValueDescriptorSize + length > d.size()) return std::nullopt;
        return Bytes(d.begin() + kLongValueDescriptorSize,
                     d.begin() + static_cast<std::ptrdiff_t>(kLongValueDescriptorSize + length));
    }
    Bytes page(kPageSize);
    // A pointer keeps the page number above the low byte and the row in the low byte; page 0,
    // pages past the end and pages that are not this kind of data page are refused.
    auto readRow = [&](std::uint32_t pointer) -> std::optional<std::span<const std::uint8_t>> {
        const std::uint32_t number = pointer >> 8;
        if (number == 0 || number >= file.PageCount()) return std::nullopt;
        file.Read(number, page);
        if (page[0] != kPageData ||
            Get32(page, kPageLinkOffset) != static_cast<std::uint32_t>(kLongValueTag))
            return std::nullopt;
        return FindRow(page, pointer & 0xFF);
    };
    if (kind == kLongValueSingleRow) {
        auto row = readRow(Get32(d, kLongValueRowOffset));
        if (!row || row->size() < length) return std::nullopt;
        return Bytes(row->begin(), row->begin() + static_cast<std::ptrdiff_t>(length));
    }
    if (kind != kLongValueChain) return std::nullopt;
    Bytes out;
    // The length comes from the file: never more room than its pages can hold.
    out.reserve(std::min<std::size_t>(length, std::size_t{file.PageCount()} * kPageSize));
    std::uint32_t pointer = Get32(d, kLongValueRowOffset);
    // The guard caps the loop near the number of chunks the length needs, so a chain that points
    // back on itself ends instead of spinning.
    for (std::size_t guard = 0; out.size() < length && guard <= length / kLongValueChunkData + 1;
         ++guard) {
        auto row = readRow(pointer);
        if (!row || row->size() < 4) return std::nullopt;
        pointer = Get32(*row, 0);
        const std::size_t take = std::min(length - out.size(), row->size() - 4);
        out.insert(out.end(), row->begin() + 4,
                   row->begin() + 4 + static_cast<std::ptrdiff_t>(take));
        if (pointer == 0) break;
    }
    if (out.size() != length) return std::nullopt;
    return out;
}

}  // namespace tw::dao
