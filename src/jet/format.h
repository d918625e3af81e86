#pragma once
// The Jet file format, Jet 3 and Jet 4, as the reader reads it and our engine writes it: every
// page type, flag bit, type code and offset lives here and nowhere else. What differs between
// the versions is one JetFormat table per version, selected once when the format is known.
// Offsets count from the first byte of the page (or of the structure the name says).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace jet {

// ---------------------------------------------------------------------------------------------
// Pages

// Byte 0 of every page.
enum PageType : std::uint8_t {
    kPageHeader = 0x00,
    kPageData = 0x01,  // long-value pages included: they carry kLongValueTag as their owner
    kPageTableDef = 0x02,
    kPageUsageMap = 0x05,
};
// Byte 1 of every page, the file header's included.
inline constexpr std::uint8_t kPageMarker = 0x01;

// Data pages and table-definition pages: the double word at this offset is a data page's owner
// (its table-definition page, or kLongValueTag) and a definition page's next page.
inline constexpr int kPageLinkOffset = 4;
// Bytes 4-7 of a long-value page: "LVAL" read as a little-endian double word.
inline constexpr std::int32_t kLongValueTag = 0x4C41564C;

// A pointer to a row: its row number (1 byte), then its page (3 bytes). A moved row's slot holds
// one to its new place, and each row of a long-value chain starts with one to the next row.
inline constexpr int kRowPointerSize = 4;

// Slot word of a data page's row table: the row's start within the page and its flag bits.
inline constexpr int kSlotOffsetMask = 0x1FFF;
// The row was moved: the slot holds a lookup pointer (row, page) to its new place.
inline constexpr int kSlotLookup = 0x4000;
// The row is deleted; also set on the new place of a moved row, which a scan does not list.
inline constexpr int kSlotDeleted = 0x8000;

// The table-type byte of a table definition.
inline constexpr std::uint8_t kTableTypeUser = 0x4E;
inline constexpr std::uint8_t kTableTypeSystem = 0x53;

// The catalog (MSysObjects) is the table defined on this page. The Type of its rows:
inline constexpr std::int32_t kCatalogDefinitionPage = 2;
inline constexpr std::int16_t kObjectTypeTable = 1;
inline constexpr std::int16_t kObjectTypeDatabase = 2;
inline constexpr std::int16_t kObjectTypeContainer = 3;

// ---------------------------------------------------------------------------------------------
// Columns

// Column type codes as stored in a column descriptor.
enum ColumnType : std::uint8_t {
    kTypeYesNo = 1,  // no bytes in the row: the null-mask bit is the value
    kTypeByte = 2,
    kTypeInteger = 3,
    kTypeLongInteger = 4,
    kTypeCurrency = 5,
    kTypeSingle = 6,
    kTypeDouble = 7,
    kTypeDateTime = 8,
    kTypeBinary = 9,
    kTypeText = 10,
    kTypeOleObject = 11,
    kTypeMemo = 12,
    kTypeGuid = 15,
    kTypeNumeric = 16,
};

// The flags byte of a column descriptor.
inline constexpr std::uint8_t kColFlagFixed = 0x01;
inline constexpr std::uint8_t kColFlagNullable = 0x02;
inline constexpr std::uint8_t kColFlagAutoNumber = 0x04;
inline constexpr std::uint8_t kColFlagSystem = 0x10;  // set on the system tables' columns
// The extra flags byte (Jet 4 only).
inline constexpr std::uint8_t kColExtFlagCompressedUnicode = 0x01;
inline constexpr std::uint8_t kColExtFlagsCalculated = 0xC0;  // either bit marks it
// A calculated column's value is wrapped: a header holding the value's length at this offset,
// then the value in the form of its result type.
inline constexpr int kCalculatedLengthOffset = 16;
inline constexpr int kCalculatedHeaderSize = 20;

// ---------------------------------------------------------------------------------------------
// Long values (memo, OLE object)

// The descriptor in the row: a 32-bit word whose top two bits are the value's form and whose low
// 30 bits are its length (Access keeps up to 1 GB in one value), then the first row (1 byte) and
// page (3 bytes) of the value on long-value pages, and 4 bytes not used here.
inline constexpr int kLongValueDescriptorSize = 12;
inline constexpr int kLongValueRowOffset = 4;
inline constexpr int kLongValuePageOffset = 5;
inline constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFF;
inline constexpr std::uint32_t kLongValueFormMask = 0xC0000000;
enum LongValueForm : std::uint32_t {
    kLongValueInline = 0x80000000,     // the data follow the descriptor in the row itself
    kLongValueSingleRow = 0x40000000,  // one row of a long-value page
    kLongValueChain = 0x00000000,      // rows of long-value pages linked one to the next
};
// Both form bits set is no form: its text names bytes 2-3 of the descriptor as one word.
inline constexpr int kLongValueFlagWordOffset = 2;

