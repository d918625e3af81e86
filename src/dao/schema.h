// Table and column definitions as the engine holds them, and their layout rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/format.h"

namespace tw::dao {

struct ColumnDef {
    std::string name;            // UTF-8
    std::uint8_t type = 0;       // jet::jet4::ColumnType
    std::uint16_t number = 0;    // position in the row's column count and null mask
    std::uint16_t varIndex = 0;  // index into the row's variable offsets (variable columns)
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;  // stored bytes (text: two per character; long values: 0)
    std::uint8_t flags = jet::kColFlagNullable;
    std::uint8_t extFlags = 0;
    std::uint8_t precision = 0;  // numeric
    std::uint8_t scale = 0;      // numeric

    bool IsFixed() const { return (flags & jet::kColFlagFixed) != 0; }
    bool IsAutoNumber() const { return (flags & jet::kColFlagAutoNumber) != 0; }
    bool IsLongValue() const { return type == jet::kTypeMemo || type == jet::kTypeOleObject; }
    bool IsCompressedUnicode() const { return (extFlags & jet::kColExtFlagCompressedUnicode) != 0; }
};

struct TableDef {
    std::string name;
    std::uint8_t tableType = jet::kTableTypeUser;
    std::vector<ColumnDef> columns;  // in column-number order
    // The definition is padded with zeros to at least this many bytes (system tables).
    std::uint32_t minDefinitionLength = 0;

    std::uint16_t VarColumnCount() const;
    std::uint16_t FixedAreaSize() const;
    // Column by name, compared without regard to ASCII case, as Jet compares names.
    const ColumnDef* Find(std::string_view name) const;
    int IndexOf(std::string_view name) const;
};

// Stored size of a fixed-length type; 0 for variable-length types.
std::uint16_t FixedTypeSize(std::uint8_t type);
bool IsFixedType(std::uint8_t type);

// Makes a column of the given type. size: characters for text, bytes for binary (0: default).
ColumnDef MakeColumn(std::string name, std::uint8_t type, int size = 0, int precision = 0,
                     int scale = 0, bool autoNumber = false);

// Numbers the columns, gives variable columns their offset indexes and fixed columns their
// place in the fixed area, as Access lays them out (booleans live in the null mask).
void LayOutColumns(TableDef& table);

// The DAO type code reported for a stored column type.
short DaoTypeOf(const ColumnDef& column);

bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace tw::dao
