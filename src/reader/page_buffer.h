#pragma once
// Every page buffer holds 4096 bytes, the larger page size; a Jet 3 page fills its first half.
#include <array>
#include <cstdint>

#include "jet/format.h"

constexpr int kPageBufferSize = jet::kJet4Format.pageSize;
using PageBuffer = std::array<std::uint8_t, kPageBufferSize>;
