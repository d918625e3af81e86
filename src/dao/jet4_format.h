// Jet 4 format constants: the one place where page layouts of the files we write are described.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw::dao::jet4 {

// Every page is this size, so page n starts at byte n * 4096 of the file and the file length is a
// whole number of pages.
inline constexpr std::size_t kPageSize = 4096;

// Page type bytes (offset 0); the byte after is always 1.
inline constexpr std::uint8_t kPageHeader = 0x00;
inline constexpr std::uint8_t kPageData = 0x01;
inline constexpr std::uint8_t kPageTableDef = 0x02;
inline constexpr std::uint8_t kPageUsageMap = 0x05;

// Header page.
inline constexpr std::size_t kHeaderMagicOffset = 0;       // 00 01 00 00
inline constexpr std::size_t kHeaderFormatTextOffset = 4;  // "Standard Jet DB\0"
inline constexpr std::size_t kHeaderVersionOffset = 0x14;  // 1 = Jet 4
inline constexpr std::uint32_t kHeaderVersionJet4 = 1;
// The block runs from 0x18 up to 0x98 (0x18 + 128); the code page, key, password, sort order and
// creation date offsets below all fall inside it, so they are meaningful only once the block is
// unmasked.
inline constexpr std::size_t kHeaderMaskedOffset = 0x18;  // start of the RC4-masked block
inline constexpr std::size_t kHeaderMaskedSize = 128;
inline constexpr std::uint32_t kHeaderMaskKey = 0x6b39dac7;
inline constexpr std::size_t kHeaderCodePageOffset = 0x3C;
inline constexpr std::size_t kHeaderDatabaseKeyOffset = 0x3E;
// The password field spans 0x42 to 0x69 (0x42 + 40 bytes), ending before the sort order at 0x6E.
inline constexpr std::size_t kHeaderPasswordOffset = 0x42;
inline constexpr std::size_t kHeaderPasswordSize = 40;  // 20 UTF-16 characters
inline constexpr std::size_t kHeaderSortOrderOffset = 0x6E;
// Offset of the creation date; as a double it takes 8 bytes, ending at 0x7A, still inside the
// masked block.
inline constexpr std::size_t kHeaderCreationDateOffset = 0x72;
inline constexpr std::uint16_t kCodePage1252 = 1252;
inline constexpr std::uint16_t kSortOrderGeneral = 0x0409;
// Matches kHeaderPasswordSize: 20 characters at two bytes each fill the 40 bytes.
inline constexpr std::size_t kMaxPasswordChars = 20;

// Data pages.
inline constexpr std::size_t kDataFreeSpaceOffset = 2;
inline constexpr std::size_t kDataOwnerOffset = 4;
inline constexpr std::size_t kDataRowCountOffset = 12;
inline constexpr std::size_t kDataRowTableOffset = 14;
// 4096 - 14 = 4082 bytes: everything after the 14-byte page header, where the row offset table
// begins, is free on an empty page.
inline constexpr std::size_t kDataInitialFreeSpace = kPageSize - 14;
inline constexpr std::size_t kMaxRowsPerDataPage = 255;
inline constexpr std::size_t kMaxRowSize = 4060;
// Each row table entry is 16 bits: the low 13 bits (up to 8191) hold the row's offset in the page,
// the top bits the flags below; 0x8F00 is a deleted row at offset 0x0F00.
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::uint16_t kRowDeletedFlag = 0x8000;
inline constexpr std::uint16_t kRowOverflowFlag = 0x4000;
inline constexpr std::uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL"

// Table definition pages.
inline constexpr std::size_t kTdefFreeSpaceOffset = 2;
inline constexpr std::size_t kTdefNextPageOffset = 4;
inline constexpr std::size_t kTdefLengthOffset = 8;
inline constexpr std::size_t kTdefMagicOffset = 12;
inline constexpr std::uint32_t kTdefMagic = 0x0659;
inline constexpr std::size_t kTdefRowCountOffset = 16;
inline constexpr std::size_t kTdefAutoNumberOffset = 20;
inline constexpr std::size_t kTdefTableTypeOffset = 40;
inline constexpr std::size_t kTdefMaxColsOffset = 41;
inline constexpr std::size_t kTdefVarColsOffset = 43;
inline constexpr std::size_t kTdefColCountOffset = 45;
inline constexpr std::size_t kTdefIndexCountOffset = 47;
inline constexpr std::size_t kTdefRealIndexCountOffset = 51;
inline constexpr std::size_t kTdefUsedPagesOffset = 55;
inline constexpr std::size_t kTdefFreePagesOffset = 59;
// The fixed header ends after the free-page field: 59 + 4 bytes = 63.
inline constexpr std::size_t kTdefHeaderSize = 63;
// Continuation pages keep only the type, free space and next-page fields, 8 bytes in all.
inline constexpr std::size_t kTdefContinuationHeaderSize = 8;
inline constexpr std::uint8_t kTableTypeUser = 0x4E;
inline constexpr std::uint8_t kTableTypeSystem = 0x53;

