// Decoders of binary and text values, and the text rule that memo values share.
#include <algorithm>
#include <cstring>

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
void AppendCompressedText(ByteSpan bytes, std::string& text) {
    // A run never holds a zero byte (zero ends it), so no character decoded here is U+0000.
    text.reserve(text.size() + bytes.size());
    bool oneByteRun = true;
    std::size_t runStart = 2;
    while (runStart <= bytes.size()) {
        const ByteSpan rest = bytes.subspan(runStart);
        const void* zero = std::memchr(rest.data(), 0, rest.size());
        const std::size_t i =
            zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) -
                                                       bytes.data())
                            : bytes.size();
        const ByteSpan run = bytes.subspan(runStart, i - runStart);
        if (oneByteRun) {
            AppendLatin1AsUtf8(text, run);
        } else {
            AppendUtf16LeAsUtf8(text, run, true);
        }
        oneByteRun = !oneByteRun;
        runStart = i + 1;
    }
}

}  // namespace

std::string CMdbRecovery::DecodeTextValue(ByteSpan bytes) const {
    std::string text;
    AppendTextValue(bytes, text);
    return text;
}

void CMdbRecovery::AppendTextValue(ByteSpan bytes, std::string& text) const {
    if (m_nVersion == 3) {
        text += DecodeStoredText(bytes);
    } else if (IsCompressedText(bytes)) {
        AppendCompressedText(bytes, text);
    } else {
        AppendUtf16LeAsUtf8(text, bytes, true);
    }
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
        text.clear();
        AppendTextValue(ClampRange(page, offset, length), text);
    }
    if (text.empty() || text == "#TEXT") {
        text = "NULL";
    }
    return 1;
}
