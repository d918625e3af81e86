/*
 * Turns a field's text or raw bytes into the PendingField that a new row will carry, and turns
 * stored bytes back into a Variant for readers. EncodeFieldText parses the text by column type
 * through the valuetext parsers and stores fixed-size values as their in-memory bytes. Binary and
 * OLE values go through EncodeFieldBytes, which sends text and memo columns back to
 * EncodeFieldText as UTF-8. Any value that does not parse or fit ends in a DaoException naming the
 * field. DecodeField reads the same layouts back and follows memo and OLE descriptors through the
 * file's long-value pages.
 */
#include "dao/field_codec.h"

#include <bit>
#include <cstring>

#include "dao/long_value.h"
#include "dao/text_codec.h"
#include "valuetext/value_text.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

namespace {

[[noreturn]] void Refuse(const ColumnDef& c, std::string_view why) {
    throw DaoException("Value refused for field [" + c.name + "]: " + std::string(why));
}

// Gives the article and type wording for the refusal message, e.g. "is not an integer value". A
// type with no case gives just "a", so the message reads "is not a value".
const char* TypeName(std::uint8_t type) {
    switch (type) {
        case kTypeYesNo:
            return "a yes/no";
        case kTypeByte:
            return "a byte";
        case kTypeInteger:
            return "an integer";
        case kTypeLongInteger:
            return "a long integer";
        case kTypeCurrency:
            return "a currency";
        case kTypeSingle:
            return "a single";
        case kTypeDouble:
            return "a double";
        case kTypeDateTime:
            return "a date (MM/DD/YYYY HH:MM:SS, years 100 to 9999)";
        case kTypeGuid:
            return "a GUID";
        case kTypeNumeric:
            return "a decimal";
        case kTypeBinary:
            return "a hexadecimal";
        default:
            return "a";
    }
}

// Copies the value's object representation, so multi-byte numbers come out in host byte order.
template <class T>
Bytes RawBytes(T v) {
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &v, sizeof(T));
    return b;
}

PendingField Value(Bytes b) {
    PendingField f;
    f.isNull = false;
    f.bytes = std::move(b);
    return f;
}

// Builds the 17-byte decimal layout: a sign byte, 0x80 when negative, then the magnitude as four
// 32-bit groups. Example: magnitude 0x1_00000002 puts group value 1 at bytes 9..12 and group value
// 2 at bytes 13..16, and bytes 1..8 stay zero.
Bytes EncodeNumeric(const valuetext::ScaledDecimal& d) {
    Bytes b(17, 0);
    b[0] = d.negative ? 0x80 : 0x00;
    for (int group = 0; group < 4; ++group) {
        // Most significant 32-bit group first, each group little-endian.
        const auto word = static_cast<std::uint32_t>(d.magnitude >> (32 * (3 - group)));
        Put32(b, 1 + 4 * static_cast<std::size_t>(group), word);
    }
    return b;
}

// A span shorter than T yields a zero-initialised value instead of reading past its end.
template <class T>
T Load(std::span<const std::uint8_t> b) {
    T v{};
    if (b.size() >= sizeof(T)) std::memcpy(&v, b.data(), sizeof(T));
    return v;
}

}  // namespace

