#pragma once
// The 12-byte header that starts every memo and OLE value in a row.
#include <cstdint>
#include <cstdio>
#include <string>

#include "jet/format.h"
#include "reader/bounded_read.h"

struct LongValueHeader {
    std::int32_t length = 0;    // bytes 0-2: length of the whole value
    std::int32_t form = 0;      // byte 3: a jet::LongValueForm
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
    SafeReadByte(page, offset + jet::kLongValueFormOffset, header.form);
    header.form &= 0xFF;
    SafeReadWord(page, offset + jet::kLongValueFormOffset - 1, header.flagWord);
    SafeReadByte(page, offset + jet::kLongValueRowOffset, header.row);
    SafeReadInt24(page, offset + jet::kLongValuePageOffset, header.page);
    return header;
}
