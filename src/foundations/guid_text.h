// The text form of a GUID, as the recovery engine writes it and the database engine reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, from the 16 bytes as
// stored (three little-endian groups, then eight bytes in order).
std::string GuidRegistryText(std::span<const std::uint8_t, 16> bytes);
