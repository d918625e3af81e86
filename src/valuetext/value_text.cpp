#include "valuetext/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tw::valuetext {

namespace {

// ---- Shared pieces ----

std::string_view Trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole text as a number of type T; blanks around it and a leading '+' are allowed.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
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

// The last `width` decimal digits of a non-negative value, written at `at`.
void WriteFixedDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// The decimal digits of a 128-bit magnitude ("0" for zero).
std::string DigitsOf(unsigned __int128 magnitude) {
    char buffer[40];  // the largest magnitude has 39 digits
    char* const end = buffer + sizeof buffer;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return std::string(first, end);
}

// ---- Singles and doubles ----

// printf's "%.*f", written by to_chars, which gives the same digits without printf's
// multi-precision arithmetic; printf only where the buffer is too small.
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

// Whether the whole text names exactly value, the sign of a zero included.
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

// The decimals that keep about significantDigits significant digits; negative when the integer
// digits alone exceed them.
int DecimalsFor(int significantDigits, double logarithm) {
    return significantDigits - static_cast<int>(std::ceil(logarithm));
}

template <typename Float>
std::string ShortestText(Float value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

// ---- Dates ----

// Day 0 of the stored dates is 30 December 1899; the calendar below counts from 1 March of the
// year 0 so that the leap day falls at the end of its year.
constexpr std::int64_t kDaysFromCivilEpochToDay0 = 693899;  // 0000-03-01 .. 1899-12-30
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;
// Beyond these day numbers no valid year can come out; they keep the arithmetic in range.
constexpr double kEarliestDay = -700000.0;
constexpr double kLatestDay = 3000000.0;
// Beyond this our engine prints a stored date as its number.
constexpr double kLargestPrintedDay = 3.0e6;

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// Inline: the date decoder runs for every row, and a call here costs it a few percent.
inline CivilDate CivilFromDays(std::int64_t days) {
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

// Days since day 0 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - kDaysFromCivilEpochToDay0;
}

bool DaysInMonthOk(std::int64_t y, unsigned m, unsigned d) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    unsigned max = kDays[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
    return d <= max;
}

// Reads an unsigned number of 1..maxDigits digits.
bool ReadNumber(std::string_view& s, size_t maxDigits, unsigned& out, size_t* digits = nullptr) {
    size_t n = 0;
    unsigned v = 0;
    while (n < s.size() && IsDigit(s[n]) && n < maxDigits)
        v = v * 10 + static_cast<unsigned>(s[n++] - '0');
    if (n == 0 || (n < s.size() && IsDigit(s[n]))) return false;
    s.remove_prefix(n);
    out = v;
    if (digits) *digits = n;
    return true;
}

bool Expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

}  // namespace

// ---- Yes/No and whole numbers ----

std::optional<bool> ParseYesNo(std::string_view text) {
    text = Trim(text);
    if (text == "1" || text == "-1" || EqualsNoCase(text, "true") || EqualsNoCase(text, "yes"))
        return true;
    if (text == "0" || EqualsNoCase(text, "false") || EqualsNoCase(text, "no")) return false;
    return std::nullopt;
}

std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min,
                                         std::int64_t max) {
    const auto v = ParseNumber<std::int64_t>(text);
    if (!v || *v < min || *v > max) return std::nullopt;
    return v;
}

// ---- Currency ----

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

std::optional<std::int64_t> ParseCurrency(std::string_view text) {
    auto d = ParseDecimal(text, 38, 4);
    if (!d) return std::nullopt;
    const unsigned __int128 limit =
        d->negative ? static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1
                    : static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    if (d->magnitude > limit) return std::nullopt;
    if (d->negative) return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(d->magnitude));
    return static_cast<std::int64_t>(d->magnitude);
}

// ---- Singles and doubles ----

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

std::string ShortestSingleText(float value) { return ShortestText(value); }

std::string ShortestDoubleText(double value) { return ShortestText(value); }

std::optional<float> ParseSingle(std::string_view text) { return ParseNumber<float>(text); }

std::optional<double> ParseDouble(std::string_view text) { return ParseNumber<double>(text); }

// ---- Dates ----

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
    // MM/DD/YYYY HH:MM:SS; the year lies in 100..9999 and every field is positive. Written into
    // a fixed buffer and appended once: this runs for every date of every row.
    char buffer[] = "00/00/0000 00:00:00";
    WriteFixedDigits(buffer, date.month, 2);
    WriteFixedDigits(buffer + 3, date.day, 2);
    WriteFixedDigits(buffer + 6, static_cast<int>(date.year), 4);
    WriteFixedDigits(buffer + 11, static_cast<int>(seconds / 3600), 2);
    WriteFixedDigits(buffer + 14, static_cast<int>(seconds / 60 % 60), 2);
    WriteFixedDigits(buffer + 17, static_cast<int>(seconds % 60), 2);
    text.append(buffer, sizeof buffer - 1);
    return true;
}

std::optional<std::string> DateTimeText(double days) {
    std::string text;
    if (!AppendDateTimeText(text, days)) {
        return std::nullopt;
    }
    return text;
}

