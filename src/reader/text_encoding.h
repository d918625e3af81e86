#pragma once
// Conversions of text stored in the database to UTF-8, the program's narrow text. Jet 4 stores
// names and text as UTF-16LE; Jet 3 stores bytes in the database's code page.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundations/utf8.h"

constexpr int kCodePageWindows1252 = 1252;

// UTF-16LE code units to code points: surrogate pairs are joined, an unpaired surrogate becomes
// U+FFFD, a trailing odd byte is ignored. Zero code units are kept (callers decide about them).
std::u32string Utf16LeToCodePoints(std::span<const std::uint8_t> bytes);

// Bytes of a single-byte code page to code points. 1252 (and 0, "not known") use a built-in
// table; other code pages go through the C library's converter and fall back to 1252 where it
// does not know the code page or cannot convert the bytes.
std::u32string CodePageToCodePoints(std::span<const std::uint8_t> bytes, int codePage);

std::string CodePointsToUtf8(std::u32string_view codePoints);

std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes);
// Appends UTF-16LE text as UTF-8 by the rules of Utf16LeToCodePoints, leaving zero code units out
// when skipZero.
void AppendUtf16LeAsUtf8(std::string& out, std::span<const std::uint8_t> bytes, bool skipZero);
// Appends bytes taken as U+0000 to U+00FF as UTF-8.
void AppendLatin1AsUtf8(std::string& out, std::span<const std::uint8_t> bytes);
std::string Windows1252ToUtf8(std::span<const std::uint8_t> bytes);
std::string CodePageToUtf8(std::span<const std::uint8_t> bytes, int codePage);
