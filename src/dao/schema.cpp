/*
 * Builds and queries the in-memory table layout. MakeColumn picks a column's flags and stored
 * length from its type. LayOutColumns then numbers the columns and gives them fixed-area offsets
 * and variable offset indexes, and TableDef's counting methods read that layout back. Because
 * FixedAreaSize and the descriptors depend on the offsets, LayOutColumns must run after the last
 * column is added. Name lookup ignores ASCII case only, and DaoTypeOf maps each stored type to the
 * code reported to callers.
 */
#include "dao/schema.h"

#include "dao/dao.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

// The size comes from the type alone. Text, memo, binary and OLE types fall to the default and
// return 0, which IsFixedType takes as the mark of a variable-length type.
std::uint16_t FixedTypeSize(std::uint8_t type) {
    switch (type) {
        case kTypeYesNo:
            return 1;
        case kTypeByte:
            return 1;
        case kTypeInteger:
            return 2;
        case kTypeLongInteger:
            return 4;
        case kTypeCurrency:
            return 8;
        case kTypeSingle:
            return 4;
        case kTypeDouble:
            return 8;
        case kTypeDateTime:
            return 8;
        case kTypeGuid:
            return 16;
        case kTypeNumeric:
            return 17;
        default:
            return 0;
    }
}

bool IsFixedType(std::uint8_t type) { return FixedTypeSize(type) != 0; }

ColumnDef MakeColumn(std::string name, std::uint8_t type, int size, int precision, int scale,
                     bool autoNumber) {
    ColumnDef c;
    c.name = std::move(name);
    c.type = type;
    c.flags = kColFlagNullable;
    // Fixed types take their length from FixedTypeSize, so any size argument passed for them is
    // ignored.
    if (IsFixedType(type)) {
        c.flags |= kColFlagFixed;
        c.length = FixedTypeSize(type);
    } else if (type == kTypeText) {
        // Text stores two bytes per character: TEXT(50) gives length 100, and size 0 means 255
        // characters, length 510.
        c.length = static_cast<std::uint16_t>(2 * (size > 0 ? size : 255));
        c.extFlags = kColExtFlagCompressedUnicode;
    } else if (type == kTypeMemo) {
        c.extFlags = kColExtFlagCompressedUnicode;
    } else if (type == kTypeBinary) {
        // For binary the size is already in bytes; 0 gives 510.
        c.length = static_cast<std::uint16_t>(size > 0 ? size : 510);
    }
    // Precision and scale are kept only for numeric columns; for every other type those arguments
    // are dropped.
    if (type == kTypeNumeric) {
        c.precision = static_cast<std::uint8_t>(precision);
        c.scale = static_cast<std::uint8_t>(scale);
    }
    if (autoNumber) c.flags |= kColFlagAutoNumber;
    return c;
}

// Example: LONG, TEXT, BIT, DOUBLE get numbers 0 to 3. LONG takes fixed offset 0 and moves the end
// to 4. TEXT takes varIndex 0. BIT stays at offset 0 without moving the end. DOUBLE takes offset
// 4, so the fixed area ends at 12.
void LayOutColumns(TableDef& table) {
    std::uint16_t varIndex = 0, fixedOffset = 0, number = 0;
    for (ColumnDef& c : table.columns) {
        c.number = number++;
        if (c.IsFixed()) {
            // A fixed column records how many variable columns came before it but does not advance
            // the count; only variable columns do.
            c.varIndex = varIndex;
            // Yes/no values take no room in the fixed area, so they keep offset 0 and leave the
            // running offset where it is.
            if (c.type == kTypeYesNo) {
                c.fixedOffset = 0;
            } else {
                c.fixedOffset = fixedOffset;
                fixedOffset = static_cast<std::uint16_t>(fixedOffset + c.length);
            }
        } else {
            c.varIndex = varIndex++;
            c.fixedOffset = 0;
        }
    }
}

std::uint16_t TableDef::VarColumnCount() const {
    std::uint16_t n = 0;
    for (const ColumnDef& c : columns)
        if (!c.IsFixed()) ++n;
    return n;
}

// Takes the greatest end offset rather than a sum of lengths. A yes/no column has length 1 at
// offset 0, so on its own it makes the result 1.
std::uint16_t TableDef::FixedAreaSize() const {
    std::uint16_t end = 0;
    for (const ColumnDef& c : columns)
        if (c.IsFixed() && c.fixedOffset + c.length > end)
            end = static_cast<std::uint16_t>(c.fixedOffset + c.length);
    return end;
}

// Only ASCII a to z are folded to upper case. The bytes of multi-byte UTF-8 characters must match
// exactly, so names that differ only in the case of an accented letter are unequal.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Shares IndexOf's search; when two column names compare equal, the first one in column order is
// returned.
const ColumnDef* TableDef::Find(std::string_view name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &columns[static_cast<std::size_t>(i)];
}

int TableDef::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (NamesEqual(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Types with no case, unknown codes among them, map to 0.
short DaoTypeOf(const ColumnDef& c) {
    switch (c.type) {
        case kTypeYesNo:
            return dbBoolean;
        case kTypeByte:
            return dbByte;
        case kTypeInteger:
            return dbInteger;
        case kTypeLongInteger:
            return dbLong;
        case kTypeCurrency:
            return dbCurrency;
        case kTypeSingle:
            return dbSingle;
        case kTypeDouble:
            return dbDouble;
        case kTypeDateTime:
            return dbDate;
        case kTypeBinary:
            return dbBinary;
        case kTypeText:
            return dbText;
        case kTypeOleObject:
            return dbLongBinary;
        case kTypeMemo:
            return dbMemo;
        case kTypeGuid:
            return dbGUID;
        case kTypeNumeric:
            return dbDecimal;
        default:
            return 0;
    }
}

}  // namespace tw::dao
