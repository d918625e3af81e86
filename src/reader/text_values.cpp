// Decoders of binary and text values, and the text rule that memo values share.
#include <algorithm>

#include "reader/mdbrecovery.h"
#include "reader/text_encoding.h"

namespace {

// Jet 4 marks compressed text with these two bytes.
constexpr std::uint8_t kCompressedMark[] = {0xFF, 0xFE};

bool IsCompressedText(ByteSpan bytes) {
    return bytes.size() >= 2 && bytes[0] == kCompressedMark[0] && bytes[1] == kCompressedMark[1];
}

// After the mark, a zero byte switches between runs of one-byte characters (U+0000 to U+00FF,
// the first run) and runs of UTF-16LE characters.
std::string DecodeCompressedText(ByteSpan bytes) {
    // A run never holds a zero byte (zero ends it), so no character decoded here is U+0000.
    std::string text;
    text.reserve(bytes.size());
    bool oneByteRun = true;
    std::size_t runStart = 2;
    for (std::size_t i = 2; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != 0) {
            continue;
        }
        const ByteSpan run = bytes.subspan(runStart, i - runStart);
        if (oneByteRun) {
            AppendLatin1AsUtf8(text, run);
        } else {
            AppendUtf16LeAsUtf8(text, run, true);
        }
        oneByteRun = !oneByteRun;
        runStart = i + 1;
    }
    return text;
}

}  // namespace

std::string CMdbRecovery::DecodeTextValue(ByteSpan bytes) const {
    if (m_nVersion != 3 && IsCompressedText(bytes)) {
        return DecodeCompressedText(bytes);
    }
    return DecodeStoredText(bytes);
}

int CMdbRecovery::BinaryToString(ByteSpan page, int offset, std::string& text, int length) {
    if (length < 0 || offset < 0 || std::int64_t{offset} + length > m_nPageSize) {
        text = "NULL";
        return -1;
    }
    const ByteSpan bytes = ClampRange(page, offset, length);
    text = BytesToHexString(bytes.data(), static_cast<int>(bytes.size()));
    if (text.empty()) {
        text = "NULL";
    }
    return 1;
}

int CMdbRecovery::TextToString(ByteSpan page, int offset, std::string& text, int length) {
    text = "#TEXT";
    if (length >= 0 && offset >= 0 && std::int64_t{offset} + length <= m_nPageSize) {
        text = DecodeTextValue(ClampRange(page, offset, length));
    }
    if (text.empty() || text == "#TEXT") {
        text = "NULL";
    }
    return 1;
}
