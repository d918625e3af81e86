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

std::string BytesToStrSkipNull(ByteSpan buf, int start, int length) {
    std::string out;
    for (std::uint8_t b : ClampRange(buf, start, length))
        if (b != 0) out.push_back(static_cast<char>(b));
    return out;
}

std::string BytesToStr(ByteSpan buf, int start, int length) {
    const ByteSpan range = ClampRange(buf, start, length);
    return std::string(reinterpret_cast<const char*>(range.data()), range.size());
}

namespace {
template <bool SkipNull>
std::string CopyIntoField(ByteSpan buf, int start, int length, std::span<char> dest) {
    if (dest.empty()) return {};
    std::size_t n = 0;
    for (std::uint8_t b : ClampRange(buf, start, length)) {
        if (n + 1 >= dest.size()) break;
        if (SkipNull && b == 0) continue;
        dest[n++] = static_cast<char>(b);
    }
    dest[n] = '\0';
    return std::string(dest.data());  // ends at the first zero byte
}
}  // namespace

std::string CopySkipNullToBuf(ByteSpan buf, int start, int length, std::span<char> dest) {
    return CopyIntoField<true>(buf, start, length, dest);
}

std::string CopyToBuf(ByteSpan buf, int start, int length, std::span<char> dest) {
    return CopyIntoField<false>(buf, start, length, dest);
}

std::string CMdbRecovery::BytesToHexString(const std::uint8_t* bytes, int length) {
    if (length <= 0 || bytes == nullptr) return {};
    return tw::valuetext::HexText(std::span(bytes, static_cast<std::size_t>(length)));
}
