// Little-endian reads and writes on byte buffers the engine owns. Reads that would leave the
// buffer give 0, so a damaged page never reads outside its buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tw::dao {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t GetLE(std::span<const std::uint8_t> buf, std::size_t offset,
                           std::size_t width) {
    if (offset > buf.size() || width > buf.size() - offset) return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(buf[offset + i]) << (8 * i);
    return v;
}
inline std::uint8_t Get8(std::span<const std::uint8_t> b, std::size_t o) {
    return static_cast<std::uint8_t>(GetLE(b, o, 1));
}
inline std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t o) {
    return static_cast<std::uint16_t>(GetLE(b, o, 2));
}
inline std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t o) {
    return GetLE(b, o, 4);
}

inline void PutLE(std::span<std::uint8_t> buf, std::size_t offset, std::uint64_t v,
                  std::size_t width) {
    for (std::size_t i = 0; i < width && offset + i < buf.size(); ++i)
        buf[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put16(std::span<std::uint8_t> b, std::size_t o, std::uint64_t v) { PutLE(b, o, v, 2); }
inline void Put32(std::span<std::uint8_t> b, std::size_t o, std::uint64_t v) { PutLE(b, o, v, 4); }

inline void Append(Bytes& out, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Append(Bytes& out, std::span<const std::uint8_t> data) {
    out.insert(out.end(), data.begin(), data.end());
}

// A row or page location: row number in the low byte, page number in the upper three.
inline std::uint32_t PackRowPointer(std::uint32_t page, std::uint8_t row) {
    return (page << 8) | row;
}

}  // namespace tw::dao
