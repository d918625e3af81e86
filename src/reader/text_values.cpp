// Decoders of binary and text values, and the text rule that memo values share.
#include <algorithm>

#include "jet/format.h"
#include "reader/mdbrecovery.h"
#include "reader/text_encoding.h"

namespace {

// A run never holds a zero byte (zero ends it), so no character decoded here is U+0000.
void AppendCompressedText(ByteSpan bytes, std::string& text) {
    text.reserve(text.size() + bytes.size());
    jet::ForEachCompressedRun(
        bytes, [&](ByteSpan run) { AppendLatin1AsUtf8(text, run); },
        [&](ByteSpan run) { AppendUtf16LeAsUtf8(text, run, true); });
}

}  // namespace

void CMdbRecovery::AppendTextValue(ByteSpan bytes, std::string& text) const {
    if (m_nVersion == 3) {
        text += CodePointsToUtf8(CodePageToCodePoints(bytes, m_nCodePage));
    } else if (jet::IsCompressedText(bytes)) {
        AppendCompressedText(bytes, text);
    } else {
        AppendUtf16LeAsUtf8(text, bytes, false);
    }
}

int CMdbRecovery::BinaryToString(ByteSpan page, int offset, DecodedValue& value, int length) {
    if (length < 0 || offset < 0 || std::int64_t{offset} + length > m_nPageSize) {
        value.SetNull();
        return -1;
    }
    const ByteSpan bytes = ClampRange(page, offset, length);
    value.Set(BytesToHexString(bytes.data(), static_cast<int>(bytes.size())));
    return 1;
}

int CMdbRecovery::TextToString(ByteSpan page, int offset, DecodedValue& value, int length) {
    if (length < 0 || offset < 0 || std::int64_t{offset} + length > m_nPageSize) {
        value.SetNull();
        return 1;
    }
    AppendTextValue(ClampRange(page, offset, length), value.Start());
    return 1;
}
