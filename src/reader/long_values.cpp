// Long values: rows of long-value pages, chains of them, and memo values.
#include "reader/long_values.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "reader/mdbrecovery.h"

namespace {

// First min(limit, size) bytes of the span; a negative limit gives an empty span. For example, a
// 10-byte span with limit 25 keeps 10 bytes, and with limit -3 keeps none.
ByteSpan AtMost(ByteSpan bytes, std::int64_t limit) {
    return bytes.first(static_cast<std::size_t>(
        std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(bytes.size()))));
}

}  // namespace

// Page numbers outside the page list, negative ones included, are never long-value pages.
bool CMdbRecovery::IsLongValuePage(std::int64_t pageNo) const {
    return pageNo >= 0 && pageNo < static_cast<std::int64_t>(g_vPageMetaData.size()) &&
           g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_nNxtPg_OR_TDEFptr ==
               jet::kLongValueTag;
}

bool CMdbRecovery::ReadLongValueRow(std::int32_t pageNo, std::int32_t row, PageBuffer& work,
                                    std::int32_t& loadedPage, ByteSpan& bytes) {
    // Slot word of the row in the row-offset table. In Jet 4 (row count at 12), row 3's slot is at
    // 12 + 2 + 6 = 20; the whole word must lie inside the page.
    const int slot = m_nRowCountOffset + 2 + 2 * row;
    if (!IsLongValuePage(pageNo) || row < 0 || slot + 2 > m_nPageSize) {
        return false;
    }
    if (loadedPage != pageNo) {
        // Cleared before the read so that a failed read never leaves the cache claiming a page
        // that `work` does not hold.
        loadedPage = -1;
        const std::int64_t fileOffset =
            g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_nFileOffset;
        if (ReadPageAtOffset(work, fileOffset) < 0) {
            return false;
        }
        loadedPage = pageNo;
    }
    // Rows fill the page from its end: row r runs up to the start of row r - 1.
    std::int32_t start = 0;
    SafeReadWord(work, slot, start);
    // The mask keeps the offset and drops the flag bits that share the slot word.
    start &= jet::kSlotOffsetMask;
    std::int32_t end = m_nPageSize;
    if (row > 0) {
        SafeReadWord(work, slot - 2, end);
        end &= jet::kSlotOffsetMask;
        // A freed row before it keeps the page size as its start: this row then ends at the
        // page's end.
        if (end > m_nPageSize) {
            return false;
        }
    }
    if (start >= m_nPageSize) {
        return false;
    }
    // A row whose end is at or before its start reads as empty, which still counts as success.
    bytes = end > start ? ClampRange(work, start, end - start) : ByteSpan{};
    return true;
}

CMdbRecovery::LongValueData CMdbRecovery::GatherLongValueChain(std::int32_t pageNo,
                                                               std::int32_t row, std::size_t limit,
                                                               bool strict) {
    LongValueData data;
    const std::lock_guard lock(m_mtxLongValuePage);
    PageBuffer& work = m_ucLongValuePage;
    std::int32_t& loadedPage = m_nLongValuePageNo;
    std::unordered_set<std::int64_t> rowsRead;
    while (data.bytes.size() < limit) {
        // Key packs the page and the row's low byte. Page 5 row 2 gives 5 << 8 | 2 = 1282. Meeting
        // a key again means the chain loops, so it ends there.
        if (!rowsRead.insert(std::int64_t{pageNo} << 8 | (row & 0xFF)).second) {
            break;
        }
        // Recorded before any check, so `pages` also lists the page on which the chain stopped.
        data.pages.push_back(pageNo);
        if (!IsLongValuePage(pageNo)) {
            break;
        }
        // Only the lenient (memo) mode bounds the row by the page's row count. Strict mode leaves
        // that to ReadLongValueRow, whose failure then fails the value.
        if (!strict && row >= g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_siRows) {
            break;
        }
        ByteSpan bytes;
        if (!ReadLongValueRow(pageNo, row, work, loadedPage, bytes) ||
            bytes.size() < jet::kRowPointerSize) {
            data.failed = strict;
            break;
        }
        ++data.rowsRead;
        // Each row starts with a pointer to the next row. Only the bytes after that pointer are
        // data, cut to what the limit still allows.
        const ByteSpan chunk = AtMost(bytes.subspan(jet::kRowPointerSize),
                                      static_cast<std::int64_t>(limit - data.bytes.size()));
        data.bytes.insert(data.bytes.end(), chunk.begin(), chunk.end());
        // Next row from byte 0 and next page from bytes 1-3 of the pointer just read; these are
        // overwritten only after this row's data is taken.
        SafeReadByte(bytes, 0, row);
        SafeReadInt24(bytes, 1, pageNo);
        // Page 0 ends the chain, after its row has been taken.
        if (pageNo == 0) {
            break;
        }
    }
    // Only strict mode sets `failed`, and then nothing gathered is returned.
    if (data.failed) {
        data.bytes.clear();
    }
    return data;
}

