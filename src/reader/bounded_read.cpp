/*
 * Bounds-limited views over page bytes, plus a hex formatter. ClampRange cuts a requested window
 * down to the buffer, and UpToFirstZero stops at the first zero byte. BytesToHexString writes two
 * lowercase digits per byte.
 */
#include "reader/bounded_read.h"

#include <algorithm>

#include "reader/mdbrecovery.h"

ByteSpan ClampRange(ByteSpan buf, int start, int length) noexcept {
    if (length <= 0) return {};
    const std::int64_t size = static_cast<std::int64_t>(buf.size());
    const std::int64_t from = std::clamp<std::int64_t>(start, 0, size);
    // Widening to 64 bits keeps start + length from overflowing. E.g. with size 10, start 8 and
    // length 5, the range is 8 to 10, two bytes.
    const std::int64_t to =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(start) + length, 0, size);
    if (to <= from) return {};
    return buf.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

ByteSpan UpToFirstZero(ByteSpan bytes) noexcept {
    return bytes.first(
        static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin()));
}

std::string CMdbRecovery::BytesToHexString(const std::uint8_t* bytes, int length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    if (length <= 0 || bytes == nullptr) return out;
    out.reserve(static_cast<std::size_t>(length) * 2);
    for (int i = 0; i < length; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}
