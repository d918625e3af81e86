#include "reader/bounded_read.h"

#include <algorithm>

#include "reader/mdbrecovery.h"
#include "valuetext/value_text.h"

ByteSpan ClampRange(ByteSpan buf, int start, int length) noexcept {
    if (length <= 0) return {};
    const std::int64_t size = static_cast<std::int64_t>(buf.size());
    const std::int64_t from = std::clamp<std::int64_t>(start, 0, size);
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
    if (length <= 0 || bytes == nullptr) return {};
    return tw::valuetext::HexText(std::span(bytes, static_cast<std::size_t>(length)));
}
