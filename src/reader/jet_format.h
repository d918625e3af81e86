#pragma once
// Everything that differs between Jet 3 and Jet 4 pages, in one table per version: selected once
// when the format is recognised, read by every parser.
#include <array>
#include <cstdint>

struct PageSignature {
    std::int16_t word0;  // word at page offset 0: page type byte and the byte after it
    std::int16_t word2;  // word at page offset 2; kAnyWord matches every value
};
constexpr std::int16_t kAnyWord = 0x0FFF;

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
    int rowCountOffset;  // 16-bit row count; row offset r at this + 2 + 2r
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
    int colExtraFlagsOffset;  // Jet 4 only (-1 in Jet 3): a bit of 0xC0 marks a calculated column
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

// The table-type byte of a user table's definition (offset tdefTypeOffset), the same in both
// versions; a system table's is 0x53.
constexpr int kTableTypeUser = 0x4E;

// The table for a version; Jet 3 for anything but 4 (the scan records every other result as 3).
inline constexpr const JetFormat& FormatFor(int version) {
    return version == 4 ? kJet4Format : kJet3Format;
}

// The file-header page: its format text at offset 4 and the version byte.
constexpr int kHeaderTextOffset = 4;
constexpr int kHeaderVersionOffset = 0x14;
// Part of the header is masked with an RC4 keystream of this fixed key; the code page of a Jet 3
// database's text lies inside that part.
constexpr int kHeaderMaskOffset = 0x18;
constexpr std::array<std::uint8_t, 4> kHeaderMaskKey = {0xC7, 0xDA, 0x39, 0x6B};
constexpr int kHeaderCodePageOffset = 0x3C;