// ---------------------------------------------------------------------------------------------
// Usage maps: a row on a data page, a bitmap of pages inline or references to bitmap pages.

enum UsageMapKind : std::uint8_t {
    kUsageMapInline = 0x00,     // first page number (4 bytes), then the bitmap
    kUsageMapReference = 0x01,  // page numbers of usage-map pages, 4 bytes each
};
inline constexpr int kInlineMapStartOffset = 1;
inline constexpr int kInlineMapBitmapOffset = 5;
// A reference map: the 4-byte page numbers of its usage-map pages from here (0: none).
inline constexpr int kReferenceMapFirstOffset = 1;
inline constexpr int kUsageMapPageHeader = 4;  // a usage-map page's bitmap starts here

// Calls visit(page) for every page whose bit is set in a usage bitmap, in page order; bit i of
// the bitmap (byte i / 8, bit i % 8) stands for page first + i.
template <typename Visit>
void ForEachMappedPage(std::span<const std::uint8_t> bitmap, std::int64_t first, Visit visit) {
    for (std::size_t byte = 0; byte < bitmap.size(); ++byte) {
        if (bitmap[byte] == 0) continue;
        for (int bit = 0; bit < 8; ++bit)
            if ((bitmap[byte] >> bit & 1) != 0)
                visit(first + static_cast<std::int64_t>(byte) * 8 + bit);
    }
}

// ---------------------------------------------------------------------------------------------
// Text

// Jet 4 text may be stored compressed: these two bytes, then runs that a zero byte ends, first
// one byte per character (U+0001 to U+00FF), then UTF-16LE, alternating.
inline constexpr std::array<std::uint8_t, 2> kCompressedTextMark = {0xFF, 0xFE};

inline constexpr bool IsCompressedText(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == kCompressedTextMark[0] &&
           bytes[1] == kCompressedTextMark[1];
}

