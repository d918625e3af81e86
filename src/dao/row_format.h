// Rows of a table: column count, fixed area, variable data with its offset table, null mask.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "dao/bytes.h"
#include "dao/schema.h"

namespace tw::dao {

// One column's stored bytes in a new row. For a yes/no column only `present` counts: it is the
// value. Long-value columns hold their descriptor (with inline data when inline).
struct StoredField {
    bool present = false;
    Bytes bytes;
};

// The row bytes; `fields` is indexed like table.columns.
Bytes EncodeRow(const TableDef& table, const std::vector<StoredField>& fields);
// Size EncodeRow will give, without building it.
std::size_t EncodedRowSize(const TableDef& table, const std::vector<StoredField>& fields);

// A decoded row: per column (indexed like table.columns) its bytes, or nullopt when null.
// Yes/no columns give an empty span when set.
using DecodedRow = std::vector<std::optional<std::span<const std::uint8_t>>>;
// nullopt when the row is malformed.
std::optional<DecodedRow> DecodeRow(const TableDef& table, std::span<const std::uint8_t> row);

}  // namespace tw::dao
