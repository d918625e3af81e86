/*
 * Parses the text forms of field values into their stored representation and prints stored values
 * back. Each parser first trims blanks and must consume the whole text. It returns nullopt rather
 * than rounding, wrapping or dropping digits. Dates are converted through day counts relative to
 * the OLE day zero, 1899-12-30. Currency goes through the same 128-bit ScaledDecimal path as
 * decimals. The scanning helpers ReadNumber and Expect consume from the front of a string_view
 * passed by reference.
 */
#include "dao/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundations/guid_text.h"

namespace tw::dao {

namespace {

std::string_view Trim(std::string_view s) {
    // Only ASCII space, tab, CR and LF count as blanks; other whitespace stays and makes a parse
    // fail.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Case folding covers ASCII letters only.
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

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is shifted so that it starts in March, which puts Feb 29 at its end. Traced for
    // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floor division, so negative years fall into the era below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Inverse of DaysFromCivil: the count is moved so that 0000-03-01 is day 0 of a March-based
    // calendar.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Set once at static initialization; ParseDate subtracts it and DateToText adds it back.
const std::int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);

bool DaysInMonthOk(std::int64_t y, unsigned m, unsigned d) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    unsigned max = kDays[m - 1];
    // Gregorian leap rule: 1900 has 28 days in February, 2000 has 29.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
    return d <= max;
}

// Reads an unsigned number of 1..maxDigits digits.
bool ReadNumber(std::string_view& s, size_t maxDigits, unsigned& out, size_t* digits = nullptr) {
    size_t n = 0;
    unsigned v = 0;
    while (n < s.size() && IsDigit(s[n]) && n < maxDigits)
        v = v * 10 + static_cast<unsigned>(s[n++] - '0');
    // Fails when no digit was read or when a further digit follows the limit. For example, "123"
    // with maxDigits 2 is refused rather than split into 12 and 3.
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

// The whole text as a number of type T; blanks around it and a leading '+' are allowed.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    text = Trim(text);
    // The '+' is removed because from_chars does not accept it; a '-' is left for from_chars to
    // read.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end must reach the end of the text, so trailing characters such as "12abc" are refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<bool> ParseYesNo(std::string_view text) {
    text = Trim(text);
    // Both 1 and -1 read as true; the words are compared without regard to ASCII case.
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

std::optional<std::int64_t> ParseCurrency(std::string_view text) {
    // Precision 38 with scale 4 allows 34 integer digits here; the int64 range check follows.
    auto d = ParseDecimal(text, 38, 4);
    if (!d) return std::nullopt;
    // The negative side allows one more than the maximum, so -922337203685477.5808 (the int64
    // minimum) is accepted.
    const unsigned __int128 limit =
        d->negative ? static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1
                    : static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    if (d->magnitude > limit) return std::nullopt;
    // Negating through uint64 avoids signed overflow at the minimum.
    if (d->negative) return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(d->magnitude));
    return static_cast<std::int64_t>(d->magnitude);
}

std::optional<double> ParseDouble(std::string_view text) { return ParseNumber<double>(text); }

std::optional<float> ParseSingle(std::string_view text) { return ParseNumber<float>(text); }

std::optional<double> ParseDate(std::string_view text) {
    std::string_view s = Trim(text);
    unsigned month = 0, day = 0, yearDigits = 0;
    size_t yearLen = 0;
    // Month and day take one or two digits and the year one to four. A fifth year digit makes
    // ReadNumber fail.
    if (!ReadNumber(s, 2, month) || !Expect(s, '/') || !ReadNumber(s, 2, day) || !Expect(s, '/') ||
        !ReadNumber(s, 4, yearDigits, &yearLen))
        return std::nullopt;
    std::int64_t year = yearDigits;
    // Example: "1/2/29" gives 2029 and "1/2/30" gives 1930. A one-digit year such as "5" gives
    // 2005, and a three-digit year is refused.
    if (yearLen <= 2)
        year += yearDigits < 30 ? 2000 : 1900;
    else if (yearLen != 4)
        return std::nullopt;
    unsigned hour = 0, minute = 0, second = 0;
    if (!s.empty()) {
        // At least one blank must separate date and time, and extra blanks are skipped. The time
        // needs all three parts and nothing may follow it.
        if (!Expect(s, ' ')) return std::nullopt;
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (!ReadNumber(s, 2, hour) || !Expect(s, ':') || !ReadNumber(s, 2, minute) ||
            !Expect(s, ':') || !ReadNumber(s, 2, second) || !s.empty())
            return std::nullopt;
    }
    // A year below 100 can come only from four-digit input such as "0050".
    if (year < 100 || year > 9999 || !DaysInMonthOk(year, month, day) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    // Example: 01/01/1900 12:00:00 gives days 2 and fraction 0.5, so 2.5. 12/29/1899 06:00:00
    // gives days -1, so -1.25.
    const double days = static_cast<double>(DaysFromCivil(year, month, day) - kOleEpochDays);
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the day counts down while the time of day still counts up.
    return days >= 0 ? days + fraction : days - fraction;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
    text = Trim(text);
    // The 0x prefix is optional. An empty text, or "0x" alone, gives an empty byte vector.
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

std::optional<std::vector<std::uint8_t>> ParseGuid(std::string_view text) {
    text = Trim(text);
    // Braces are removed only as a pair around exactly 36 characters.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    std::uint8_t raw[16];
    size_t n = 0;
    // The groups have 8, 4, 4, 4 and 12 hex digits, so a pair never straddles a dash and text[i +
    // 1] stays in range.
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

std::optional<ScaledDecimal> ParseDecimal(std::string_view text, int precision, int scale) {
    text = Trim(text);
    ScaledDecimal out;
    // A sign alone, or "." alone, leaves both parts empty and is refused below.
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
    // Extra fraction digits are dropped only when they are zeros. With scale 2, "1.2300" becomes
    // "1.23", but "1.234" is refused.
    while (static_cast<int>(fracPart.size()) > scale) {
        if (fracPart.back() != '0') return std::nullopt;  // would lose digits
        fracPart.remove_suffix(1);
    }
    while (intPart.size() > 1 && intPart.front() == '0') intPart.remove_prefix(1);
    // Leading zeros do not count against precision; "000" ends up as an empty integer part.
    if (intPart == "0") intPart = {};
    // Integer digits are limited to precision minus scale; for example, 24 digits for precision 28
    // and scale 4.
    if (static_cast<int>(intPart.size()) > precision - scale) return std::nullopt;
    unsigned __int128 v = 0;
    for (char c : intPart) v = v * 10 + static_cast<unsigned>(c - '0');
    for (char c : fracPart) v = v * 10 + static_cast<unsigned>(c - '0');
    // The fraction is padded to the scale. Example: "12.5" with scale 4 gives 125, times 10^3, so
    // 125000.
    for (int i = static_cast<int>(fracPart.size()); i < scale; ++i) v *= 10;
    out.magnitude = v;
    // A negative zero such as "-0.00" comes back as positive.
    if (v == 0) out.negative = false;
    return out;
}

std::string DecimalToText(const ScaledDecimal& value, int scale) {
    std::string digits;
    unsigned __int128 v = value.magnitude;
    // The do-while loop makes a zero magnitude print as "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    if (scale > 0) digits.insert(digits.end() - scale, '.');
    if (value.negative && value.magnitude != 0) digits.insert(digits.begin(), '-');
    return digits;
}

std::string CurrencyToText(std::int64_t tenThousandths) {
    ScaledDecimal d;
    d.negative = tenThousandths < 0;
    d.magnitude =
        d.negative ? static_cast<unsigned __int128>(0 - static_cast<std::uint64_t>(tenThousandths))
                   : static_cast<unsigned __int128>(tenThousandths);
    return DecimalToText(d, 4);
}

std::string SingleToText(float value) {
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same value; on
    // failure the result is empty.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string DoubleToText(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string DateToText(double oleDate) {
    // Non-finite values, and values beyond 3e6 days on either side, are printed as plain numbers
    // instead of dates.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6) return DoubleToText(oleDate);
    double dayPart = std::trunc(oleDate);
    // The time is taken from the absolute fraction, matching ParseDate's sign rule: -1.25 gives
    // day -1 at 06:00:00.
    std::int64_t seconds = std::llround(std::fabs(oleDate - dayPart) * 86400.0);
    std::int64_t days = static_cast<std::int64_t>(dayPart);
    if (seconds >= 86400) {  // rounding reached midnight of the next day
        seconds -= 86400;
        ++days;  // the next calendar day, also before the epoch
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days + kOleEpochDays, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04lld %02d:%02d:%02d", m, d,
                  static_cast<long long>(y), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buf;
}

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::string GuidToText(std::span<const std::uint8_t> b) {
    // Any length other than 16 bytes gives an empty text.
    if (b.size() != 16) return {};
    return GuidRegistryText(b.first<16>());
}

}  // namespace tw::dao
