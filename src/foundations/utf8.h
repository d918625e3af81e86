// UTF-8, the program's narrow text: appending one code point, counting them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends the UTF-8 form of a code point; a surrogate or a value beyond Unicode becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// The number of code points (characters) in UTF-8 text: the bytes that begin one.
std::size_t Utf8Length(std::string_view text);
