// UTF-8, the program's narrow text: appending one code point.
#pragma once

#include <string>

// Appends the UTF-8 form of a code point; a surrogate or a value beyond Unicode becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);
