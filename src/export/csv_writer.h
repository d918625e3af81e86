#pragma once
// Standard CSV (RFC 4180): fields separated by a plain comma, records ended by CR LF, and a field
// quoted when a reader would otherwise change it. Values are written exactly as they are; a
// null is written as nothing, an empty field without quotes.
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view kCsvLineEnd = "\r\n";

// Appends `value` as one field: between double quotes, inner quotes doubled, when it is empty,
// holds a comma, a double quote, CR or LF, or starts or ends with a blank or tab; otherwise
// unchanged.
void AppendCsvField(std::string& line, std::string_view value);

}  // namespace tw
