// Text forms of field values: the texts the recovery engine's decoders write, parsed into the
// stored form, and the stored form printed back. Every parser is exact or refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::dao {

std::optional<bool> ParseYesNo(std::string_view text);
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max);
// Ten-thousandths of a unit; more than four decimals are refused unless they are zeros.
std::optional<std::int64_t> ParseCurrency(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
std::optional<float> ParseSingle(std::string_view text);
// "MM/DD/YYYY[ HH:MM:SS]" (a two-digit year is read 1930..2029) to an OLE date.
std::optional<double> ParseDate(std::string_view text);
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) to the 16 stored bytes.
std::optional<std::vector<std::uint8_t>> ParseGuid(std::string_view text);

// An exact decimal: magnitude as a 128-bit integer scaled by 10^scale.
struct ScaledDecimal {
    bool negative = false;
    unsigned __int128 magnitude = 0;
};
std::optional<ScaledDecimal> ParseDecimal(std::string_view text, int precision, int scale);
std::string DecimalToText(const ScaledDecimal& value, int scale);

std::string CurrencyToText(std::int64_t tenThousandths);
std::string SingleToText(float value);
std::string DoubleToText(double value);
std::string DateToText(double oleDate);
std::string BytesToHex(std::span<const std::uint8_t> bytes);
std::string GuidToText(std::span<const std::uint8_t> bytes);

}  // namespace tw::dao
