#include "reader/value_text.h"

#include "foundations/guid_text.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// printf's "%.*f", written by to_chars, which gives the same digits without printf's
// multi-precision arithmetic; printf only where the buffer is too small. Appended to the caller's
// string so that a value decoded for every row reuses that string's room.
void AppendFixedPoint(std::string& text, double value, int decimals) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error == std::errc{}) {
        text.append(buffer, end);
        return;
    }
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    if (length <= 0) {
        return;
    }
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data() + start, static_cast<std::size_t>(length) + 1, "%.*f", decimals,
                  value);
    text.resize(start + static_cast<std::size_t>(length));
}

// Whether the whole text names exactly value, the sign of a zero included. A single's text is
// read as a single: a detour through a double could round twice.
template <typename Float>
bool ReadsBackTo(std::string_view text, Float value) {
    Float parsed{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    return error == std::errc{} && stop == end && parsed == value &&
           std::signbit(parsed) == std::signbit(value);
}

// Decimals when the magnitude gives none: zero or non-finite values, and values whose integer
// digits already exceed the significant digits.
constexpr int kFallbackDecimals = 4;

// The shortest fixed-point text that reads back to value. The longest, that of the smallest
// subnormal double, takes 326 characters.
template <typename Float>
void AppendShortestFixedPoint(std::string& text, Float value) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error == std::errc{}) {
        text.append(buffer, end);
    }
}

// The magnitude's decimals are kept wherever they name the stored value, so ordinary values keep
// their familiar text ("7.00000"); elsewhere they would lose bits in every copy made from the
// text, and the fewest decimals that name the value exactly are written instead.
// magnitudeDecimals is negative when the magnitude gives no decimals.
template <typename Float>
void AppendExactFixedPoint(std::string& text, Float value, int magnitudeDecimals) {
    if (magnitudeDecimals < 0) {
        // Zero, infinities and not-a-number (which keep the library's text), and values of more
        // integer digits than the significant digits: those step by 1/16 or more, so their four
        // decimals are exact.
        AppendFixedPoint(text, value, kFallbackDecimals);
        return;
    }
    const std::size_t start = text.size();
    // A normal value other than a power of two lies in the middle of the span of numbers that
    // read back to it (below a power of two the gap to the next value is half the gap above).
    // One step of the magnitude's last decimal is wider than that span, so at most one number
    // with that many decimals reads back, and it is the one nearest to the value: the
    // magnitude's text. That text is the shortest one with zeros appended when the shortest has
    // no more decimals, and cannot read back when it has more; so nearly every value takes a
    // single conversion.
    int exponent = 0;
    if (std::isnormal(value) && std::fabs(std::frexp(value, &exponent)) != 0.5) {
        AppendShortestFixedPoint(text, value);
        const std::size_t point = text.find('.', start);
        const int decimals =
            point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
        if (decimals < magnitudeDecimals) {
            if (point == std::string::npos) {
                text += '.';
            }
            text.append(static_cast<std::size_t>(magnitudeDecimals - decimals), '0');
        }
        return;
    }
    // Powers of two and subnormal values: the magnitude's text where it reads back.
    AppendFixedPoint(text, value, magnitudeDecimals);
    if (!ReadsBackTo(std::string_view(text).substr(start), value)) {
        text.resize(start);
        AppendShortestFixedPoint(text, value);
    }
}

// The decimal digits of value, zero-padded to at least width digits (printf's "%0*u"). Values are
// formatted for every row, and printf's format parsing cost more than the digits.
void AppendDigits(std::string& text, std::uint64_t value, int width) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int count = static_cast<int>(end - digits);
    if (count < width) {
        text.append(static_cast<std::size_t>(width - count), '0');
    }
    text.append(digits, end);
}

// The decimals that keep about significantDigits significant digits; negative when the integer
// digits alone exceed them.
int DecimalsFor(int significantDigits, double logarithm) {
    return significantDigits - static_cast<int>(std::ceil(logarithm));
}

// Day 0 of the stored dates is 30 December 1899; the calendar below counts from 1 March of the
// year 0 so that the leap day falls at the end of its year.
constexpr std::int64_t kDaysFromCivilEpochToDay0 = 693899;  // 0000-03-01 .. 1899-12-30
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;
// Beyond these day numbers no valid year can come out; they keep the arithmetic in range.
constexpr double kEarliestDay = -700000.0;
constexpr double kLatestDay = 3000000.0;

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

