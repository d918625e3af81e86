#pragma once
// Calculated columns (Access 2010 and later): the stored form of the values Access computed, and
// the result type that the table's properties give each such column.
#include <map>
#include <optional>
#include <string>

#include "reader/bounded_read.h"

// The value inside a calculated column's stored bytes: 16 bytes of header, the value's length as
// a 4-byte little-endian number, then the value. Nothing when the stored bytes are shorter than
// the header or the length is negative; a length beyond the stored bytes is cut there.
std::optional<ByteSpan> UnwrapCalculatedValue(ByteSpan stored);

// A calculated Decimal value in its own layout: a 16-bit length, the scale, a sign byte (not 0:
// negative), then the magnitude (a multiple of 4 bytes, at most 16), whose bytes run in 4-byte
// and 8-byte groups each stored from its low byte up. Written as digits with a point before the
// last `scale` of them; nothing when the bytes are too short for the layout.
std::optional<std::string> CalculatedDecimalText(ByteSpan value);

// From a table's property blob (the catalog's LvProp value): the "ResultType" property of every
// column that has one, by the column's name.
std::map<std::u32string, int> ResultTypesFromProperties(ByteSpan blob);
