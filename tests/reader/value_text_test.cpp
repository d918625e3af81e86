// Text forms of fixed-size values, checked on plain numbers and stored byte arrays.
#include "reader/value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

// The int64 counts ten-thousandths and always prints four decimals. The minimum is formatted
// without overflow as -922337203685477.5808. 1 << 56 = 72057594037927936 gives 7205759403792.7936,
// and -5000 keeps its minus sign as -0.5000 even with a zero integer part.
TEST(ValueText, CurrencyIsExactWithFourDecimals) {
    struct Case {
        const char* what;
        std::int64_t value;
        const char* text;
    } cases[] = {
        {"all bits set is minus one ten-thousandth", -1, "-0.0001"},
        {"15000 ten-thousandths", 15000, "1.5000"},
        {"zero", 0, "0.0000"},
        {"four decimals kept", 12345678, "1234.5678"},
        {"largest value", std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {"smallest value", std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
        {"top byte 01 is a large positive value", std::int64_t{1} << 56, "7205759403792.7936"},
        {"negative below one", -5000, "-0.5000"},
        {"negative whole", -1000000, "-100.0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurrencyText(c.value), c.text) << c.what;
    }
}

namespace {

// A single or double's text, and whether a standard C reader takes the whole text back to the
// stored bits.
struct FloatingCase {
    const char* what;
    std::string text;
    std::string expected;
    // True only when the whole text is consumed and the parsed bits equal the stored bits, so a
    // lost minus on zero or trailing characters both count as failure.
    bool readsBack;
};

// back is parsed before text is moved into the result, so c_str still points at live data.
FloatingCase Single(const char* what, float value, std::string expected) {
    std::string text = SingleText(value);
    char* end = nullptr;
    const float back = std::strtof(text.c_str(), &end);
    const bool readsBack =
        *end == '\0' && std::bit_cast<std::uint32_t>(back) == std::bit_cast<std::uint32_t>(value);
    return {what, std::move(text), std::move(expected), readsBack};
}

FloatingCase Double(const char* what, double value, std::string expected) {
    std::string text = DoubleText(value);
    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    const bool readsBack =
        *end == '\0' && std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(value);
    return {what, std::move(text), std::move(expected), readsBack};
}

// Spells the long runs of leading zeros in the expected subnormal texts.
std::string Zeros(std::size_t count) { return std::string(count, '0'); }

}  // namespace

// The literal 16777217.0f already rounds to 16777216 when compiled, so the text shows the stored
// value. In the second group, 804983.375f prints as 804983.4 because neighbouring singles there
// lie 0.0625 apart, and .4 is nearer .375 than .4375. Zero prints as 0.0000 and negative zero as
// -0.0000, which the bitwise read-back needs.
TEST(ValueText, SinglesAndDoublesReadBackToTheStoredValue) {
    using Float = std::numeric_limits<float>;
    using Dbl = std::numeric_limits<double>;
    const FloatingCase cases[] = {
        // The decimals that follow the magnitude, kept wherever they read back.
        Single("single one half", 0.5f, "0.500000"),
        Single("single 123.456", 123.456f, "123.456"),
        Single("single 7 keeps its zeros", 7.0f, "7.00000"),
        Single("single 0.1", 0.1f, "0.1000000"),
        Single("single a million has no point", 1e6f, "1000000"),
        Single("single a million and one falls back to 4", 1000001.0f, "1000001.0000"),
        Single("single log rounded to single first", 0.001f, "0.001000000"),
        Single("single negative keeps its digits", -2.5f, "-2.50000"),
        Single("single small negative", -0.00035134f, "-0.000351340"),
        Single("single zero", 0.0f, "0.0000"),
        Single("single negative zero", -0.0f, "-0.0000"),
        Single("single 16777217 is stored as 16777216", 16777217.0f, "16777216.0000"),
        Single("single largest", Float::max(), "340282346638528859811704183484516925440.0000"),
        Single("single minus the largest", -Float::max(),
               "-340282346638528859811704183484516925440.0000"),
        Single("single smallest subnormal", Float::denorm_min(), "0." + Zeros(44) + "140130"),
        Double("double one", 1.0, "1.000000000000000"),
        Double("double one half", 0.5, "0.500000000000000"),
        Double("double 42 keeps its zeros", 42.0, "42.0000000000000"),
        Double("double 0.1", 0.1, "0.1000000000000000"),
        Double("double 444.555", 444.555, "444.555000000000"),
        Double("double 10^15 has no point", 1e15, "1000000000000000"),
        Double("double 2 x 10^15", 2e15, "2000000000000000.0000"),
        Double("double 2^53 + 1 is stored as 2^53", 9007199254740993.0, "9007199254740992.0000"),
        Double("double negative keeps its digits", -2.5, "-2.50000000000000"),
        Double("double small negative", -0.00035134, "-0.000351340000000000"),
        Double("double zero", 0.0, "0.0000"),
        Double("double negative zero", -0.0, "-0.0000"),
        Double("double largest", Dbl::max(),
               "17976931348623157081452742373170435679807056752584499659891747680315726078002853876"
               "05895586327668781715404589535143824642343213268894641827684675467035375169860499105"
               "76551282076245490090389328944075868508455133942304583236903222948165808559332123348"
               "27479782620414472316873817718091929988125040402618412485836"
               "8.0000"),
        Double("double smallest subnormal", Dbl::denorm_min(),
               "0." + Zeros(323) + "494065645841247"),
        // Where those decimals would change the value: the fewest decimals that keep it.
        Single("single 804983.375 (Table5 of testIndexCodesV1997)", 804983.375f, "804983.4"),
        Single("single -834573.8125", -834573.8125f, "-834573.8"),
        Single("single one third", 1.0f / 3.0f, "0.33333334"),
        Single("single minus one third", -1.0f / 3.0f, "-0.33333334"),
        Single("single smallest normal", Float::min(), "0." + Zeros(37) + "11754944"),
        Single("single largest subnormal", std::bit_cast<float>(0x007FFFFFu),
               "0." + Zeros(37) + "11754942"),
        Double("double 0.1 + 0.2", 0.30000000000000004, "0.30000000000000004"),
        Double("double -(0.1 + 0.2)", -0.30000000000000004, "-0.30000000000000004"),
        Double("double one third", 1.0 / 3.0, "0.3333333333333333"),
        Double("double with nine integer digits", 123456789.123456789, "123456789.12345679"),
        Double("double smallest normal", Dbl::min(), "0." + Zeros(307) + "22250738585072014"),
        Double("double largest subnormal", std::bit_cast<double>(0x000FFFFFFFFFFFFFull),
               "0." + Zeros(307) + "2225073858507201"),
    };
    for (const FloatingCase& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.what;
        EXPECT_TRUE(c.readsBack) << c.what << ": " << c.text;
    }
}

// The fixed seed makes the draws repeatable. Each 64-bit draw is used as a double and its low 32
// bits as a single, and non-finite values are skipped. Every other value must read back and
// contain no exponent. The loop stops after ten failures to limit output, and the expected texts
// are left empty because only the form is checked.
TEST(ValueText, AnyFiniteSingleOrDoubleReadsBackInFixedPoint) {
    std::mt19937_64 random(19);
    int failures = 0;
    const auto check = [&](const FloatingCase& c, std::uint64_t bits) {
        if (c.readsBack && c.text.find_first_of("eE") == std::string::npos) return;
        ADD_FAILURE() << c.what << " " << std::hex << bits << ": " << c.text;
        ++failures;
    };
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const std::uint64_t bits = random();
        const float single = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const double dbl = std::bit_cast<double>(bits);
        if (std::isfinite(single)) check(Single("single", single, ""), bits & 0xFFFFFFFF);
        if (std::isfinite(dbl)) check(Double("double", dbl, ""), bits);
    }
}

// These texts are compared as spelled and are not read back; a negated NaN keeps its minus sign.
TEST(ValueText, InfinitiesAndNotANumberKeepTheLibrarysText) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(SingleText(infinity), "inf");
    EXPECT_EQ(SingleText(-infinity), "-inf");
    EXPECT_EQ(SingleText(nan), "nan");
    EXPECT_EQ(SingleText(-nan), "-nan");
    EXPECT_EQ(DoubleText(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(DoubleText(std::numeric_limits<double>::quiet_NaN()), "nan");
}

// Days count from 12/30/1899, and the fraction gives the time. 0.60434027778 days is 52215
// seconds, or 14:30:15. For -1.25 the time is 0.25 (06:00) on day -1, not a floored 18:00 on the
// day before. 45000.999999 rounds to 86400 seconds and rolls into the next day. Years outside 100
// to 9999, NaN and infinity yield no date, and day 60 shows 1900 without a 29 February.
TEST(ValueText, DateTimeHasTrueTimeAndFourDigitYear) {
    struct Case {
        const char* what;
        double days;
        const char* text;  // nullptr: no date
    } cases[] = {
        {"afternoon with seconds", 36526.60434027778, "01/01/2000 14:30:15"},
        {"time with a zero second field", 36526.604166666664, "01/01/2000 14:30:00"},
        {"day zero at midnight", 0.0, "12/30/1899 00:00:00"},
        {"day one", 1.0, "12/31/1899 00:00:00"},
        {"before day zero the fraction is still the time", -1.25, "12/29/1899 06:00:00"},
        {"fraction rounding to a whole day rolls over", 45000.999999, "03/16/2023 00:00:00"},
        {"last second of 9999", 2958465.999988426, "12/31/9999 23:59:59"},
        {"year 1900 stays 1900", 2.0, "01/01/1900 00:00:00"},
        {"leap day", 36585.0, "02/29/2000 00:00:00"},
        {"1900 is no leap year", 60.0, "02/28/1900 00:00:00"},
        {"first day of year 100", -657434.0, "01/01/0100 00:00:00"},
        {"date without time in October", 39000.0, "10/10/2006 00:00:00"},
        {"a January date keeps month 01", 36892.0, "01/01/2001 00:00:00"},
        {"rolling past 31 December 9999 leaves the range", 2958465.9999999, nullptr},
        {"year 99", -657435.0, nullptr},
        {"far outside", 1e300, nullptr},
        {"not a number", std::nan(""), nullptr},
        {"infinity", std::numeric_limits<double>::infinity(), nullptr},
    };
    for (const Case& c : cases) {
        const auto text = DateTimeText(c.days);
        if (c.text == nullptr) {
            EXPECT_FALSE(text.has_value()) << c.what << ": " << text.value_or("");
        } else {
            ASSERT_TRUE(text.has_value()) << c.what;
            EXPECT_EQ(*text, c.text) << c.what;
        }
    }
}

// Hex digits here are upper case, unlike binary values, and the first three groups are read
// little-endian.
TEST(ValueText, GuidInRegistryForm) {
    const std::array<std::uint8_t, 16> bytes = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                                0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(GuidText(bytes), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
}

namespace {

// A stored decimal: sign byte, then the magnitude as four little-endian words, high word first.
std::array<std::uint8_t, 17> StoredDecimal(bool negative, unsigned __int128 magnitude) {
    // The loop takes the low 32 bits first and stores them as word 3 (bytes 13 to 16), so the high
    // word ends in bytes 1 to 4. Each word is little-endian; 123456 = 0x0001E240 becomes 40 E2 01
    // 00 at bytes 13 to 16, as in the decoder test.
    std::array<std::uint8_t, 17> bytes{};
    bytes[0] = negative ? 0x80 : 0x00;
    for (int word = 3; word >= 0; --word) {
        auto value = static_cast<std::uint32_t>(magnitude);
        magnitude >>= 32;
        for (int b = 0; b < 4; ++b) {
            bytes[1 + 4 * word + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
    }
    return bytes;
}

}  // namespace

// Precision is a minimum digit count padded with leading zeros, and the minus sign counts toward
// it: 42 with precision 5 and scale 2 gives -00.42. Extra digits are never cut, and precision 0
// gives the plain number. Scale 3 above precision 1 gives .005 with no digit before the point. A
// zero magnitude drops the sign even when the sign byte says negative.
TEST(ValueText, NumericKeepsEveryDigitAndTheSign) {
    const unsigned __int128 ten18 = 1000000000000000000ULL;
    struct Case {
        const char* what;
        bool negative;
        unsigned __int128 magnitude;
        int precision;
        int scale;
        const char* text;
    } cases[] = {
        {"padded to the precision", false, 12345, 10, 2, "00000123.45"},
        {"scale 0", false, 42, 5, 0, "00042"},
        {"more digits than the old low word kept", false, 123456, 4, 2, "1234.56"},
        {"precision 0 prints the plain number", false, 987, 0, 0, "987"},
        {"negative counts the sign in the width", true, 42, 5, 2, "-00.42"},
        {"sign byte, not the low word, gives the sign", true, 1, 18, 0, "-00000000000000001"},
        {"magnitude above 32 bits", false, 102030405060654321ULL, 18, 6, "102030405060.654321"},
        {"magnitude above 64 bits", false, ten18 * ten18 + 5, 38, 0,
         "01000000000000000000000000000000000005"},
        {"largest 128-bit magnitude", false, ~static_cast<unsigned __int128>(0), 39, 0,
         "340282366920938463463374607431768211455"},
        {"scale above precision pads the fraction", false, 5, 1, 3, ".005"},
        {"zero never negative", true, 0, 3, 1, "00.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumericText(StoredDecimal(c.negative, c.magnitude), c.precision, c.scale), c.text)
            << c.what;
    }
}

TEST(ValueText, NumericWordOrderIsHighWordFirst) {
    // Value 2^96 + 1: the high word (bytes 1-4) is 1 and the low word (bytes 13-16) is 1.
    std::array<std::uint8_t, 17> bytes{};
    bytes[1] = 1;
    bytes[13] = 1;
    // Precision and scale 0 give the plain digits of 2^96 + 1, with no padding and no point.
    EXPECT_EQ(NumericText(bytes, 0, 0), "79228162514264337593543950337");
}
