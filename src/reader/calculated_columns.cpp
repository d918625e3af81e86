// Calculated columns: their values, stored wrapped, decoded by the type of their result, and
// that type read from the properties the catalog keeps for the table.
#include "reader/calculated_columns.h"

#include <algorithm>
#include <array>
#include <vector>

#include "jet/format.h"
#include "reader/mdbrecovery.h"
#include "reader/row_layout.h"
#include "reader/text_encoding.h"
#include "valuetext/value_text.h"

namespace {

// A calculated decimal: length word, scale, sign, then the magnitude.
constexpr int kDecimalHeaderSize = 4;
// This caps the magnitude copied into the fixed 16-byte array, so a larger declared length is cut
// to 16.
constexpr int kDecimalMaxMagnitude = 16;

// Stored bytes of the fixed-size types; 0 for a type whose value has a length of its own.
int FixedWidthOf(std::int32_t type) {
    // After unwrapping, this width is used to reject a fixed-type result whose value length
    // differs, before it reaches GetColValue.
    switch (type) {
        case jet::kTypeByte:
            return 1;
        case jet::kTypeInteger:
            return 2;
        case jet::kTypeLongInteger:
        case jet::kTypeSingle:
            return 4;
        case jet::kTypeCurrency:
        case jet::kTypeDouble:
        case jet::kTypeDateTime:
            return 8;
        case jet::kTypeGuid:
            return 16;
        default:
            return 0;
    }
}

// A property blob starts with "MR2" (Jet 4) or "KKD" (Jet 3) and a zero byte, then chunks: a
// 4-byte length (its 6-byte header included) and a 2-byte kind.
constexpr std::size_t kBlobHeaderSize = 4;
constexpr std::size_t kChunkHeaderSize = 6;
// A chunk of this kind lists the property names. The entries of the chunks after it refer to those
// names by their position in the list.
constexpr int kNamesChunk = 0x80;
// A chunk of one object's properties: 4 bytes, the object's name (empty for the table itself,
// else a column's name) with a 2-byte length, then entries of a 2-byte length, a flag byte, the
// value's type byte, the 2-byte index of the property's name and the value's 2-byte size.
constexpr std::size_t kEntryHeaderSize = 8;

// Reads a little-endian word at a size_t offset. An offset past the end is narrowed to the size,
// which SafeReadWord rejects, so the result is 0 rather than a read at a truncated int position.
int Word(ByteSpan bytes, std::size_t at) {
    std::int32_t value = 0;
    SafeReadWord(bytes, static_cast<int>(std::min<std::size_t>(at, bytes.size())), value);
    return value;
}

// Returns up to length bytes from at, shortened at the end of bytes, and empty when at is at or
// past the end.
ByteSpan SubRange(ByteSpan bytes, std::size_t at, std::size_t length) {
    if (at >= bytes.size()) return {};
    return bytes.subspan(at, std::min(length, bytes.size() - at));
}

}  // namespace

std::optional<ByteSpan> UnwrapCalculatedValue(ByteSpan stored) {
    if (stored.size() < static_cast<std::size_t>(jet::kCalculatedHeaderSize)) return std::nullopt;
    std::int32_t length = 0;
    SafeReadInt(stored, jet::kCalculatedLengthOffset, length);
    if (length < 0) return std::nullopt;
    return SubRange(stored, jet::kCalculatedHeaderSize, static_cast<std::size_t>(length));
}

