// Text forms of fixed-size values, checked on plain numbers and stored byte arrays.
#include "reader/value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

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

TEST(ValueText, FloatingPointDecimalsFollowTheMagnitude) {
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"single one half", SingleText(0.5f), "0.500000"},
        {"single 123.456", SingleText(123.456f), "123.456"},
        {"single a million has no point", SingleText(1e6f), "1000000"},
        {"single a million and one falls back to 4", SingleText(1000001.0f), "1000001.0000"},
        {"single log rounded to single first", SingleText(1000.00006f), "1000.000"},
        {"single negative keeps its digits", SingleText(-2.5f), "-2.50000"},
        {"single small negative", SingleText(-0.00035134f), "-0.000351340"},
        {"single zero", SingleText(0.0f), "0.0000"},
        {"double one", DoubleText(1.0), "1.000000000000000"},
        {"double one half", DoubleText(0.5), "0.500000000000000"},
        {"double 10^15 has no point", DoubleText(1e15), "1000000000000000"},
        {"double 2 x 10^15", DoubleText(2e15), "2000000000000000.0000"},
        {"double negative keeps its digits", DoubleText(-2.5), "-2.50000000000000"},
        {"double small negative", DoubleText(-0.00035134), "-0.000351340000000000"},
        {"double zero", DoubleText(0.0), "0.0000"},
        {"double 444.555", DoubleText(444.555), "444.555000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.what;
    }
}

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

TEST(ValueText, GuidInRegistryForm) {
    const std::array<std::uint8_t, 16> bytes = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                                0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(GuidText(bytes), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
}

namespace {

// A stored decimal: sign byte, then the magnitude as four little-endian words, high word first.
std::array<std::uint8_t, 17> StoredDecimal(bool negative, unsigned __int128 magnitude) {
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
    EXPECT_EQ(NumericText(bytes, 0, 0), "79228162514264337593543950337");
}
