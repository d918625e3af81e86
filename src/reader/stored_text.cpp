#include <algorithm>

#include "reader/mdbrecovery.h"
#include "reader/text_encoding.h"

std::string CMdbRecovery::DecodeStoredText(ByteSpan bytes) const
{
    std::u32string cps = m_nVersion == 3 ? CodePageToCodePoints(bytes, m_nCodePage)
                                         : Utf16LeToCodePoints(bytes);
    std::erase(cps, U'\0');
    return CodePointsToUtf8(cps);
}