CivilDate CivilFromDays(std::int64_t days) {
    const std::int64_t z = days + kDaysFromCivilEpochToDay0;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

void AppendCurrencyText(std::string& text, std::int64_t tenThousandths) {
    // Negating in unsigned arithmetic keeps the smallest value exact.
    const bool negative = tenThousandths < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                             : static_cast<std::uint64_t>(tenThousandths);
    if (negative) {
        text += '-';
    }
    AppendDigits(text, magnitude / 10000, 1);
    text += '.';
    AppendDigits(text, magnitude % 10000, 4);
}

std::string CurrencyText(std::int64_t tenThousandths) {
    std::string text;
    AppendCurrencyText(text, tenThousandths);
    return text;
}

void AppendSingleText(std::string& text, float value) {
    int decimals = -1;  // none for zero and non-finite values
    // A negative value has the digits of its magnitude; the logarithm is taken to single
    // precision first, so 1000.00006 counts as 3 integer digits.
    if (std::isfinite(value) && value != 0.0f) {
        const float logarithm =
            static_cast<float>(std::log10(std::fabs(static_cast<double>(value))));
        decimals = DecimalsFor(6, logarithm);
    }
    AppendExactFixedPoint(text, value, decimals);
}

std::string SingleText(float value) {
    std::string text;
    AppendSingleText(text, value);
    return text;
}

void AppendDoubleText(std::string& text, double value) {
    int decimals = -1;  // none for zero and non-finite values
    if (std::isfinite(value) && value != 0.0) {
        decimals = DecimalsFor(15, std::log10(std::fabs(value)));
    }
    AppendExactFixedPoint(text, value, decimals);
}

std::string DoubleText(double value) {
    std::string text;
    AppendDoubleText(text, value);
    return text;
}

bool AppendDateTimeText(std::string& text, double days) {
    if (!std::isfinite(days) || days < kEarliestDay || days > kLatestDay) {
        return false;
    }
    // The integer part is the day, the fraction (taken positive, also before day 0) the time.
    std::int64_t day = static_cast<std::int64_t>(days);
    std::int64_t seconds = static_cast<std::int64_t>(
        std::fabs(days - static_cast<double>(day)) * kSecondsPerDay + 0.5);
    if (seconds >= kSecondsPerDay) {
        ++day;
        seconds -= kSecondsPerDay;
    }
    const CivilDate date = CivilFromDays(day);
    if (date.year < kFirstYear || date.year > kLastYear) {
        return false;
    }
    // MM/DD/YYYY HH:MM:SS; the year lies in 100..9999 and every field is positive.
    AppendDigits(text, static_cast<std::uint64_t>(date.month), 2);
    text += '/';
    AppendDigits(text, static_cast<std::uint64_t>(date.day), 2);
    text += '/';
    AppendDigits(text, static_cast<std::uint64_t>(date.year), 4);
    text += ' ';
    AppendDigits(text, static_cast<std::uint64_t>(seconds / 3600), 2);
    text += ':';
    AppendDigits(text, static_cast<std::uint64_t>(seconds / 60 % 60), 2);
    text += ':';
    AppendDigits(text, static_cast<std::uint64_t>(seconds % 60), 2);
    return true;
}

std::optional<std::string> DateTimeText(double days) {
    std::string text;
    if (!AppendDateTimeText(text, days)) {
        return std::nullopt;
    }
    return text;
}

std::string GuidText(std::span<const std::uint8_t, 16> b) { return GuidRegistryText(b); }

std::string NumericText(std::span<const std::uint8_t, 17> bytes, int precision, int scale) {
    unsigned __int128 magnitude = 0;
    for (int word = 0; word < 4; ++word) {
        const std::size_t at = 1 + 4 * static_cast<std::size_t>(word);
        const std::uint32_t value = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                                    std::uint32_t{bytes[at + 2]} << 16 |
                                    std::uint32_t{bytes[at + 3]} << 24;
        magnitude = magnitude << 32 | value;
    }
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);

    const std::string sign = (bytes[0] & 0x80) != 0 && digits != "0" ? "-" : "";
    const std::size_t width = precision > 0 ? static_cast<std::size_t>(precision) : 0;
    const std::size_t fraction = scale > 0 ? static_cast<std::size_t>(scale) : 0;
    if (sign.size() + digits.size() < width) {
        digits.insert(0, width - sign.size() - digits.size(), '0');
    }
    if (digits.size() < fraction) {
        digits.insert(0, fraction - digits.size(), '0');
    }
    if (fraction == 0) {
        return sign + digits;
    }
    const std::size_t point = digits.size() - fraction;
    return sign + digits.substr(0, point) + "." + digits.substr(point);
}