std::optional<std::string> CalculatedDecimalText(ByteSpan value) {
    if (value.size() < static_cast<std::size_t>(kDecimalHeaderSize)) return std::nullopt;
    const int declared = Word(value, 0);
    // The length counts the scale and sign bytes and the magnitude; 0 leaves it to the value.
    const int counted = (declared > 0 ? declared : static_cast<int>(value.size()) - 2) - 2;
    const int size = std::min(counted / 4 * 4, kDecimalMaxMagnitude);
    // The magnitude must lie wholly within the value after its 4-byte header.
    if (size < 0 || static_cast<std::size_t>(kDecimalHeaderSize + size) > value.size())
        return std::nullopt;
    const int scale = value[2];
    const bool negative = value[3] != 0;

    // Most significant byte first, padded in front to 16 bytes: a leading 4-byte group when the
    // size is no multiple of 8, then 8-byte groups.
    std::array<std::uint8_t, kDecimalMaxMagnitude> magnitude{};
    const ByteSpan stored = value.subspan(kDecimalHeaderSize, static_cast<std::size_t>(size));
    // Right-aligns the magnitude: out starts at 16 - size, so an 8-byte magnitude fills bytes 8 to
    // 15 and the leading bytes stay zero.
    std::size_t out = static_cast<std::size_t>(kDecimalMaxMagnitude - size);
    for (std::size_t at = 0; at < stored.size();) {
        // E.g. size 12 gives a 4-byte group and then one 8-byte group, while size 16 gives two
        // 8-byte groups. Each group is reversed as it is copied, turning its low-byte-first order
        // into most significant first.
        const std::size_t group = at == 0 && stored.size() % 8 != 0 ? 4 : 8;
        for (std::size_t i = group; i-- > 0;) magnitude[out++] = stored[at + i];
        at += group;
    }
    tw::valuetext::ScaledDecimal decimal;
    decimal.negative = negative;
    // Shifts each byte in from the low end, so the first array byte ends up most significant.
    for (const std::uint8_t byte : magnitude) decimal.magnitude = decimal.magnitude << 8 | byte;
    return tw::valuetext::DecimalToText(decimal, scale);
}

std::map<std::u32string, int> ResultTypesFromProperties(ByteSpan blob) {
    std::map<std::u32string, int> types;
    if (blob.size() < kBlobHeaderSize) return types;
    std::vector<std::u32string> names;
    // The loop needs room for a whole chunk header. A chunk length below that header or running
    // past the blob ends the parse, since the next chunk's position comes from that length.
    for (std::size_t pos = kBlobHeaderSize; pos + kChunkHeaderSize <= blob.size();) {
        std::int32_t chunkLength = 0;
        SafeReadInt(blob, static_cast<int>(pos), chunkLength);
        if (chunkLength < static_cast<std::int32_t>(kChunkHeaderSize) ||
            static_cast<std::size_t>(chunkLength) > blob.size() - pos)
            break;
        const int kind = Word(blob, pos + 4);
        const ByteSpan chunk = blob.subspan(
            pos + kChunkHeaderSize, static_cast<std::size_t>(chunkLength) - kChunkHeaderSize);
        // pos moves on before the chunk is read, so each continue below goes straight to the next
        // chunk.
        pos += static_cast<std::size_t>(chunkLength);
        if (kind == kNamesChunk) {
            // A new names chunk replaces the previous list, so later indexes refer to the latest
            // one.
            names.clear();
            for (std::size_t at = 0; at + 2 <= chunk.size();) {
                const auto length = static_cast<std::size_t>(Word(chunk, at));
                names.push_back(Utf16LeToCodePoints(SubRange(chunk, at + 2, length)));
                // A name length running past the chunk is cut by SubRange; at then passes the
                // chunk's end and the loop stops.
                at += 2 + length;
            }
            continue;
        }
        // Chunks whose kind is above 2 are passed over.
        if (kind > 2) continue;
        // The object's name length sits 4 bytes into the chunk and the name follows at 6, so
        // entries start at 6 + nameLength.
        const auto nameLength = static_cast<std::size_t>(Word(chunk, 4));
        const std::u32string object = Utf16LeToCodePoints(SubRange(chunk, 6, nameLength));
        // The loop goes on only while a byte beyond the entry header remains, because the
        // ResultType value is read from that byte.
        for (std::size_t at = 6 + nameLength; at + kEntryHeaderSize < chunk.size();) {
            const auto entryLength = static_cast<std::size_t>(Word(chunk, at));
            const auto nameIndex = static_cast<std::size_t>(Word(chunk, at + 4));
            // An entry shorter than its header would stall the walk or land inside its own header,
            // so the walk stops there.
            if (entryLength < kEntryHeaderSize) break;
            // Only a ResultType entry whose value size is at least 1 is taken, and its first value
            // byte becomes the type. A later entry for the same object overwrites an earlier one.
            if (nameIndex < names.size() && names[nameIndex] == U"ResultType" &&
                Word(chunk, at + 6) >= 1)
                types[object] = chunk[at + kEntryHeaderSize];
            at += entryLength;
        }
    }
    return types;
}

