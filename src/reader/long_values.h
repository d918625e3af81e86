#pragma once
// The 12-byte header that starts every memo and OLE value in a row.
#include <cstdint>
#include <cstdio>
#include <string>

#include "reader/bounded_read.h"

constexpr int kLongValueHeaderSize = 12;

// Byte 3 of the header names where the data are.
enum LongValueForm : std::int32_t {
    kLongValueInline = 0x80,     // after the header, in the row itself
    kLongValueSingleRow = 0x40,  // one row of a long-value page
    kLongValueChain = 0x00,      // rows of long-value pages linked one to the next
};

struct LongValueHeader {
    std::int32_t length = 0;    // bytes 0-2: length of the whole value
    std::int32_t form = 0;      // byte 3
    std::int32_t flagWord = 0;  // bytes 2-3 as one word, as the "Unhandled" texts print it
    std::int32_t row = 0;       // byte 4, signed: first long-value row
    std::int32_t page = 0;      // bytes 5-7: first long-value page
};

// The text of a value whose form byte is none of the three: the lead, the flag word as four
// lower-case hexadecimal digits, a line end.
inline std::string UnhandledFormText(const std::string& lead, std::int32_t flagWord) {
    char word[16];
    std::snprintf(word, sizeof word, "%04x\n", static_cast<unsigned>(flagWord));
    return lead + word;
}

inline LongValueHeader ReadLongValueHeader(ByteSpan page, int offset) {
    LongValueHeader header;
    SafeReadInt24(page, offset, header.length);
    SafeReadByte(page, offset + 3, header.form);
    header.form &= 0xFF;
    SafeReadWord(page, offset + 2, header.flagWord);
    SafeReadByte(page, offset + 4, header.row);
    SafeReadInt24(page, offset + 5, header.page);
    return header;
}
