// Page 0: format text and version, and the RC4-masked block with code page, sort order,
// creation date and the database password.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dao/bytes.h"

namespace tw::dao {

Bytes BuildHeaderPage(double creationDate, std::u16string_view password);

struct HeaderInfo {
    std::uint32_t version = 0;
    double creationDate = 0;
    std::u16string password;
};
// nullopt when the page is not a Jet 4 header.
std::optional<HeaderInfo> ParseHeaderPage(std::span<const std::uint8_t> page);

// Replaces the password in a header page (other bytes unchanged).
void SetHeaderPassword(std::span<std::uint8_t> page, std::u16string_view password);

}  // namespace tw::dao