PendingField EncodeFieldText(const ColumnDef& c, std::string_view text) {
    // Quotes at most the first 40 bytes of the text. Refuse never returns, so each case
    // dereferences its parse result only after a successful parse.
    const auto bad = [&]() {
        Refuse(c,
               "\"" + std::string(text.substr(0, 40)) + "\" is not " + TypeName(c.type) + " value");
    };
    switch (c.type) {
        case kTypeYesNo: {
            const auto v = valuetext::ParseYesNo(text);
            if (!v) bad();
            PendingField f;
            f.isNull = false;
            f.yes = *v;
            return f;
        }
        case kTypeByte: {
            // Each integer width is parsed against its own range before narrowing, so the cast
            // never truncates; e.g. 40000 is refused for Integer but accepted for Long Integer.
            const auto v = valuetext::ParseInteger(text, 0, 255);
            if (!v) bad();
            return Value(Bytes{static_cast<std::uint8_t>(*v)});
        }
        case kTypeInteger: {
            const auto v = valuetext::ParseInteger(text, -32768, 32767);
            if (!v) bad();
            return Value(RawBytes(static_cast<std::int16_t>(*v)));
        }
        case kTypeLongInteger: {
            const auto v = valuetext::ParseInteger(text, INT32_MIN, INT32_MAX);
            if (!v) bad();
            return Value(RawBytes(static_cast<std::int32_t>(*v)));
        }
        case kTypeCurrency: {
            const auto v = valuetext::ParseCurrency(text);
            if (!v) bad();
            return Value(RawBytes(*v));
        }
        case kTypeSingle: {
            const auto v = valuetext::ParseSingle(text);
            if (!v) bad();
            return Value(RawBytes(*v));
        }
        case kTypeDouble: {
            const auto v = valuetext::ParseDouble(text);
            if (!v) bad();
            return Value(RawBytes(*v));
        }
        case kTypeDateTime: {
            const auto v = valuetext::ParseDate(text);
            if (!v) bad();
            return Value(RawBytes(*v));
        }
        case kTypeGuid: {
            auto v = valuetext::ParseGuid(text);
            if (!v) bad();
            return Value(std::move(*v));
        }
        case kTypeNumeric: {
            const auto v = valuetext::ParseDecimal(text, c.precision, c.scale);
            if (!v) bad();
            return Value(EncodeNumeric(*v));
        }
        case kTypeBinary: {
            // Hex text becomes bytes, then takes the raw-byte path so the column's length limit
            // applies to the decoded bytes.
            auto v = valuetext::ParseHex(text);
            if (!v) bad();
            return EncodeFieldBytes(c, *v);
        }
        case kTypeText:
        case kTypeMemo: {
            const std::u16string u = Utf8ToUtf16(text);
            // A text column's length counts bytes, two per UTF-16 unit: a length of 100 allows 50
            // units and a 51-unit string is refused. Memo has no per-column limit, only the
            // long-value ceiling below.
            if (c.type == kTypeText && u.size() > c.length / 2u)
                Refuse(c, "the text has " + std::to_string(u.size()) +
                              " characters, more than the field's " +
                              std::to_string(c.length / 2u));
            if (u.size() * 2 > kMaxLongValueLength)
                Refuse(c, "the text is longer than a field can hold");
            // Whether the column uses compressed Unicode is passed to EncodeText, and its output
            // is what the row stores.
            return Value(EncodeText(u, c.IsCompressedUnicode()));
        }
        // An OLE object given as text keeps the text's bytes unchanged as its payload.
        case kTypeOleObject:
            return EncodeFieldBytes(
                c, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        default:
            Refuse(c, "the field's type cannot be written");
    }
}

PendingField EncodeFieldBytes(const ColumnDef& c, std::span<const std::uint8_t> bytes) {
    // Text and memo columns take the bytes as UTF-8 text, so they go through the same
    // character-count checks as typed text.
    if (c.type == kTypeText || c.type == kTypeMemo)
        return EncodeFieldText(
            c, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // A binary value may not exceed the column length in bytes; e.g. 12 bytes for a length of 10
    // are refused.
    if (c.type == kTypeBinary && bytes.size() > c.length)
        Refuse(c, std::to_string(bytes.size()) + " bytes are more than the field's " +
                      std::to_string(c.length));
    if (c.type != kTypeBinary && c.type != kTypeOleObject)
        Refuse(c, "only binary fields take raw bytes");
    if (bytes.size() > kMaxLongValueLength) Refuse(c, "the value is longer than a field can hold");
    return Value(Bytes(bytes.begin(), bytes.end()));
}

// Stored bytes shorter than a fixed-size type come back as zero, because Load falls back to zero.
Variant DecodeField(const PageFile& file, const ColumnDef& c, std::span<const std::uint8_t> b) {
    switch (c.type) {
        case kTypeYesNo:
            return Variant(true);
        case kTypeByte:
            return Variant(Load<std::uint8_t>(b));
        case kTypeInteger:
            return Variant(Load<std::int16_t>(b));
        case kTypeLongInteger:
            return Variant(Load<std::int32_t>(b));
        case kTypeCurrency:
            return Variant(Currency{Load<std::int64_t>(b)});
        case kTypeSingle:
            return Variant(Load<float>(b));
        case kTypeDouble:
            return Variant(Load<double>(b));
        case kTypeDateTime:
            return Variant(OleDate{Load<double>(b)});
        case kTypeGuid:
            // Anything other than exactly 16 bytes gives an empty GUID text.
            return Variant(
                GuidText{b.size() == 16 ? valuetext::GuidText(b.first<16>()) : std::string()});
        case kTypeNumeric:
            // Fewer than 17 bytes give an empty Variant rather than a decimal.
            return b.size() < 17 ? Variant()
                                 : Variant(DecimalText{valuetext::DecimalToText(
                                       valuetext::DecimalFromStored(b.first<17>()), c.scale)});
        case kTypeBinary:
            return Variant(Variant::Bytes(b.begin(), b.end()));
        case kTypeText:
            return Variant(Utf16ToUtf8(DecodeText(b)));
        case kTypeMemo: {
            // Memo and OLE fields hold a descriptor that ReadLongValue follows through the file;
            // an empty result is reported as damage, not returned as null.
            auto v = ReadLongValue(file, b);
            if (!v) throw DaoException("Damaged long value in field [" + c.name + "]");
            return Variant(Utf16ToUtf8(DecodeText(*v)));
        }
        case kTypeOleObject: {
            auto v = ReadLongValue(file, b);
            if (!v) throw DaoException("Damaged long value in field [" + c.name + "]");
            return Variant(std::move(*v));
        }
        default:
            return Variant();
    }
}

}  // namespace tw::dao
