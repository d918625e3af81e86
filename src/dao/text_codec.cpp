/*
 * Converts text between UTF-8, UTF-16 and the stored byte form. Reading UTF-8 never fails: a byte
 * that does not start a well-formed sequence becomes one UTF-16 unit of the same value. Writing
 * UTF-8 joins surrogate pairs and hands lone surrogates to AppendUtf8 as they are. EncodeText
 * writes one byte per character after the compression mark when it is allowed and possible, and
 * two-byte little-endian units otherwise; DecodeText reads either form.
 */
#include "dao/text_codec.h"

#include "foundations/utf8.h"
#include "jet/format.h"

namespace tw::dao {

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c;
        std::size_t len = 1;
        // The lead bytes C0, C1 and F5 to FF match no branch and keep length 1, which marks them
        // invalid. So C0 80 becomes the two units 00C0 and 0080.
        if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            len = 4;
        }
        bool valid = c < 0x80 || (len > 1 && i + len <= s.size());
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (valid && len > 1) {
            // Reject overlong forms, surrogates and values beyond Unicode.
            static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            // An overlong E0 80 80 decodes to 0, which is below 0x800, so the three bytes come out
            // as three separate units.
            if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) valid = false;
        }
        if (!valid) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        // Example: U+1F600 less 0x10000 is F600, which gives the high unit D83D (D800 + 3D) and
        // the low unit DE00 (DC00 + 200).
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        // Only a high surrogate followed by a low one is joined; any other surrogate unit is
        // passed on alone.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

Bytes EncodeText(std::u16string_view text, bool allowCompression) {
    Bytes out;
    bool compressible =
        allowCompression && !text.empty() && text.size() <= jet::jet4::kMaxCompressedTextChars;
    for (char16_t c : text) {
        if (c == 0 || c > 0xFF) {
            compressible = false;
            break;
        }
    }
    if (compressible) {
        out.reserve(text.size() + 2);
        for (const std::uint8_t m : jet::kCompressedTextMark) out.push_back(m);
        for (char16_t c : text) out.push_back(static_cast<std::uint8_t>(c));
        return out;
    }
    out.reserve(text.size() * 2);
    for (char16_t c : text) Append(out, c, 2);
    return out;
}

std::u16string DecodeText(std::span<const std::uint8_t> b) {
    std::u16string out;
    const auto appendUtf16Le = [&](std::span<const std::uint8_t> run) {
        // A trailing odd byte is dropped.
        for (std::size_t i = 0; i + 1 < run.size(); i += 2)
            out.push_back(static_cast<char16_t>(run[i] | (run[i + 1] << 8)));
    };
    // In compressed text each one-byte run is widened byte by byte, and the other runs are read as
    // UTF-16LE.
    if (jet::IsCompressedText(b)) {
        jet::ForEachCompressedRun(
            b, [&](std::span<const std::uint8_t> run) { out.append(run.begin(), run.end()); },
            appendUtf16Le);
        return out;
    }
    out.reserve(b.size() / 2);
    appendUtf16Le(b);
    return out;
}

}  // namespace tw::dao