// Calls oneByteRun(run) and twoByteRun(run) for the runs of compressed text, in order.
template <typename OneByteRun, typename TwoByteRun>
void ForEachCompressedRun(std::span<const std::uint8_t> bytes, OneByteRun oneByteRun,
                          TwoByteRun twoByteRun) {
    bool oneByte = true;
    std::size_t runStart = kCompressedTextMark.size();
    while (runStart <= bytes.size()) {
        const void* zero = std::memchr(bytes.data() + runStart, 0, bytes.size() - runStart);
        const std::size_t end =
            zero != nullptr
                ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data())
                : bytes.size();
        const auto run = bytes.subspan(runStart, end - runStart);
        if (oneByte) {
            oneByteRun(run);
        } else {
            twoByteRun(run);
        }
        oneByte = !oneByte;
        runStart = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// File header (page 0)

inline constexpr int kHeaderFormatTextOffset = 4;  // "Standard Jet DB"
inline constexpr int kHeaderVersionOffset = 0x14;  // 0 Jet 3, 1 Jet 4
inline constexpr std::uint32_t kHeaderVersionJet4 = 1;
// The block from here is masked with an RC4 keystream of a fixed key; the code page of the
// database's text lies inside it.
inline constexpr int kHeaderMaskOffset = 0x18;
inline constexpr int kHeaderMaskSize = 128;
inline constexpr std::array<std::uint8_t, 4> kHeaderMaskKey = {0xC7, 0xDA, 0x39, 0x6B};
inline constexpr int kHeaderCodePageOffset = 0x3C;

// Masks or unmasks the start of the header's masked block: `block` begins at kHeaderMaskOffset.
inline void ApplyHeaderMask(std::span<std::uint8_t> block) {
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + kHeaderMaskKey[i % kHeaderMaskKey.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (std::size_t n = 0, i = 0, j = 0; n < block.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        block[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

// ---------------------------------------------------------------------------------------------
// What differs between the versions

struct PageSignature {
    std::int16_t word0;  // word at page offset 0: page type byte and the byte after it
    std::int16_t word2;  // word at page offset 2; kAnyWord matches every value
};
inline constexpr std::int16_t kAnyWord = 0x0FFF;

// How a data-page row's header differs between the versions.
struct RowFormat {
    int nColCountWidth;   // bytes of the row's column count (Jet 3 reads it signed)
    int nFixedAreaStart;  // first byte of the fixed area, counted from the row start
    int nOffsetWidth;     // bytes of one offset-table entry and of the variable-value count
    bool bJumpTable;      // offsets are single bytes that a jump table extends past 255
};

struct JetFormat {
    int version;
    int pageSize;
    // Data page.
    int rowCountOffset;  // 16-bit row count; slot word of row r at this + 2 + 2r
    // Table-definition page.
    int tdefRowCountOffset;
    int tdefTypeOffset;
    int tdefMaxColsOffset;
    int tdefVarColsOffset;
    int tdefNumColsOffset;
    int tdefRealIdxCountOffset;
    int tdefUsedMapRowOffset;  // where the row of the table's usage map lies: row and page
    int tdefFreeMapRowOffset;  // real-index entries begin 4 bytes after it
    int realIdxEntrySize;
    int colDescSize;
    // A definition that does not fit one page goes on over the chain of pages linked at offset 4;
    // each of those continues the bytes right after its own header of this many bytes.
    int tdefContinuationHeader;
    // Column descriptor, offsets from its first byte.
    int colTypeOffset;
    int colNumOffset;
    int colVarIndexOffset;
    int colPrecisionOffset;
    int colScaleOffset;
    int colFlagsOffset;
    int colExtraFlagsOffset;  // Jet 4 only (-1 in Jet 3)
    int colFixedOffsetOffset;
    int colLengthOffset;
    int colNameLengthWidth;  // bytes of the length before each column name
    // Catalog (MSysObjects) row, relative to the row start s or the row end e.
    int catIdOffset;     // s + this: 32-bit Id
    int catTypeOffset;   // s + this: 16-bit type
    int catNameEndBack;  // e - this: name end (a word in Jet 4, a signed byte in Jet 3)
    int catNameStart;    // s + this: first byte of the name
    // The first six pages of an undamaged file.
    std::array<PageSignature, 6> signatures;
    RowFormat row;
};

inline constexpr JetFormat kJet3Format = {
    .version = 3,
    .pageSize = 2048,
    .rowCountOffset = 8,
    .tdefRowCountOffset = 12,
    .tdefTypeOffset = 20,
    .tdefMaxColsOffset = 21,
    .tdefVarColsOffset = 23,
    .tdefNumColsOffset = 25,
    .tdefRealIdxCountOffset = 31,
    .tdefUsedMapRowOffset = 35,
    .tdefFreeMapRowOffset = 39,
    .realIdxEntrySize = 8,
    .colDescSize = 18,
    .tdefContinuationHeader = 8,
    .colTypeOffset = 0,
    .colNumOffset = 1,
    .colVarIndexOffset = 3,
    .colPrecisionOffset = 11,
    .colScaleOffset = 12,
    .colFlagsOffset = 13,
    .colExtraFlagsOffset = -1,
    .colFixedOffsetOffset = 14,
    .colLengthOffset = 16,
    .colNameLengthWidth = 1,
    .catIdOffset = 1,
    .catTypeOffset = 9,
    .catNameEndBack = 5,
    .catNameStart = 31,
    .signatures = {{{0x0100, 0x0000},
                    {0x0101, kAnyWord},
                    {0x0102, 0x4356},
                    {0x0102, 0x4356},
                    {0x0102, 0x4356},
                    {0x0102, 0x4356}}},
    .row = {.nColCountWidth = 1, .nFixedAreaStart = 1, .nOffsetWidth = 1, .bJumpTable = true},
};

inline constexpr JetFormat kJet4Format = {
    .version = 4,
    .pageSize = 4096,
    .rowCountOffset = 12,
    .tdefRowCountOffset = 16,
    .tdefTypeOffset = 40,
    .tdefMaxColsOffset = 41,
    .tdefVarColsOffset = 43,
    .tdefNumColsOffset = 45,
    .tdefRealIdxCountOffset = 51,
    .tdefUsedMapRowOffset = 55,
    .tdefFreeMapRowOffset = 59,
    .realIdxEntrySize = 12,
    .colDescSize = 25,
    .tdefContinuationHeader = 8,
    .colTypeOffset = 0,
    .colNumOffset = 5,
    .colVarIndexOffset = 7,
    .colPrecisionOffset = 11,
    .colScaleOffset = 12,
    .colFlagsOffset = 15,
    .colExtraFlagsOffset = 16,
    .colFixedOffsetOffset = 21,
    .colLengthOffset = 23,
    .colNameLengthWidth = 2,
    .catIdOffset = 2,
    .catTypeOffset = 10,
    .catNameEndBack = 8,
    .catNameStart = 32,
    .signatures = {{{0x0100, 0x0000},
                    {0x0101, kAnyWord},
                    {0x0102, 0x0BDE},
                    {0x0102, 0x0EA9},
                    {0x0102, 0x0DEB},
                    {0x0102, 0x0CCB}}},
    .row = {.nColCountWidth = 2, .nFixedAreaStart = 2, .nOffsetWidth = 2, .bJumpTable = false},
};

// The table for a version; Jet 3 for anything but 4 (the scan records every other result as 3).
inline constexpr const JetFormat& FormatFor(int version) {
    return version == 4 ? kJet4Format : kJet3Format;
}

// ---------------------------------------------------------------------------------------------
// Jet 4 in full, as our engine writes it: the fields the reader does not need, and the limits.

namespace jet4 {

inline constexpr std::size_t kPageSize = kJet4Format.pageSize;

// Header page.
inline constexpr std::size_t kHeaderDatabaseKeyOffset = 0x3E;
inline constexpr std::size_t kHeaderPasswordOffset = 0x42;
inline constexpr std::size_t kHeaderPasswordSize = 40;  // 20 UTF-16 characters
inline constexpr std::size_t kHeaderSortOrderOffset = 0x6E;
inline constexpr std::size_t kHeaderCreationDateOffset = 0x72;
inline constexpr std::uint16_t kCodePage1252 = 1252;
inline constexpr std::uint16_t kSortOrderGeneral = 0x0409;
inline constexpr std::size_t kMaxPasswordChars = 20;

// Data pages.
inline constexpr std::size_t kDataFreeSpaceOffset = 2;
inline constexpr std::size_t kDataRowCountOffset = kJet4Format.rowCountOffset;
inline constexpr std::size_t kDataRowTableOffset = kDataRowCountOffset + 2;
inline constexpr std::size_t kDataInitialFreeSpace = kPageSize - kDataRowTableOffset;
inline constexpr std::size_t kMaxRowsPerDataPage = 255;
inline constexpr std::size_t kMaxRowSize = 4060;

// Table definition pages.
inline constexpr std::size_t kTdefFreeSpaceOffset = 2;
inline constexpr std::size_t kTdefLengthOffset = 8;
inline constexpr std::size_t kTdefMagicOffset = 12;
inline constexpr std::uint32_t kTdefMagic = 0x0659;
inline constexpr std::size_t kTdefAutoNumberOffset = 20;
inline constexpr std::size_t kTdefIndexCountOffset = 47;
inline constexpr std::size_t kTdefHeaderSize = 63;

// Column descriptors inside a table definition.
inline constexpr std::size_t kColMagicOffset = 1;
inline constexpr std::size_t kColIndexOffset = 9;
inline constexpr std::size_t kColSortOrderOffset = 11;  // text and memo
inline constexpr std::size_t kMaxColumns = 255;
inline constexpr std::size_t kMaxNameChars = 64;

// Long values.
inline constexpr std::size_t kMaxInlineLongValue = 64;
inline constexpr std::size_t kMaxLongValueRow = 4076;
inline constexpr std::size_t kLongValueChunkData = kMaxLongValueRow - kRowPointerSize;
inline constexpr std::size_t kMaxLongValueLength = kLongValueLengthMask;

// Usage maps.
inline constexpr std::size_t kInlineMapBitmapBytes = 64;
inline constexpr std::size_t kInlineMapRowSize = kInlineMapBitmapOffset + kInlineMapBitmapBytes;
inline constexpr std::size_t kReferenceMapSlots = 17;
inline constexpr std::size_t kReferenceMapRowSize =
    kReferenceMapFirstOffset + 4 * kReferenceMapSlots;
inline constexpr std::size_t kPagesPerMapPage = (kPageSize - kUsageMapPageHeader) * 8;

// A Jet 4 file holds at most 2 GB.
inline constexpr std::uint32_t kMaxPages = 0x80000000u / kPageSize;

// Text longer than this (in characters) is never stored compressed.
inline constexpr std::size_t kMaxCompressedTextChars = 1024;

}  // namespace jet4

}  // namespace jet
