#pragma once
// Little-endian readers for bytes taken from the database file. Every position comes from the
// (possibly damaged) file itself, so a read that would leave the buffer yields 0 instead of
// touching memory outside it. Parsers call these and never index a page buffer directly.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using ByteSpan = std::span<const std::uint8_t>;

namespace bounded_read_detail {
// True when [pos, pos + width) lies wholly inside a buffer of `size` bytes.
constexpr bool InRange(std::size_t size, int pos, int width) noexcept {
    return pos >= 0 && static_cast<std::size_t>(pos) + static_cast<std::size_t>(width) <= size;
}
}  // namespace bounded_read_detail

inline void SafeReadByte(ByteSpan buf, int pos, std::int32_t& out) noexcept {
    out = bounded_read_detail::InRange(buf.size(), pos, 1) ? static_cast<std::int8_t>(buf[pos]) : 0;
}

inline void SafeReadShort(ByteSpan buf, int pos, std::int16_t& out) noexcept {
    if (!bounded_read_detail::InRange(buf.size(), pos, 2)) {
        out = 0;
        return;
    }
    out = static_cast<std::int16_t>(static_cast<std::uint16_t>(buf[pos] | (buf[pos + 1] << 8)));
}

inline void SafeReadWord(ByteSpan buf, int pos, std::int32_t& out) noexcept {
    out = bounded_read_detail::InRange(buf.size(), pos, 2) ? (buf[pos] | (buf[pos + 1] << 8)) : 0;
}

inline void SafeReadInt24(ByteSpan buf, int pos, std::int32_t& out) noexcept {
    out = bounded_read_detail::InRange(buf.size(), pos, 3)
              ? (buf[pos] | (buf[pos + 1] << 8) | (buf[pos + 2] << 16))
              : 0;
}

inline void SafeReadInt(ByteSpan buf, int pos, std::int32_t& out) noexcept {
    if (!bounded_read_detail::InRange(buf.size(), pos, 4)) {
        out = 0;
        return;
    }
    const std::uint32_t v = static_cast<std::uint32_t>(buf[pos]) |
                            (static_cast<std::uint32_t>(buf[pos + 1]) << 8) |
                            (static_cast<std::uint32_t>(buf[pos + 2]) << 16) |
                            (static_cast<std::uint32_t>(buf[pos + 3]) << 24);
    out = static_cast<std::int32_t>(v);
}

// The part of [start, start + length) that lies inside the buffer; empty when length <= 0.
ByteSpan ClampRange(ByteSpan buf, int start, int length) noexcept;

// The bytes before the first zero byte (all of them when there is none).
ByteSpan UpToFirstZero(ByteSpan bytes) noexcept;
