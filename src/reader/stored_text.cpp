/*
 * Decodes stored text to UTF-8: version 3 bytes through the database's code page, any other
 * version as UTF-16LE; zeros are dropped either way.
 */
#include <algorithm>

#include "reader/mdbrecovery.h"
#include "reader/text_encoding.h"

std::string CMdbRecovery::DecodeStoredText(ByteSpan bytes) const
{
    if (m_nVersion != 3) {
        std::string text;
        AppendUtf16LeAsUtf8(text, bytes, true);
        return text;
    }
    std::u32string cps = CodePageToCodePoints(bytes, m_nCodePage);
    std::erase(cps, U'\0');
    return CodePointsToUtf8(cps);
}
