// Text forms of field values, each type's writer beside its reader: the recovery engine's
// decoders write these texts and our database engine reads them back into stored values, so
// both sides of the contract live here. Every reader is exact or refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::valuetext {

// Values are decoded for every row: each writer that is called per field also comes as one
// appending to a string, which lets the caller reuse that string's room.

// Yes/No: "1", "-1", "true", "yes" or "0", "false", "no" (any case).
std::optional<bool> ParseYesNo(std::string_view text);

// Whole numbers, refused outside [min, max].
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max);

// Currency: a signed count of ten-thousandths, written exactly with four decimals ("-0.0001",
// "1.5000"); read back with more than four decimals only where the extra ones are zeros.
std::string CurrencyText(std::int64_t tenThousandths);
void AppendCurrencyText(std::string& text, std::int64_t tenThousandths);
std::optional<std::int64_t> ParseCurrency(std::string_view text);

// Singles and doubles: fixed-point text that reads back to exactly the stored value. Its number
// of decimals follows the magnitude: about 6 significant digits for a single, about 15 for a
// double (negative values alike), and 4 decimals when that count would be negative or the value
// has no logarithm (zero, infinite, not a number). Where those decimals do not name the stored
// value, the text has the fewest decimals that do (the single 804983.375 is "804983.4", not
// "804983"). Infinities and not-a-number keep the C library's text.
std::string SingleText(float value);
std::string DoubleText(double value);
void AppendSingleText(std::string& text, float value);
void AppendDoubleText(std::string& text, double value);
// The shortest text that reads back, exponent form allowed: how our engine prints a stored value.
std::string ShortestSingleText(float value);
std::string ShortestDoubleText(double value);
// A single's text is read as a single: a detour through a double could round twice.
std::optional<float> ParseSingle(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

// Dates: days since 30 December 1899 (the fraction is the time of day, also before day 0) as
// "MM/DD/YYYY HH:MM:SS" on the 24-hour clock. Nothing when the value is not a number or falls
// outside the years 100 to 9999.
std::optional<std::string> DateTimeText(double days);
// The same appended to text; false, with nothing appended, where DateTimeText gives nothing.
bool AppendDateTimeText(std::string& text, double days);
// How our engine prints a stored date: the same form, without the year limits; a value too far
// out for a calendar prints as its number.
std::string StoredDateText(double days);
// "MM/DD/YYYY[ HH:MM:SS]" (a two-digit year is read 1930..2029) to days since 30 December 1899.
std::optional<double> ParseDate(std::string_view text);

// Decimals: an exact magnitude scaled by 10^scale.
struct ScaledDecimal {
    bool negative = false;
    unsigned __int128 magnitude = 0;
};
// The stored form: byte 0 carries the sign in its high bit, bytes 1 to 16 the 128-bit magnitude
// as four little-endian 32-bit words, the most significant word first.
ScaledDecimal DecimalFromStored(std::span<const std::uint8_t, 17> bytes);
// The decoders' text of a stored decimal: the digits are padded with zeros to the precision (a
// sign counts in that width) and a point stands before the last `scale` digits; no digit is ever
// dropped.
std::string NumericText(std::span<const std::uint8_t, 17> bytes, int precision, int scale);
// Refused where a digit would be lost: more integer digits than precision - scale, or non-zero
// decimals beyond the scale.
std::optional<ScaledDecimal> ParseDecimal(std::string_view text, int precision, int scale);
// How our engine prints a stored decimal: no padding, one digit before the point.
std::string DecimalToText(const ScaledDecimal& value, int scale);

// Binary values: two lower-case hex digits a byte; read back in either case, "0x" allowed.
std::string HexText(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

// GUIDs: the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, from the 16
// bytes as stored (three little-endian groups, then eight bytes in order); braces optional when
// read back.
std::string GuidText(std::span<const std::uint8_t, 16> bytes);
std::optional<std::vector<std::uint8_t>> ParseGuid(std::string_view text);

}  // namespace tw::valuetext
