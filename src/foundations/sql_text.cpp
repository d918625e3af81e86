/*
 * Quotes names and texts for SQL by wrapping them and doubling each closing character inside.
 */
#include "foundations/sql_text.h"

namespace {
// For "a]b" with '[' and ']': "[a", then "]]" for the bracket, then "b", giving "[a]]b]".
std::string Enclosed(std::string_view text, char open, char close) {
    std::string out(1, open);
    out.reserve(text.size() + 2);
    for (char ch : text) {
        out += ch;
        if (ch == close) out += close;
    }
    out += close;
    return out;
}
}  // namespace

std::string BracketedName(std::string_view name) { return Enclosed(name, '[', ']'); }

std::string QuotedSqlText(std::string_view text) { return Enclosed(text, '\'', '\''); }
