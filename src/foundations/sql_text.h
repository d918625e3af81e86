// Names and texts from a database file placed in SQL text. A damaged or hand-made file can carry
// any character in a name, so each is quoted in the one form that cannot end its quotes early.
#pragma once

#include <string>
#include <string_view>

// The name between brackets, every "]" inside it doubled.
std::string BracketedName(std::string_view name);

// The text between single quotes, every "'" inside it doubled.
std::string QuotedSqlText(std::string_view text);
