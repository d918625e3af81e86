// The value texts both ways: what the recovery engine's decoders write must be read back by our
// database engine to exactly the stored value.
#include "valuetext/value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tw::valuetext {
namespace {

// One stored value: the text written for it, the text expected, and whether reading that text
// back gives the stored value again.
struct RoundTrip {
    // Label printed with a failing case. Every helper except Currency puts the value type in front
    // of it, so cases of different types can share a label such as "zero".
    std::string what;
    std::string text;
    // The text the case demands. It is compared with `text`, the formatter's real output, so the
    // formatter is checked separately from the read-back.
    std::string expected;
    // Worked out once, when the case is built, from the parse of `text`. The check loop only reads
    // it.
    bool readsBack;
};

// Currency values are whole ten-thousandths: 15000 writes "1.5000". A parse that yields nothing
// compares unequal to the value, so readsBack is false.
RoundTrip Currency(const char* what, std::int64_t value, std::string expected) {
    std::string text = CurrencyText(value);
    const bool back = ParseCurrency(text) == value;
    return {what, std::move(text), std::move(expected), back};
}

// Bit for bit, so that the sign of a zero counts.
RoundTrip Single(const char* what, float value, std::string expected) {
    std::string text = SingleText(value);
    const auto parsed = ParseSingle(text);
    // Comparing bit patterns makes "-0.0000" fail if it parses to +0.0f, which a plain == would
    // accept. A parse with no result also fails.
    const bool back =
        parsed && std::bit_cast<std::uint32_t>(*parsed) == std::bit_cast<std::uint32_t>(value);
    return {std::string("single ") + what, std::move(text), std::move(expected), back};
}

RoundTrip Double(const char* what, double value, std::string expected) {
    std::string text = DoubleText(value);
    const auto parsed = ParseDouble(text);
    const bool back =
        parsed && std::bit_cast<std::uint64_t>(*parsed) == std::bit_cast<std::uint64_t>(value);
    return {std::string("double ") + what, std::move(text), std::move(expected), back};
}

// The text keeps whole seconds: the value read back lies within half a second of the stored one
// and writes the same text again.
RoundTrip Date(const char* what, double days, std::string expected) {
    // When DateTimeText gives no text, the placeholder is what gets compared with `expected` and
    // printed. The placeholder is still passed to ParseDate.
    std::string text = DateTimeText(days).value_or("(no date)");
    const auto parsed = ParseDate(text);
    // Half a second is 0.5 / 86400 days, and 1e-9 allows for rounding in the division. The second
    // test checks that the parsed value formats back to the same text. For example,
    // 36526.60434027778 gives "01/01/2000 14:30:15".
    const bool back =
        parsed && std::fabs(*parsed - days) <= 0.5 / 86400 + 1e-9 && DateTimeText(*parsed) == text;
    return {std::string("date ") + what, std::move(text), std::move(expected), back};
}

// A stored decimal: sign byte, then the magnitude as four little-endian words, high word first.
std::array<std::uint8_t, 17> StoredDecimal(bool negative, unsigned __int128 magnitude) {
    // Byte 0 is the sign and bytes 1 to 16 hold four 32-bit words. Zero-initialising matters,
    // because every byte is written only through the loop below.
    std::array<std::uint8_t, 17> bytes{};
    bytes[0] = negative ? 0x80 : 0x00;
    // The low 32 bits of the magnitude go to word 3 (bytes 13 to 16), and each shift moves the
    // next higher word toward word 0 (bytes 1 to 4). For 2^96 + 1, bytes[13] and bytes[1] are each
    // 1, as NumericWordOrderIsHighWordFirst spells out by hand.
    for (int word = 3; word >= 0; --word) {
        auto value = static_cast<std::uint32_t>(magnitude);
        magnitude >>= 32;
        for (int b = 0; b < 4; ++b) {
            // Byte b of a word holds bits 8b to 8b+7, so each word is stored least significant
            // byte first.
            bytes[1 + 4 * word + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
    }
    return bytes;
}

RoundTrip Decimal(const char* what, bool negative, unsigned __int128 magnitude, int precision,
                  int scale, std::string expected) {
    std::string text = NumericText(StoredDecimal(negative, magnitude), precision, scale);
    const auto parsed = ParseDecimal(text, precision, scale);
    // A stored negative zero must read back as non-negative. This is why "zero never negative"
    // passes true with magnitude 0 and expects "00.0" with no sign.
    const bool back = parsed && parsed->magnitude == magnitude &&
                      parsed->negative == (negative && magnitude != 0);
    return {std::string("decimal ") + what, std::move(text), std::move(expected), back};
}

RoundTrip Hex(const char* what, std::vector<std::uint8_t> bytes, std::string expected) {
    std::string text = HexText(bytes);
    const bool back = ParseHex(text) == bytes;
    return {std::string("hex ") + what, std::move(text), std::move(expected), back};
}

RoundTrip Guid(const char* what, std::array<std::uint8_t, 16> bytes, std::string expected) {
    std::string text = GuidText(bytes);
    // ParseGuid yields a byte vector, so the fixed array is copied into one before comparing.
    const bool back = ParseGuid(text) == std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return {std::string("guid ") + what, std::move(text), std::move(expected), back};
}

// Builds the long runs of zeros in the subnormal and small-decimal expectations, such as the 44
// zeros after the point for the smallest single subnormal.
std::string Zeros(std::size_t count) { return std::string(count, '0'); }

TEST(ValueText, EveryTypeReadsBackToTheStoredValue) {
    using Int64 = std::numeric_limits<std::int64_t>;
    using Float = std::numeric_limits<float>;
    using Dbl = std::numeric_limits<double>;
    // 10^18 still fits in an unsigned 64-bit literal. 10^28 does not, so it is built by
    // multiplying in 128 bits; ten28 - 1 is twenty-eight nines.
    const unsigned __int128 ten18 = 1000000000000000000ULL;
    const unsigned __int128 ten28 = ten18 * 10000000000ULL;
    // Every format and parse runs while this array is built. The loop at the end only reports the
    // results, so one bad case does not stop the others from being checked.
    const RoundTrip cases[] = {
        Currency("all bits set is minus one ten-thousandth", -1, "-0.0001"),
        Currency("15000 ten-thousandths", 15000, "1.5000"),
        Currency("zero", 0, "0.0000"),
        Currency("four decimals kept", 12345678, "1234.5678"),
        Currency("largest value", Int64::max(), "922337203685477.5807"),
        Currency("smallest value", Int64::min(), "-922337203685477.5808"),
        Currency("top byte 01 is a large positive value", std::int64_t{1} << 56,
                 "7205759403792.7936"),
        Currency("negative below one", -5000, "-0.5000"),
        Currency("negative whole", -1000000, "-100.0000"),

        // The decimals that follow the magnitude, kept wherever they read back.
        Single("one half", 0.5f, "0.500000"),
        Single("123.456", 123.456f, "123.456"),
        Single("7 keeps its zeros", 7.0f, "7.00000"),
        Single("0.1", 0.1f, "0.1000000"),
        Single("a million has no point", 1e6f, "1000000"),
        Single("a million and one falls back to 4", 1000001.0f, "1000001.0000"),
        Single("log rounded to single first", 0.001f, "0.001000000"),
        Single("negative keeps its digits", -2.5f, "-2.50000"),
        Single("small negative", -0.00035134f, "-0.000351340"),
        Single("zero", 0.0f, "0.0000"),
        Single("negative zero", -0.0f, "-0.0000"),
        Single("16777217 is stored as 16777216", 16777217.0f, "16777216.0000"),
        Single("largest", Float::max(), "340282346638528859811704183484516925440.0000"),
        Single("minus the largest", -Float::max(), "-340282346638528859811704183484516925440.0000"),
        Single("smallest subnormal", Float::denorm_min(), "0." + Zeros(44) + "140130"),
        Double("one", 1.0, "1.000000000000000"),
        Double("one half", 0.5, "0.500000000000000"),
        Double("42 keeps its zeros", 42.0, "42.0000000000000"),
        Double("0.1", 0.1, "0.1000000000000000"),
        Double("444.555", 444.555, "444.555000000000"),
        Double("10^15 has no point", 1e15, "1000000000000000"),
        Double("2 x 10^15", 2e15, "2000000000000000.0000"),
        Double("2^53 + 1 is stored as 2^53", 9007199254740993.0, "9007199254740992.0000"),
        Double("negative keeps its digits", -2.5, "-2.50000000000000"),
        Double("small negative", -0.00035134, "-0.000351340000000000"),
        Double("zero", 0.0, "0.0000"),
        Double("negative zero", -0.0, "-0.0000"),
        Double("largest", Dbl::max(),
               "17976931348623157081452742373170435679807056752584499659891747680315726078002853876"
               "05895586327668781715404589535143824642343213268894641827684675467035375169860499105"
               "76551282076245490090389328944075868508455133942304583236903222948165808559332123348"
               "27479782620414472316873817718091929988125040402618412485836"
               "8.0000"),
        Double("smallest subnormal", Dbl::denorm_min(), "0." + Zeros(323) + "494065645841247"),
        // Where those decimals would change the value: the fewest decimals that keep it.
        Single("804983.375 (Table5 of testIndexCodesV1997)", 804983.375f, "804983.4"),
        Single("-834573.8125", -834573.8125f, "-834573.8"),
        Single("one third", 1.0f / 3.0f, "0.33333334"),
        Single("minus one third", -1.0f / 3.0f, "-0.33333334"),
        Single("smallest normal", Float::min(), "0." + Zeros(37) + "11754944"),
        Single("largest subnormal", std::bit_cast<float>(0x007FFFFFu),
               "0." + Zeros(37) + "11754942"),
        Double("0.1 + 0.2", 0.30000000000000004, "0.30000000000000004"),
        Double("-(0.1 + 0.2)", -0.30000000000000004, "-0.30000000000000004"),
        Double("one third", 1.0 / 3.0, "0.3333333333333333"),
        Double("with nine integer digits", 123456789.123456789, "123456789.12345679"),
        Double("smallest normal", Dbl::min(), "0." + Zeros(307) + "22250738585072014"),
        Double("largest subnormal", std::bit_cast<double>(0x000FFFFFFFFFFFFFull),
               "0." + Zeros(307) + "2225073858507201"),

        Date("afternoon with seconds", 36526.60434027778, "01/01/2000 14:30:15"),
        Date("time with a zero second field", 36526.604166666664, "01/01/2000 14:30:00"),
        Date("day zero at midnight", 0.0, "12/30/1899 00:00:00"),
        Date("day one", 1.0, "12/31/1899 00:00:00"),
        Date("before day zero the fraction is still the time", -1.25, "12/29/1899 06:00:00"),
        Date("an afternoon in 1850", -18117.75, "05/24/1850 18:00:00"),
        Date("fraction rounding to a whole day rolls over", 45000.999999, "03/16/2023 00:00:00"),
        Date("last second of 9999", 2958465.999988426, "12/31/9999 23:59:59"),
        Date("year 1900 stays 1900", 2.0, "01/01/1900 00:00:00"),
        Date("leap day", 36585.0, "02/29/2000 00:00:00"),
        Date("1900 is no leap year", 60.0, "02/28/1900 00:00:00"),
        Date("first day of year 100", -657434.0, "01/01/0100 00:00:00"),
        Date("date without time in October", 39000.0, "10/10/2006 00:00:00"),
        Date("a January date keeps month 01", 36892.0, "01/01/2001 00:00:00"),

        Decimal("padded to the precision", false, 12345, 10, 2, "00000123.45"),
        Decimal("scale 0", false, 42, 28, 0, "0000000000000000000000000042"),
        Decimal("scale 0, all 28 digits", false, ten28 - 1, 28, 0, "9999999999999999999999999999"),
        Decimal("scale 28", false, 5, 28, 28, "." + Zeros(27) + "5"),
        Decimal("scale 28, all 28 digits, negative", true, ten28 - 1, 28, 28,
                "-.9999999999999999999999999999"),
        Decimal("negative counts the sign in the width", true, 42, 5, 2, "-00.42"),
        Decimal("sign byte, not the low word, gives the sign", true, 1, 18, 0,
                "-00000000000000001"),
        Decimal("magnitude above 32 bits", false, 102030405060654321ULL, 18, 6,
                "102030405060.654321"),
        Decimal("magnitude above 64 bits", false, ten18 * ten18 + 5, 38, 0,
                "01000000000000000000000000000000000005"),
        Decimal("largest 128-bit magnitude", false, ~static_cast<unsigned __int128>(0), 39, 0,
                "340282366920938463463374607431768211455"),
        Decimal("zero never negative", true, 0, 3, 1, "00.0"),

        Hex("no bytes", {}, ""),
        Hex("lower case, every nibble", {0x00, 0xab, 0x7f, 0xff, 0x10}, "00ab7fff10"),

        Guid("three little-endian groups, then bytes in order",
             {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd,
              0xee, 0xff},
             "{00112233-4455-6677-8899-AABBCCDDEEFF}"),
        Guid("all bits set",
             {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
              0xff, 0xff},
             "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"),
    };
    // A case can fail both checks. The second check prints the produced text, so a read-back
    // failure shows which text did not parse back.
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.what;
        EXPECT_TRUE(c.readsBack) << c.what << ": " << c.text;
    }
}

TEST(ValueText, AnyFiniteSingleOrDoubleReadsBackInFixedPoint) {
    // A fixed seed makes the 200000 samples the same on every run, so a failure can be reproduced.
    std::mt19937_64 random(19);
    int failures = 0;
    // A value passes only if it reads back bit for bit and its text has no exponent letter. The
    // formatter must therefore write every finite value in plain fixed point, even the largest
    // double with its 309 integer digits.
    const auto check = [&](const RoundTrip& c, std::uint64_t bits) {
        if (c.readsBack && c.text.find_first_of("eE") == std::string::npos) return;
        // The bit pattern is printed in hex, so a failing value can be rebuilt with std::bit_cast.
        ADD_FAILURE() << c.what << " " << std::hex << bits << ": " << c.text;
        ++failures;
    };
    // The loop stops after ten failures, so a broken formatter does not flood the output.
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const std::uint64_t bits = random();
        // The low 32 bits of the same random word give the single-precision sample. Infinities and
        // NaNs are skipped, because the next test shows they have no text that reads back.
        const float single = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const double dbl = std::bit_cast<double>(bits);
        // Only the 32 bits that made the float are printed.
        if (std::isfinite(single)) check(Single("", single, ""), bits & 0xFFFFFFFF);
        if (std::isfinite(dbl)) check(Double("", dbl, ""), bits);
    }
}

// What only the decoders' side has: texts for values no column can take back.
TEST(ValueText, InfinitiesAndNotANumberKeepTheLibrarysText) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(SingleText(infinity), "inf");
    EXPECT_EQ(SingleText(-infinity), "-inf");
    EXPECT_EQ(SingleText(nan), "nan");
    // Negating a quiet NaN sets its sign bit, and the text keeps that sign, so a NaN's sign shows
    // in the written text.
    EXPECT_EQ(SingleText(-nan), "-nan");
    EXPECT_EQ(DoubleText(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(DoubleText(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(ValueText, DatesOutsideTheYearsGiveNoText) {
    const struct {
        const char* what;
        double days;
    } cases[] = {
        {"rolling past 31 December 9999 leaves the range", 2958465.9999999},
        {"year 99", -657435.0},
        {"far outside", 1e300},
        {"not a number", std::nan("")},
        {"infinity", std::numeric_limits<double>::infinity()},
    };
    // Each case must be refused both ways. AppendDateTimeText must return false and leave the text
    // it appends to untouched, and DateTimeText must return no value.
    for (const auto& c : cases) {
        // Starting from a non-empty text shows that a refused date appends nothing and does not
        // clear what was there.
        std::string text = "kept";
        EXPECT_FALSE(AppendDateTimeText(text, c.days)) << c.what;
        EXPECT_EQ(text, "kept") << c.what;
        EXPECT_FALSE(DateTimeText(c.days).has_value()) << c.what;
    }
}

// A decimal that does not fit its column's precision (a damaged definition) keeps every digit;
// our engine refuses such a text for that column.
TEST(ValueText, NumericKeepsDigitsBeyondTheColumnsPrecision) {
    // Each text below must also be refused by ParseDecimal for the same precision and scale. For
    // example, 123456 at scale 2 writes "1234.56", which is six digits in a precision of four.
    const struct {
        const char* what;
        unsigned __int128 magnitude;
        int precision;
        int scale;
        const char* text;
    } cases[] = {
        {"precision 0 prints the plain number", 987, 0, 0, "987"},
        {"more digits than the precision", 123456, 4, 2, "1234.56"},
        {"scale above precision pads the fraction", 5, 1, 3, ".005"},
    };
    for (const auto& c : cases) {
        const std::string text =
            NumericText(StoredDecimal(false, c.magnitude), c.precision, c.scale);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(ParseDecimal(text, c.precision, c.scale).has_value(), false) << c.what;
    }
}

TEST(ValueText, NumericWordOrderIsHighWordFirst) {
    // Value 2^96 + 1: the high word (bytes 1-4) is 1 and the low word (bytes 13-16) is 1.
    std::array<std::uint8_t, 17> bytes{};
    // Word 0 (bytes 1 to 4) is the high word, and byte 1 is its lowest byte, so this sets bit 96.
    bytes[1] = 1;
    bytes[13] = 1;
    // 2^96 is 79228162514264337593543950336, so the text ends in 7. Precision 0 prints the plain
    // number with no padding.
    EXPECT_EQ(NumericText(bytes, 0, 0), "79228162514264337593543950337");
    // The raw decoder must read the same word order as NumericText.
    const ScaledDecimal decoded = DecimalFromStored(bytes);
    EXPECT_FALSE(decoded.negative);
    EXPECT_TRUE(decoded.magnitude == (static_cast<unsigned __int128>(1) << 96 | 1));
}

// What only our engine's side has: texts from other sources, read leniently but exactly, and its
// own print of stored values.
TEST(ValueText, ParsedExactlyOrRefused) {
    // Only "1" and "0" count as yes/no. Any other digit is refused, not taken as true.
    EXPECT_EQ(ParseYesNo("1"), true);
    EXPECT_EQ(ParseYesNo("0"), false);
    EXPECT_EQ(ParseYesNo("2"), std::nullopt);
    // Spaces around the number are accepted, and both bounds are inclusive: 255 passes and 256 is
    // refused. Trailing letters and an empty text are refused.
    EXPECT_EQ(ParseInteger(" 42 ", 0, 255), 42);
    EXPECT_EQ(ParseInteger("256", 0, 255), std::nullopt);
    EXPECT_EQ(ParseInteger("4x", 0, 255), std::nullopt);
    EXPECT_EQ(ParseInteger("", 0, 255), std::nullopt);
    // The result is in ten-thousandths, so "1.5" gives 15000. Trailing zeros past four decimals
    // are accepted, but a non-zero fifth decimal is refused.
    EXPECT_EQ(ParseCurrency("1.5"), 15000);
    EXPECT_EQ(ParseCurrency("1234.567800"), 12345678);
    // This is one ten-thousandth above the largest int64, so it overflows and is refused. A comma
    // is not accepted as the decimal mark.
    EXPECT_EQ(ParseCurrency("922337203685477.5808"), std::nullopt);
    EXPECT_EQ(ParseCurrency("0.00001"), std::nullopt) << "a fifth decimal would be lost";
    EXPECT_EQ(ParseCurrency("1,5"), std::nullopt);
    // 1e39 is beyond the largest float, about 3.4e38, so it is refused rather than turned into
    // infinity.
    EXPECT_EQ(ParseSingle("1e39"), std::nullopt);
    EXPECT_EQ(ParseDouble("abc"), std::nullopt);
    // Hex digits may be upper or lower case, and the parsed bytes are the same. An odd number of
    // digits is refused.
    EXPECT_EQ(ParseHex("0a0B"), (std::vector<std::uint8_t>{0x0a, 0x0b}));
    EXPECT_EQ(ParseHex("abc"), std::nullopt);
    // The first three groups come out byte-reversed (6F9619FF becomes FF 19 96 6F), and the last
    // two groups keep their order, the reverse of GuidText.
    EXPECT_EQ(ParseGuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
              (std::vector<std::uint8_t>{0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0, 0xB4, 0x2D,
                                         0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}));
    // The last group has one digit short, so the whole GUID is refused.
    EXPECT_EQ(ParseGuid("{6F9619FF-8B86-D011-B42D-00C04FC964F}"), std::nullopt);
    EXPECT_EQ(ParseDecimal("12345.67", 6, 2), std::nullopt) << "seven digits in a precision of six";
    // Printing at scale 2 pads "-0.5" to "-0.50". A parsed "-0" prints without a sign.
    EXPECT_EQ(DecimalToText(*ParseDecimal("-0.5", 5, 2), 2), "-0.50");
    EXPECT_EQ(DecimalToText(*ParseDecimal("-0", 5, 2), 2), "0.00");
}

TEST(ValueText, DatesAreOleDatesBothWays) {
    struct Case {
        const char* text;
        double oleDate;
        const char* canonical;
    } cases[] = {
        {"12/30/1899 00:00:00", 0.0, "12/30/1899 00:00:00"},
        {"12/31/1899 00:00:00", 1.0, "12/31/1899 00:00:00"},
        {"01/01/2000 14:30:15", 36526.60434027778, "01/01/2000 14:30:15"},
        {"12/29/1899 06:00:00", -1.25, "12/29/1899 06:00:00"},
        {"12/31/9999 23:59:59", 2958465.999988426, "12/31/9999 23:59:59"},
        {"01/01/0100 00:00:00", -657434.0, "01/01/0100 00:00:00"},
        {"2/29/2000", 36585.0, "02/29/2000 00:00:00"},
        {"03/15/23 12:00:00", 45000.5, "03/15/2023 12:00:00"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseDate(c.text);
        ASSERT_TRUE(parsed) << c.text;
        // A tolerance of 1e-9 days is far below a millisecond. It covers only the rounding of the
        // day fraction.
        EXPECT_NEAR(*parsed, c.oleDate, 1e-9) << c.text;
        // StoredDateText always writes two-digit month and day, a four-digit year and a full time,
        // whatever form the input took.
        EXPECT_EQ(StoredDateText(c.oleDate), c.canonical) << c.text;
    }
    // A time that rounds up to midnight moves to the next calendar day, before the epoch too.
    EXPECT_EQ(StoredDateText(-1.999999999), "12/30/1899 00:00:00");
    // 36526.999999999 rounds up to midnight, so the date moves from 01/01/2000 to 01/02/2000.
    // Before the epoch the fraction is still counted as time after the day's start, so
    // -1.999999999 rolls from 12/29 to 12/30/1899.
    EXPECT_EQ(StoredDateText(36526.999999999), "01/02/2000 00:00:00");
    // Refused inputs: a day the month lacks, month 13, a year below 100, hour 24, time fields
    // without seconds, and words.
    for (const char* bad : {"02/30/2000 00:00:00", "13/01/2000", "01/01/0099 00:00:00",
                            "01/01/2000 24:00:00", "1/1/2000 1:2", "yesterday"})
        EXPECT_EQ(ParseDate(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tw::valuetext
