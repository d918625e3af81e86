// The SQL this engine understands: CREATE TABLE with Jet type words, and SELECT of all or some
// columns of one table with no condition, a constant condition or column = integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw::dao::sql {

struct ColumnSpec {
    std::string name;
    std::uint8_t type = 0;  // stored column type
    int size = 0;           // TEXT(n) characters, BINARY(n) bytes
    int precision = 0;      // DECIMAL(p,s)
    int scale = 0;
    bool autoNumber = false;  // COUNTER
};

struct CreateTable {
    std::string table;
    std::vector<ColumnSpec> columns;
};

// One side of "a = b" in a WHERE clause.
struct Operand {
    std::optional<std::string> column;  // set for a column, else the integer
    std::int64_t value = 0;
};

struct Select {
    std::string table;
    std::vector<std::string> columns;  // empty: all columns
    std::optional<std::pair<Operand, Operand>> where;
};

using Statement = std::variant<CreateTable, Select>;

// Throws DaoException with a message that says what is wrong and where.
Statement Parse(std::string_view text);

}  // namespace tw::dao::sql
