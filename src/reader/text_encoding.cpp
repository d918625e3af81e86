/*
 * Turns text stored in the database into code points or UTF-8. A single-byte code page goes
 * through a built-in 1252 table unless another page is named. A named page is converted by iconv
 * to UTF-32LE, and the table takes over when iconv does not know the page or rejects the bytes.
 * UTF-16LE is decoded twice over: once into code points, and once straight into UTF-8 with a fast
 * path for ASCII runs. Both join surrogate pairs and turn lone surrogates into U+FFFD.
 */
#include "reader/text_encoding.h"

#include <cstring>

#include <iconv.h>

#include <array>
#include <cerrno>
#include <string>

namespace {
// 0x80..0x9F of Windows-1252; the five bytes the code page leaves undefined map to the C1
// control of the same value, as Windows itself converts them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t Cp1252ToCodePoint(std::uint8_t b)
{
    // Only 0x80..0x9F differ from Latin-1; every other byte is its own code point, so 0x41 stays
    // U+0041.
    return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<char32_t>(b);
}

std::u32string Cp1252ToCodePoints(std::span<const std::uint8_t> bytes)
{
    std::u32string out;
    // One code point per byte, so the reserve is exact.
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes)
        out.push_back(Cp1252ToCodePoint(b));
    return out;
}

// Converts through iconv to UTF-32LE; false when the code page is unknown or the bytes are not
// valid in it.
bool IconvToCodePoints(std::span<const std::uint8_t> bytes, int codePage, std::u32string& out)
{
    // iconv is asked for the page by "CP" and its number, so 1251 becomes "CP1251".
    const std::string from = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-32LE", from.c_str());
    // iconv_open reports failure as (iconv_t)-1, not as null.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Room for four output bytes per input byte plus four spare, enough for one UTF-32 unit per
    // byte.
    std::string output(bytes.size() * 4 + 4, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* dst = output.data();
    std::size_t outLeft = output.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // A failed call or unconverted input rejects the whole text, so the caller falls back to the
    // table rather than keep a partial result.
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0)
        return false;
    const std::size_t produced = output.size() - outLeft;
    out.clear();
    // Units are put together little-endian by hand; the i + 3 bound leaves out a trailing
    // incomplete unit.
    for (std::size_t i = 0; i + 3 < produced; i += 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(output.data() + i);
        out.push_back(static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                            (static_cast<std::uint32_t>(p[3]) << 24)));
    }
    return true;
}
}  // namespace

std::u32string Utf16LeToCodePoints(std::span<const std::uint8_t> bytes)
{
    std::u32string out;
    out.reserve(bytes.size() / 2);
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        // Units are little-endian: the bytes 0x41 0x00 give U+0041.
        const char32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        // A high surrogate joins the next unit only when that unit is a low surrogate: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate at the end or before a non-low unit, and any lone low surrogate, become
        // U+FFFD.
        out.push_back((u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : u);
    }
    return out;
}

std::u32string CodePageToCodePoints(std::span<const std::uint8_t> bytes, int codePage)
{
    // Zero and 1252 skip iconv and use the table directly.
    if (codePage != 0 && codePage != kCodePageWindows1252) {
        std::u32string out;
        if (IconvToCodePoints(bytes, codePage, out))
            return out;
    }
    return Cp1252ToCodePoints(bytes);
}

std::string CodePointsToUtf8(std::u32string_view codePoints)
{
    std::string out;
    // The reserve is one byte per code point; non-ASCII characters grow the string as needed.
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints)
        AppendUtf8(out, cp);
    return out;
}

void AppendUtf16LeAsUtf8(std::string& out, std::span<const std::uint8_t> bytes, bool skipZero)
{
    // One pass without a code-point copy: text values are decoded for every row read.
    out.reserve(out.size() + bytes.size());
    const std::size_t units = bytes.size() / 2;
    // True for a unit that is a single ASCII byte; a zero unit counts only when zeros are kept.
    const auto plainAscii = [&](std::size_t k) {
        const std::uint8_t low = bytes[2 * k];
        return bytes[2 * k + 1] == 0 && low < 0x80 && (low != 0 || !skipZero);
    };
    for (std::size_t i = 0; i < units; ++i) {
        // Most text is ASCII: a run of it is stored without a check per character.
        std::size_t end = i;
        // The run is found first, then copied with one resize, taking the low byte of each unit.
        while (end < units && plainAscii(end))
            ++end;
        if (end > i) {
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            char* to = out.data() + at;
            for (std::size_t k = i; k < end; ++k)
                *to++ = static_cast<char>(bytes[2 * k]);
            // i is set to the run's last unit so that the loop's ++i moves past it.
            i = end - 1;
            continue;
        }
        const char32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        // Past a run, a unit below 0x80 can only be a zero unit under skipZero, which is dropped.
        if (u < 0x80) {
            if (u != 0 || !skipZero)
                out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : u);
    }
}

void AppendLatin1AsUtf8(std::string& out, std::span<const std::uint8_t> bytes)
{
    // The reserve is one output byte per input byte; bytes from 0x80 up take two.
    out.reserve(out.size() + bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t ascii = i;
        // Eight bytes at a time while none has its high bit set.
        for (std::uint64_t word = 0; ascii + sizeof word <= bytes.size(); ascii += sizeof word) {
            std::memcpy(&word, bytes.data() + ascii, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
        }
        // The run is finished byte by byte, past the last whole word or inside the word that held
        // a high byte.
        while (ascii < bytes.size() && bytes[ascii] < 0x80)
            ++ascii;
        out.append(reinterpret_cast<const char*>(bytes.data() + i), ascii - i);
        if (ascii < bytes.size())
            AppendUtf8(out, bytes[ascii++]);
        i = ascii;
    }
}

std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes)
{
    std::string out;
    // Zero units are kept.
    AppendUtf16LeAsUtf8(out, bytes, false);
    return out;
}

std::string Windows1252ToUtf8(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes)
        AppendUtf8(out, Cp1252ToCodePoint(b));
    return out;
}

std::string CodePageToUtf8(std::span<const std::uint8_t> bytes, int codePage)
{
    // The built-in table, without a code-point copy in between.
    if (codePage == 0 || codePage == kCodePageWindows1252)
        return Windows1252ToUtf8(bytes);
    return CodePointsToUtf8(CodePageToCodePoints(bytes, codePage));
}