std::optional<std::vector<std::uint8_t>> CMdbRecovery::ReadLongValueBytes(ByteSpan page, int offset,
                                                                          int length) {
    // The whole 12-byte header must lie inside the page before it is read.
    if (length < jet::kLongValueDescriptorSize || offset < 0 ||
        std::int64_t{offset} + jet::kLongValueDescriptorSize > m_nPageSize) {
        return std::nullopt;
    }
    const LongValueHeader header = ReadLongValueHeader(page, offset);
    std::vector<std::uint8_t> bytes;
    switch (header.form) {
        case jet::kLongValueInline: {
            // Inline data follows the header inside this row, so the whole value must fit the
            // page.
            if (std::int64_t{offset} + length > m_nPageSize) {
                return std::nullopt;
            }
            const ByteSpan data = ClampRange(page, offset + jet::kLongValueDescriptorSize,
                                             length - jet::kLongValueDescriptorSize);
            bytes.assign(data.begin(), data.end());
            return bytes;
        }
        case jet::kLongValueSingleRow: {
            // Checked before taking the lock, against the page list's row count for that page.
            if (!IsLongValuePage(header.page) || header.row < 0 ||
                header.row >= g_vPageMetaData[static_cast<std::size_t>(header.page)].m_siRows) {
                return std::nullopt;
            }
            const std::lock_guard lock(m_mtxLongValuePage);
            ByteSpan data;
            if (!ReadLongValueRow(header.page, header.row, m_ucLongValuePage, m_nLongValuePageNo,
                                  data)) {
                return std::nullopt;
            }
            // The row may hold more than the header's length; the extra bytes are dropped.
            data = AtMost(data, header.length);
            bytes.assign(data.begin(), data.end());
            return bytes;
        }
        case jet::kLongValueChain: {
            LongValueData data = GatherLongValueChain(
                header.page, header.row, static_cast<std::size_t>(header.length), false);
            // A chain whose first row cannot be read holds nothing of the value.
            if (data.rowsRead == 0 && header.length > 0) {
                return std::nullopt;
            }
            // May be shorter than header.length when the chain ended early.
            return std::move(data.bytes);
        }
        default:
            return std::nullopt;
    }
}

int CMdbRecovery::MemoToString(ByteSpan page, int offset, DecodedValue& value, int length) {
    // A zero-length memo stores no header at all.
    if (length == 0) {
        value.Start();
        return 1;
    }
    // Null first, so every later -1 return leaves the value null.
    value.SetNull();
    if (length < jet::kLongValueDescriptorSize || offset < 0 ||
        std::int64_t{offset} + jet::kLongValueDescriptorSize > m_nPageSize) {
        return -1;
    }
    const LongValueHeader header = ReadLongValueHeader(page, offset);
    if (header.form != jet::kLongValueInline && header.form != jet::kLongValueSingleRow &&
        header.form != jet::kLongValueChain) {
        // An unknown form is not a failure: the value becomes a text naming the flag word.
        value.Set(UnhandledFormText("Unhandled memo field flags = ", header.flagWord));
        return 1;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = ReadLongValueBytes(page, offset, length);
    if (!bytes) {
        return -1;
    }
    AppendTextValue(*bytes, value.Start());
    return 1;
}