// Finds the catalog row whose Id equals tdefPage and returns its LvProp long value. The catalog
// definition comes from the table list when it is there with columns; otherwise it is read and
// parsed from page 2 here. Asking for page 2 itself yields nothing.
std::optional<std::vector<std::uint8_t>> CMdbRecovery::CatalogPropertiesOf(std::int32_t tdefPage) {
    constexpr std::int32_t kCatalogDefinitionPage = 2;
    if (tdefPage == kCatalogDefinitionPage) return std::nullopt;
    Table catalog;
    const auto known = std::find_if(g_vTables.begin(), g_vTables.end(), [](const Table& t) {
        return t.m_nTDEFPage == kCatalogDefinitionPage && !t.m_vColumns.empty();
    });
    if (known != g_vTables.end()) {
        // This is a copy, so setting m_nCurDataPage and reading into its page buffer below leave
        // the listed table as it was.
        catalog = *known;
    } else {
        std::vector<std::uint8_t> definition;
        ReadTableDefinition(kCatalogDefinitionPage, definition);
        catalog.m_nTDEFPage = kCatalogDefinitionPage;
        if (ParseTableDef(definition, catalog) == 0) return std::nullopt;
    }
    const auto byName = [&](const char* name) -> const Column* {
        const auto c =
            std::find_if(catalog.m_vColumns.begin(), catalog.m_vColumns.end(),
                         [&](const Column& col) { return std::string(col.m_szName) == name; });
        return c != catalog.m_vColumns.end() ? &*c : nullptr;
    };
    const Column* id = byName("Id");
    const Column* properties = byName("LvProp");
    const jet::RowFormat* format = RowFormatForVersion(m_nVersion);
    // Id must be a fixed column, read from the row's fixed area. LvProp must be a variable one,
    // read as a long value reference.
    if (id == nullptr || !id->m_bFixed || properties == nullptr || properties->m_bFixed ||
        format == nullptr)
        return std::nullopt;
    // idOrdinal is Id's position among the fixed columns ordered by column number. E.g. fixed
    // columns numbered 1, 3 and 7, with Id at 3, give 2.
    const int idOrdinal = static_cast<int>(
        std::count_if(catalog.m_vColumns.begin(), catalog.m_vColumns.end(),
                      [&](const Column& c) { return c.m_bFixed && c.m_nColNum <= id->m_nColNum; }));

    RowReadContext context;
    context.ResetFields(catalog);
    for (std::size_t i = 0; i < catalog.m_vDataPages.size(); ++i) {
        const std::int32_t pageNo = catalog.m_vDataPages[i];
        catalog.m_nCurDataPage = static_cast<int>(i);
        if (ReadPage(catalog.m_ucPageBuffer, pageNo) <= 0) continue;
        // The slot count comes from the page metadata gathered earlier, indexed by page number.
        const int slots = g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_siRows;
        for (int slot = 0; slot < slots; ++slot) {
            RowLocation location;
            RowLayout layout;
            if (!LocateRow(catalog, slot, context, location) || location.marker != 0 ||
                !layout.Parse(*location.page, location.rowStart, location.rowEnd, *format,
                              catalog.m_nMaxCols, true))
                continue;
            const int idPos = layout.FixedValuePos(*id, idOrdinal);
            std::int32_t rowId = 0;
            SafeReadInt(*location.page, idPos, rowId);
            int pos = 0;
            int length = 0;
            // SafeReadInt gives 0 for a negative position, so idPos is checked as well; otherwise
            // a row without an Id place would match a tdefPage of 0.
            if (idPos < 0 || rowId != tdefPage || !layout.VarValueRange(*properties, pos, length))
                continue;
            // The first matching row decides the result, and the long value read's result is
            // returned as it is.
            return ReadLongValueBytes(*location.page, pos, length);
        }
    }
    return std::nullopt;
}