// Column descriptors inside a table definition.
inline constexpr std::size_t kColumnDescriptorSize = 25;
inline constexpr std::size_t kColTypeOffset = 0;
inline constexpr std::size_t kColMagicOffset = 1;
inline constexpr std::size_t kColNumberOffset = 5;
inline constexpr std::size_t kColVarIndexOffset = 7;
inline constexpr std::size_t kColIndexOffset = 9;
inline constexpr std::size_t kColSortOrderOffset = 11;  // text and memo
inline constexpr std::size_t kColPrecisionOffset = 11;  // numeric
inline constexpr std::size_t kColScaleOffset = 12;      // numeric
inline constexpr std::size_t kColFlagsOffset = 15;
inline constexpr std::size_t kColExtFlagsOffset = 16;
inline constexpr std::size_t kColFixedOffsetOffset = 21;
// The length field at 23 takes the last two bytes of the 25-byte descriptor.
inline constexpr std::size_t kColLengthOffset = 23;
// Bit flags combined in the byte at kColFlagsOffset.
inline constexpr std::uint8_t kColFlagFixed = 0x01;
inline constexpr std::uint8_t kColFlagNullable = 0x02;
inline constexpr std::uint8_t kColFlagAutoNumber = 0x04;
inline constexpr std::uint8_t kColFlagSystem = 0x10;  // set on the system tables' columns
inline constexpr std::uint8_t kColExtFlagCompressedUnicode = 0x01;
inline constexpr std::size_t kMaxColumns = 255;
inline constexpr std::size_t kMaxNameChars = 64;

// Column type codes as stored.
enum ColumnType : std::uint8_t {
    kTypeBoolean = 1,
    kTypeByte = 2,
    kTypeInt = 3,
    kTypeLong = 4,
    kTypeMoney = 5,
    kTypeFloat = 6,
    kTypeDouble = 7,
    kTypeDateTime = 8,
    kTypeBinary = 9,
    kTypeText = 10,
    kTypeOle = 11,
    kTypeMemo = 12,
    kTypeGuid = 15,
    kTypeNumeric = 16,
};

// Long values (memo, OLE): a 12-byte descriptor in the row.
inline constexpr std::size_t kLongValueDescriptorSize = 12;
// Form values for the descriptor's length word: a value is inline, in one long-value row, or
// chained over several rows.
inline constexpr std::uint8_t kLongValueInline = 0x80;
inline constexpr std::uint8_t kLongValueSingleRow = 0x40;
inline constexpr std::uint8_t kLongValueChained = 0x00;
inline constexpr std::size_t kMaxInlineLongValue = 64;
inline constexpr std::size_t kMaxLongValueRow = 4076;
// 4076 - 4 = 4072 data bytes per chained row, since each row opens with a 4-byte pointer to the
// next.
inline constexpr std::size_t kLongValueChunkData = kMaxLongValueRow - 4;
// 16,777,215 bytes: the length fits the low 24 bits of the descriptor's first 32-bit word.
inline constexpr std::size_t kMaxLongValueLength = 0x00FFFFFF;

// Usage maps: a row in a data page, inline (bitmap) or referencing usage-map pages.
inline constexpr std::uint8_t kUsageMapInline = 0x00;
inline constexpr std::uint8_t kUsageMapReference = 0x01;
inline constexpr std::size_t kInlineMapBitmapBytes = 64;
// 5 header bytes plus a 64-byte bitmap, 69 bytes; one bit per page covers 512 pages.
inline constexpr std::size_t kInlineMapRowSize = 5 + kInlineMapBitmapBytes;
inline constexpr std::size_t kReferenceMapSlots = 17;
// 1 + 4 * 17 = 69 bytes, the same size as the inline form's row.
inline constexpr std::size_t kReferenceMapRowSize = 1 + 4 * kReferenceMapSlots;
inline constexpr std::size_t kUsageMapPageHeader = 4;
// (4096 - 4) * 8 = 32,736 pages tracked by one usage-map page.
inline constexpr std::size_t kPagesPerMapPage = (kPageSize - kUsageMapPageHeader) * 8;

// A Jet 4 file holds at most 2 GB.
inline constexpr std::uint32_t kMaxPages = 0x80000000u / kPageSize;

// Text longer than this (in characters) is never stored compressed.
inline constexpr std::size_t kMaxCompressedTextChars = 1024;

}  // namespace tw::dao::jet4
