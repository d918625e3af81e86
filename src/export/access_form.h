#pragma once
// The Access form of a recovered table: the names and column types under which our engine makes
// it in the output database. A damaged or hand-made file can carry names that Jet refuses and
// sizes that no column can have; their Access form is legal and holds every value, and each
// change is reported so that it can be logged.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Column;

namespace tw {

// Longest Jet object name, in UTF-16 code units.
inline constexpr std::size_t kMaxJetNameChars = 64;

struct LegalName {
    std::string name;
    std::string changes;  // what had to change, for the log; empty when the name is kept
};

// `name` as a Jet object (table or column) name: the characters Jet names cannot hold (. ! ` [ ]
// and control characters) become "_", leading blanks go, a name left empty becomes "_", it is
// cut to 64 characters, and a name that `taken` says is in use gets the first free " (2)",
// " (3)", ... within the 64.
LegalName JetObjectName(std::string_view name, const std::function<bool(std::string_view)>& taken);

// True when Jet takes the two names for one: it compares them without regard to case (ASCII and
// Latin-1 letters here, which covers our engine's comparison).
bool SameJetName(std::string_view a, std::string_view b);

// The digits a decimal value's text needs: before the point without leading zeros, after it
// without trailing zeros.
struct DecimalDigits {
    int integer = 0;
    int fraction = 0;
};
DecimalDigits DigitsNeeded(std::string_view decimalText);

// Jet's widest decimal.
inline constexpr int kMaxDecimalPrecision = 28;

// The scale of a DECIMAL(28, s) column for values that need `needed` digits: the column's own
// scale when that holds them, else the scale they need, else the widest scale that still holds
// their integer digits.
int DecimalScaleFor(int ownScale, DecimalDigits needed);

struct AccessColumn {
    const Column* source = nullptr;  // the recovered column
    std::string name;                // its field name in the output database
    std::string type;                // its type in the CREATE TABLE text
};

struct AccessTable {
    std::string name;
    std::vector<AccessColumn> columns;  // the columns that have a decoder, in column order
    std::vector<std::string> changes;   // one log line per name or type that had to change
    // Its CREATE TABLE text.
    std::string CreateTableText() const;
};

}  // namespace tw
