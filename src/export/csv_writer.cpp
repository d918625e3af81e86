#include "export/csv_writer.h"

#include <algorithm>

namespace tw {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

bool IsSpecial(char ch) { return ch == ',' || ch == '"' || ch == '\r' || ch == '\n'; }

// One pass over the value: find_first_of with a set of characters searches the set once per
// character of the value, which costs more than the rest of a row's export.
bool NeedsQuotes(std::string_view value) {
    if (value.empty()) return false;
    if (IsBlank(value.front()) || IsBlank(value.back())) return true;
    return std::find_if(value.begin(), value.end(), IsSpecial) != value.end();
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
