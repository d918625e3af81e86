#pragma once
// Every page buffer holds 4096 bytes, the larger page size; a Jet 3 page fills its first half.
#include <array>
#include <cstdint>

constexpr int kPageBufferSize = 4096;
using PageBuffer = std::array<std::uint8_t, kPageBufferSize>;
