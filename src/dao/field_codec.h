// Field values between their text form, their stored bytes and the Variant handed to callers.
#pragma once

#include <span>
#include <string_view>

#include "dao/bytes.h"
#include "dao/dao.h"
#include "dao/schema.h"

namespace tw::dao {

class PageFile;

// What a field of a new record holds before the row is written: for yes/no the truth value,
// for long values the whole payload (the descriptor is made when the row is written).
struct PendingField {
    bool isNull = true;
    bool yes = false;
    Bytes bytes;
};

// Converts a text to the column's stored form; throws DaoException saying why a value that
// does not fit is refused.
PendingField EncodeFieldText(const ColumnDef& column, std::string_view text);
// Raw bytes for a binary or long-binary column (text columns take them as UTF-8).
PendingField EncodeFieldBytes(const ColumnDef& column, std::span<const std::uint8_t> bytes);

// The Variant of a stored value (long values are followed through their pages).
Variant DecodeField(const PageFile& file, const ColumnDef& column,
                    std::span<const std::uint8_t> stored);

}  // namespace tw::dao
