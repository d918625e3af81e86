#include "export/csv_writer.h"

namespace tw {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

bool NeedsQuotes(std::string_view value) {
    if (value.empty()) return false;
    if (IsBlank(value.front()) || IsBlank(value.back())) return true;
    return value.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

void AppendCsvField(std::string& line, std::string_view value) {
    if (!NeedsQuotes(value)) {
        line += value;
        return;
    }
    line += '"';
    for (char ch : value) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += '"';
}

}  // namespace tw