// Replaces the type of each calculated column with the ResultType found under its name in the
// catalog properties. names pairs with the columns by index. A missing or zero ResultType leaves
// the stored type.
void CMdbRecovery::ReadCalculatedResultTypes(Table& table,
                                             const std::vector<std::u32string>& names) {
    const bool anyCalculated = std::any_of(table.m_vColumns.begin(), table.m_vColumns.end(),
                                           [](const Column& c) { return c.m_bCalculated; });
    // Tables without a calculated column skip the catalog read entirely.
    if (!anyCalculated) return;
    const std::optional<std::vector<std::uint8_t>> blob = CatalogPropertiesOf(table.m_nTDEFPage);
    if (!blob) return;
    const std::map<std::u32string, int> types = ResultTypesFromProperties(*blob);
    for (std::size_t i = 0; i < table.m_vColumns.size() && i < names.size(); ++i) {
        Column& column = table.m_vColumns[i];
        if (!column.m_bCalculated) continue;
        if (const auto found = types.find(names[i]); found != types.end() && found->second != 0)
            column.m_nType = found->second;
    }
}

// Unwraps the stored bytes, then decodes Yes/No, Decimal and Memo results here and hands the
// others to GetColValue as plain columns of the result type. Returns 1 on a value, or -1 when the
// bytes lie outside the page or cannot be unwrapped.
int CMdbRecovery::CalculatedValueToString(ByteSpan page, const Column& column, int offset,
                                          DecodedValue& decoded, int length) {
    decoded.SetNull();
    // Using int64 keeps offset + length from overflowing before the page-size check.
    if (offset < 0 || length < 0 || std::int64_t{offset} + length > m_nPageSize) return -1;
    // A memo result is a long value whose bytes are wrapped; every other result is wrapped in
    // the row itself.
    std::optional<std::vector<std::uint8_t>> longValue;
    ByteSpan stored = ClampRange(page, offset, length);
    if (column.m_nType == jet::kTypeMemo) {
        longValue = ReadLongValueBytes(page, offset, length);
        if (!longValue) return -1;
        stored = *longValue;
    }
    const std::optional<ByteSpan> value = UnwrapCalculatedValue(stored);
    if (!value || value->empty()) return -1;

    Column result = column;
    // The copy is marked not calculated, so GetColValue decodes it directly instead of coming back
    // here.
    result.m_bCalculated = false;
    switch (column.m_nType) {
        case jet::kTypeYesNo:
            // A Yes/No result is its first value byte, written as 1 or 0.
            decoded.Set((*value)[0] != 0 ? "1" : "0");
            return 1;
        case jet::kTypeNumeric:
            // A Decimal whose bytes do not fit the layout stays null but still returns 1.
            if (const std::optional<std::string> text = CalculatedDecimalText(*value))
                decoded.Set(*text);
            return 1;
        case jet::kTypeMemo:
            AppendTextValue(*value, decoded.Start());
            return 1;
        default:
            break;
    }
    // A fixed-size result must fill exactly its width; e.g. a 3-byte Long Integer value gives -1.
    if (const int width = FixedWidthOf(column.m_nType);
        width != 0 && value->size() != static_cast<std::size_t>(width))
        return -1;
    // Offset 0 is passed because value already starts at the result's bytes.
    return GetColValue(*value, result, 0, decoded, static_cast<int>(value->size()));
}