std::string StoredDateText(double days) {
    if (!std::isfinite(days) || std::fabs(days) > kLargestPrintedDay)
        return ShortestDoubleText(days);
    const double dayPart = std::trunc(days);
    std::int64_t seconds = std::llround(std::fabs(days - dayPart) * kSecondsPerDay);
    std::int64_t day = static_cast<std::int64_t>(dayPart);
    if (seconds >= kSecondsPerDay) {  // rounding reached midnight of the next day
        seconds -= kSecondsPerDay;
        ++day;  // the next calendar day, also before day 0
    }
    const CivilDate date = CivilFromDays(day);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04lld %02d:%02d:%02d", date.month, date.day,
                  static_cast<long long>(date.year), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buf;
}

std::optional<double> ParseDate(std::string_view text) {
    std::string_view s = Trim(text);
    unsigned month = 0, day = 0, yearDigits = 0;
    size_t yearLen = 0;
    if (!ReadNumber(s, 2, month) || !Expect(s, '/') || !ReadNumber(s, 2, day) || !Expect(s, '/') ||
        !ReadNumber(s, 4, yearDigits, &yearLen))
        return std::nullopt;
    std::int64_t year = yearDigits;
    if (yearLen <= 2)
        year += yearDigits < 30 ? 2000 : 1900;
    else if (yearLen != 4)
        return std::nullopt;
    unsigned hour = 0, minute = 0, second = 0;
    if (!s.empty()) {
        if (!Expect(s, ' ')) return std::nullopt;
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (!ReadNumber(s, 2, hour) || !Expect(s, ':') || !ReadNumber(s, 2, minute) ||
            !Expect(s, ':') || !ReadNumber(s, 2, second) || !s.empty())
            return std::nullopt;
    }
    if (year < kFirstYear || year > kLastYear || !DaysInMonthOk(year, month, day) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    const double days = static_cast<double>(DaysFromCivil(year, month, day));
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
    // Before day 0 the day counts down while the time of day still counts up.
    return days >= 0 ? days + fraction : days - fraction;
}

// ---- Decimals ----

ScaledDecimal DecimalFromStored(std::span<const std::uint8_t, 17> bytes) {
    ScaledDecimal value;
    value.negative = (bytes[0] & 0x80) != 0;
    for (int word = 0; word < 4; ++word) {
        const std::size_t at = 1 + 4 * static_cast<std::size_t>(word);
        const std::uint32_t part = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                                   std::uint32_t{bytes[at + 2]} << 16 |
                                   std::uint32_t{bytes[at + 3]} << 24;
        value.magnitude = value.magnitude << 32 | part;
    }
    return value;
}

std::string NumericText(std::span<const std::uint8_t, 17> bytes, int precision, int scale) {
    const ScaledDecimal value = DecimalFromStored(bytes);
    std::string digits = DigitsOf(value.magnitude);
    const std::string sign = value.negative && value.magnitude != 0 ? "-" : "";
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

std::optional<ScaledDecimal> ParseDecimal(std::string_view text, int precision, int scale) {
    text = Trim(text);
    ScaledDecimal out;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        out.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string_view intPart = text, fracPart;
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        intPart = text.substr(0, dot);
        fracPart = text.substr(dot + 1);
    }
    if (intPart.empty() && fracPart.empty()) return std::nullopt;
    for (char c : intPart)
        if (!IsDigit(c)) return std::nullopt;
    for (char c : fracPart)
        if (!IsDigit(c)) return std::nullopt;
    while (static_cast<int>(fracPart.size()) > scale) {
        if (fracPart.back() != '0') return std::nullopt;  // would lose digits
        fracPart.remove_suffix(1);
    }
    while (intPart.size() > 1 && intPart.front() == '0') intPart.remove_prefix(1);
    if (intPart == "0") intPart = {};
    if (static_cast<int>(intPart.size()) > precision - scale) return std::nullopt;
    unsigned __int128 v = 0;
    for (char c : intPart) v = v * 10 + static_cast<unsigned>(c - '0');
    for (char c : fracPart) v = v * 10 + static_cast<unsigned>(c - '0');
    for (int i = static_cast<int>(fracPart.size()); i < scale; ++i) v *= 10;
    out.magnitude = v;
    if (v == 0) out.negative = false;
    return out;
}

std::string DecimalToText(const ScaledDecimal& value, int scale) {
    std::string digits = DigitsOf(value.magnitude);
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    if (scale > 0) digits.insert(digits.end() - scale, '.');
    if (value.negative && value.magnitude != 0) digits.insert(digits.begin(), '-');
    return digits;
}

// ---- Binary values ----

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
    text = Trim(text);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

// ---- GUIDs ----

std::string GuidText(std::span<const std::uint8_t, 16> b) {
    char text[40];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::optional<std::vector<std::uint8_t>> ParseGuid(std::string_view text) {
    text = Trim(text);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    std::uint8_t raw[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0 || n >= 16) return std::nullopt;
        raw[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    if (n != 16) return std::nullopt;
    // The first three groups are stored little-endian, the last eight bytes as written.
    return std::vector<std::uint8_t>{raw[3],  raw[2],  raw[1],  raw[0], raw[5],  raw[4],
                                     raw[7],  raw[6],  raw[8],  raw[9], raw[10], raw[11],
                                     raw[12], raw[13], raw[14], raw[15]};
}

}  // namespace tw::valuetext
