#pragma once
// A decoded value as an optional text, so that one expectation compares both its null state and
// its text (std::nullopt for a null).
#include <optional>
#include <string>

#include "reader/table.h"

inline std::optional<std::string> AsOptional(const DecodedValue& value) {
    return value.null ? std::nullopt : std::optional<std::string>(value.text);
}
