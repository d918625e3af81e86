#pragma once
// The 12-byte header that starts every memo and OLE value in a row.
#include <cstdint>
#include <cstdio>
#include <string>

#include "jet/format.h"
#include "reader/bounded_read.h"

struct LongValueHeader {
    std::int32_t length = 0;    // low 30 bits of bytes 0-3: length of the whole value
    std::uint32_t form = 0;     // top 2 bits of bytes 0-3: a jet::LongValueForm, or both bits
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
    std::int32_t word = 0;
    SafeReadInt(page, offset, word);
    const auto bits = static_cast<std::uint32_t>(word);
    header.length = static_cast<std::int32_t>(bits & jet::kLongValueLengthMask);
    header.form = bits & jet::kLongValueFormMask;
    SafeReadWord(page, offset + jet::kLongValueFlagWordOffset, header.flagWord);
    SafeReadByte(page, offset + jet::kLongValueRowOffset, header.row);
    SafeReadInt24(page, offset + jet::kLongValuePageOffset, header.page);
    return header;
}
