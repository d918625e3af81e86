// Text as stored by Jet 4: UTF-16LE, optionally in the format's compressed form (the mark, then
// one byte per character; written only when every character lies in 1..255).
#pragma once

#include <string>
#include <string_view>

#include "dao/bytes.h"

namespace tw::dao {

// UTF-8 to UTF-16 code units; bytes that are not valid UTF-8 are taken as Latin-1 characters.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Stored bytes of a text; compressed when allowed and possible.
Bytes EncodeText(std::u16string_view text, bool allowCompression);
// Stored bytes back to UTF-16 (compressed or not).
std::u16string DecodeText(std::span<const std::uint8_t> stored);

}  // namespace tw::dao
