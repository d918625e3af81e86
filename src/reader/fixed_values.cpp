// The value dispatcher and the decoders of the fixed-size column types.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>

#include "jet/format.h"
#include "reader/mdbrecovery.h"
#include "valuetext/value_text.h"

using tw::valuetext::AppendCurrencyText;
using tw::valuetext::AppendDateTimeText;
using tw::valuetext::AppendDoubleText;
using tw::valuetext::AppendSingleText;
using tw::valuetext::GuidText;
using tw::valuetext::NumericText;

namespace {

// This is the stored width of a Numeric value, and all 17 bytes are handed to NumericText.
constexpr int kNumericSize = 17;

// A fixed-size value is decoded only when it ends before the page's last byte; a one-byte
// value may sit on the last byte itself.
bool FitsInPage(int offset, int width, int pageSize) {
    if (offset < 0) {
        return false;
    }
    const std::int64_t end = std::int64_t{offset} + width;
    // E.g. with page size 4096, a 4-byte value at 4092 ends at 4096 and is refused, while one at
    // 4091 is kept. A byte at 4095 is kept.
    return width == 1 ? offset < pageSize : end < pageSize;
}

// Two 32-bit reads are joined with the second as the high half. Casting each to uint32 first keeps
// a negative low word from filling the high bits with ones.
std::uint64_t ReadUInt64(ByteSpan page, int offset) {
    std::int32_t low = 0;
    std::int32_t high = 0;
    SafeReadInt(page, offset, low);
    SafeReadInt(page, offset + 4, high);
    return std::uint64_t{static_cast<std::uint32_t>(high)} << 32 | static_cast<std::uint32_t>(low);
}

template <std::size_t N>
std::array<std::uint8_t, N> CopyValueBytes(ByteSpan page, int offset) {
    std::array<std::uint8_t, N> bytes{};
    // A range cut short by the page leaves the rest of the array zero.
    const ByteSpan range = ClampRange(page, offset, static_cast<int>(N));
    std::copy(range.begin(), range.end(), bytes.begin());
    return bytes;
}

// A value outside the page is null with the result 0; one whose text comes out empty (a date
// with no valid year, a failed formatting) could not be decoded and is null too. The value is
// appended into the emptied text, whose room is kept from row to row.
template <typename Append>
int DecodeFixed(int offset, int width, int pageSize, DecodedValue& value, Append append) {
    if (!FitsInPage(offset, width, pageSize)) {
        value.SetNull();
        return 0;
    }
    append(value.Start());
    if (value.text.empty()) {
        value.SetNull();
    }
    return 1;
}

// Decimal digits of an integer, without a string of their own.
void AppendInteger(std::string& text, std::int64_t value) {
    char digits[24];
    // 24 chars hold any int64 with its sign. to_chars returns the end of the written digits, so
    // only those are appended.
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

bool CMdbRecovery::HasValueDecoder(std::int32_t type) {
    return (type >= jet::kTypeYesNo && type <= jet::kTypeMemo) || type == jet::kTypeGuid ||
           type == jet::kTypeNumeric;
}

// Decodes the value at offset by column type into decoded and returns 1, or -1 for an unknown
// type. Calculated columns go through CalculatedValueToString, which comes back here with the flag
// cleared. length matters only to the variable-length types, and a fixed decoder's 0 for a value
// off the page is not passed on.
int CMdbRecovery::GetColValue(ByteSpan page, const Column& column, int offset,
                              DecodedValue& decoded, int length) {
    if (column.m_bCalculated) {
        return CalculatedValueToString(page, column, offset, decoded, length);
    }
    switch (column.m_nType) {
        case jet::kTypeByte:
            ByteToString(page, offset, decoded);
            break;
        case jet::kTypeInteger:
            IntToString(page, offset, decoded);
            break;
        case jet::kTypeLongInteger:
            LongIntToString(page, offset, decoded);
            break;
        case jet::kTypeCurrency:
            MoneyToString(page, offset, decoded);
            break;
        case jet::kTypeSingle:
            FloatToString(page, offset, decoded);
            break;
        case jet::kTypeDouble:
            DoubleToString(page, offset, decoded);
            break;
        case jet::kTypeDateTime:
            DateTimeToString(page, offset, decoded);
            break;
        case jet::kTypeBinary:
            BinaryToString(page, offset, decoded, length);
            break;
        case jet::kTypeText:
            TextToString(page, offset, decoded, length);
            break;
        case jet::kTypeOleObject:
            OLEObjectToString(page, offset, decoded, length);
            break;
        case jet::kTypeMemo:
            MemoToString(page, offset, decoded, length);
            break;
        case jet::kTypeGuid:
            GUIDToString(page, offset, decoded);
            break;
        case jet::kTypeNumeric:
            NumericToString(page, offset, decoded, column.m_nPrecision, column.m_nScale);
            break;
        case jet::kTypeYesNo:
            // Its value lives in the row's null mask, never in the row's bytes.
            decoded.SetNull();
            break;
        default:
            // The text gets the column's type name, while -1 reports that nothing was decoded.
            decoded.Set(GetColTypeName(column));
            return -1;
    }
    return 1;
}

// Fixed columns pass their declared size as the length. GetColValue's result is dropped, so this
// returns 1 and the outcome lies in decoded alone.
int CMdbRecovery::GetFixedColValue(ByteSpan page, const Column& column, int offset,
                                   DecodedValue& decoded) {
    GetColValue(page, column, offset, decoded, column.m_nSize);
    return 1;
}

int CMdbRecovery::ByteToString(ByteSpan page, int offset, DecodedValue& decoded) {
    return DecodeFixed(offset, 1, m_nPageSize, decoded, [&](std::string& out) {
        std::int32_t value = 0;
        SafeReadByte(page, offset, value);
        // Masking drops the sign SafeReadByte adds, so byte 0xFF reads 255, not -1.
        AppendInteger(out, value & 0xFF);
    });
}

int CMdbRecovery::IntToString(ByteSpan page, int offset, DecodedValue& decoded) {
    return DecodeFixed(offset, 2, m_nPageSize, decoded, [&](std::string& out) {
        std::int16_t value = 0;
        SafeReadShort(page, offset, value);
        // SafeReadShort gives a signed value, so 0xFFFF prints as -1.
        AppendInteger(out, value);
    });
}

int CMdbRecovery::LongIntToString(ByteSpan page, int offset, DecodedValue& decoded) {
    return DecodeFixed(offset, 4, m_nPageSize, decoded, [&](std::string& out) {
        std::int32_t value = 0;
        SafeReadInt(page, offset, value);
        AppendInteger(out, value);
    });
}

int CMdbRecovery::MoneyToString(ByteSpan page, int offset, DecodedValue& decoded) {
    return DecodeFixed(offset, 8, m_nPageSize, decoded, [&](std::string& out) {
        // The unsigned read is reinterpreted as a signed 64-bit count, and its scaling is left to
        // AppendCurrencyText.
        AppendCurrencyText(out, static_cast<std::int64_t>(ReadUInt64(page, offset)));
    });
}

int CMdbRecovery::FloatToString(ByteSpan page, int offset, DecodedValue& decoded) {
    return DecodeFixed(offset, 4, m_nPageSize, decoded, [&](std::string& out) {
        std::int32_t bits = 0;
        SafeReadInt(page, offset, bits);
        // The 32 bits are reinterpreted, not converted, as a float.
        AppendSingleText(out, std::bit_cast<float>(bits));
    });
}

int CMdbRecovery::DoubleToString(ByteSpan page, int offset, DecodedValue& decoded) {
    return DecodeFixed(offset, 8, m_nPageSize, decoded, [&](std::string& out) {
        AppendDoubleText(out, std::bit_cast<double>(ReadUInt64(page, offset)));
    });
}

int CMdbRecovery::DateTimeToString(ByteSpan page, int offset, DecodedValue& decoded) {
    return DecodeFixed(offset, 8, m_nPageSize, decoded, [&](std::string& out) {
        // The date is stored as a double, read the same way as a Double value.
        AppendDateTimeText(out, std::bit_cast<double>(ReadUInt64(page, offset)));
    });
}

int CMdbRecovery::GUIDToString(ByteSpan page, int offset, DecodedValue& decoded) {
    return DecodeFixed(offset, 16, m_nPageSize, decoded,
                       [&](std::string& out) { out = GuidText(CopyValueBytes<16>(page, offset)); });
}

int CMdbRecovery::NumericToString(ByteSpan page, int offset, DecodedValue& decoded, int precision,
                                  int scale) {
    return DecodeFixed(offset, kNumericSize, m_nPageSize, decoded, [&](std::string& out) {
        // Precision and scale come from the column definition, not from the stored bytes.
        out = NumericText(CopyValueBytes<kNumericSize>(page, offset), precision, scale);
    });
}
