#pragma once
// Text forms of the fixed-size column values, kept apart from the page reading so that every
// rule can be checked on plain numbers and byte arrays.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Each text form comes as a function returning it and as one appending it to a string, which
// lets a value decoded for every row reuse the room of the string it is decoded into.

// Signed count of ten-thousandths, written exactly with four decimals ("-0.0001", "1.5000").
std::string CurrencyText(std::int64_t tenThousandths);
void AppendCurrencyText(std::string& text, std::int64_t tenThousandths);

// Fixed-point text that reads back to exactly the stored value. Its number of decimals follows
// the magnitude: about 6 significant digits for a single, about 15 for a double (negative values
// alike), and 4 decimals when that count would be negative or the value has no logarithm (zero,
// infinite, not a number). Where those decimals do not name the stored value, the text has the
// fewest decimals that do (the single 804983.375 is "804983.4", not "804983"). Infinities and
// not-a-number keep the C library's text.
std::string SingleText(float value);
std::string DoubleText(double value);
void AppendSingleText(std::string& text, float value);
void AppendDoubleText(std::string& text, double value);

// Days since 30 December 1899 (the fraction is the time of day) as "MM/DD/YYYY HH:MM:SS" on the
// 24-hour clock. Nothing when the value is not a number or falls outside the years 100 to 9999.
std::optional<std::string> DateTimeText(double days);
// The same appended to text; false, with nothing appended, where DateTimeText gives nothing.
bool AppendDateTimeText(std::string& text, double days);

// The braced, upper-case registry form of a GUID in its stored (little-endian groups) layout.
std::string GuidText(std::span<const std::uint8_t, 16> bytes);

// A stored decimal: byte 0 carries the sign in its high bit, bytes 1 to 16 the 128-bit magnitude
// as four little-endian 32-bit words, the most significant word first. The digits are padded
// with zeros to the precision (a sign counts in that width) and a point stands before the last
// `scale` digits; no digit is ever dropped.
std::string NumericText(std::span<const std::uint8_t, 17> bytes, int precision, int scale);
