#include "export/csv_writer.h"

#include <cstdint>
#include <cstring>

namespace tw {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

bool IsSpecial(char ch) { return ch == ',' || ch == '"' || ch == '\r' || ch == '\n'; }

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when one of the eight bytes of word is ch (the usual zero-byte test on word ^ ch...ch).
bool HasByte(std::uint64_t word, unsigned char ch) {
    const std::uint64_t x = word ^ (kOnes * ch);
    return ((x - kOnes) & ~x & kHighBits) != 0;
}

// Every byte of every value passes here, so eight bytes are tested at a time.
bool HasSpecial(std::string_view value) {
    std::size_t i = 0;
    for (; i + 8 <= value.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, value.data() + i, sizeof word);
        if (HasByte(word, ',') || HasByte(word, '"') || HasByte(word, '\r') || HasByte(word, '\n'))
            return true;
    }
    for (; i < value.size(); ++i) {
        if (IsSpecial(value[i])) return true;
    }
    return false;
}

bool NeedsQuotes(std::string_view value) {
    // An empty field without quotes is how a null is written.
    if (value.empty()) return true;
    return IsBlank(value.front()) || IsBlank(value.back()) || HasSpecial(value);
}

}  // namespace

void AppendCsvField(std::string& line, std::string_view value) {
    if (!NeedsQuotes(value)) {
        line += value;
        return;
    }
    line += '"';
    // Copied a stretch at a time, each quote doubled.
    std::size_t start = 0;
    for (std::size_t quote = value.find('"'); quote != std::string_view::npos;
         quote = value.find('"', start)) {
        line.append(value.substr(start, quote + 1 - start));
        line += '"';
        start = quote + 1;
    }
    line.append(value.substr(start));
    line += '"';
}

}  // namespace tw
