/*
 * Builds, reads and rewrites the password of the database header page. BuildHeaderPage fills a
 * zeroed page with the format text, version, code page, sort order, creation date and password,
 * runs ApplyHeaderMask over the masked block, then adds the trailer and collation bytes outside
 * it. ParseHeaderPage undoes the mask on a copy and reads the version, date and password back. The
 * password carries two masks, bytes of the creation date's day count and the header mask, so the
 * date must be known before the password can be written or read.
 */
#include "dao/header_page.h"

#include <cmath>
#include <cstring>

#include "jet/format.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

namespace {
constexpr char kFormatText[] = "Standard Jet DB";
// Plain bytes that follow the masked block in the files Access writes.
constexpr std::size_t kTrailerOffset = 0x98;
constexpr std::uint8_t kTrailer[] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};
// The start of the masked block holds fixed words in every Jet 4 file.
constexpr std::uint8_t kMaskedLead[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                        0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                        0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
// Collation table at the end of the header page, as Access leaves it.
constexpr std::size_t kCollationOffset = 0xE00;

// Password characters are masked with the integer part of the creation date, repeated.
std::uint8_t PasswordMaskByte(double creationDate, std::size_t headerOffset) {
    // Uses the four bytes of the day count in turn, least significant first, by position in the
    // password field. Example: date 36526.75 gives 36526 = 0x00008EAE, so positions 0 to 3 get
    // 0xAE, 0x8E, 0x00, 0x00 and position 4 starts over.
    const auto days =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(creationDate)));
    return static_cast<std::uint8_t>(days >> (8 * ((headerOffset - kHeaderPasswordOffset) % 4)));
}

void WritePassword(std::span<std::uint8_t> page, double creationDate,
                   std::u16string_view password) {
    // Writes every byte of the password field, so positions past the password hold the mask alone
    // over zero; each UTF-16 unit goes low byte first.
    for (std::size_t i = 0; i < kHeaderPasswordSize; ++i) {
        const std::size_t charIndex = i / 2;
        std::uint8_t plain = 0;
        if (charIndex < password.size())
            plain = static_cast<std::uint8_t>(password[charIndex] >> (8 * (i % 2)));
        page[kHeaderPasswordOffset + i] =
            plain ^ PasswordMaskByte(creationDate, kHeaderPasswordOffset + i);
    }
}
}  // namespace

Bytes BuildHeaderPage(double creationDate, std::u16string_view password) {
    Bytes page(kPageSize, 0);
    page[0] = kPageHeader;
    page[1] = kPageMarker;
    std::memcpy(page.data() + kHeaderFormatTextOffset, kFormatText, sizeof kFormatText);
    Put32(page, kHeaderVersionOffset, kHeaderVersionJet4);
    std::memcpy(page.data() + kHeaderMaskOffset, kMaskedLead, sizeof kMaskedLead);
    Put16(page, kHeaderCodePageOffset, kCodePage1252);
    Put32(page, kHeaderDatabaseKeyOffset, 0);
    WritePassword(page, creationDate, password);
    Put16(page, kHeaderSortOrderOffset, kSortOrderGeneral);
    // The double's bits are stored unchanged.
    std::uint64_t dateBits = 0;
    std::memcpy(&dateBits, &creationDate, 8);
    PutLE(page, kHeaderCreationDateOffset, dateBits, 8);
    // The mask runs after every field inside the block is written, so all of them are stored
    // masked; the trailer and collation bytes are added afterwards and stay unmasked.
    ApplyHeaderMask(std::span(page).subspan(kHeaderMaskOffset, kHeaderMaskSize));
    std::memcpy(page.data() + kTrailerOffset, kTrailer, sizeof kTrailer);
    page[kCollationOffset] = 0x1D;
    page[kCollationOffset + 1] = 0x01;
    page[kCollationOffset + 2] = 0x31;
    page[kCollationOffset + 3] = 0x01;
    // From the fifth collation byte to the page end, the second byte of each pair is set to 0x01
    // and the first is left zero.
    for (std::size_t o = kCollationOffset + 4; o + 1 < kPageSize; o += 2) page[o + 1] = 0x01;
    return page;
}

std::optional<HeaderInfo> ParseHeaderPage(std::span<const std::uint8_t> raw) {
    // A buffer shorter than a page, or one missing either marker byte or the format text, is not
    // taken for a header.
    if (raw.size() < kPageSize || raw[0] != kPageHeader || raw[1] != kPageMarker ||
        std::memcmp(raw.data() + kHeaderFormatTextOffset, kFormatText, sizeof kFormatText) != 0)
        return std::nullopt;
    // Unmasks a copy, so the caller's buffer is left unchanged.
    Bytes page(raw.begin(), raw.end());
    ApplyHeaderMask(std::span(page).subspan(kHeaderMaskOffset, kHeaderMaskSize));
    HeaderInfo info;
    info.version = Get32(page, kHeaderVersionOffset);
    std::uint64_t dateBits =
        Get32(page, kHeaderCreationDateOffset) |
        (static_cast<std::uint64_t>(Get32(page, kHeaderCreationDateOffset + 4)) << 32);
    std::memcpy(&info.creationDate, &dateBits, 8);
    // Stops at the first zero unit or after kMaxPasswordChars units; a field holding only the mask
    // over zeros decodes to an empty password.
    for (std::size_t c = 0; c < kMaxPasswordChars; ++c) {
        std::uint16_t ch = 0;
        for (std::size_t b = 0; b < 2; ++b) {
            const std::size_t o = kHeaderPasswordOffset + 2 * c + b;
            ch |= static_cast<std::uint16_t>((page[o] ^ PasswordMaskByte(info.creationDate, o))
                                             << (8 * b));
        }
        if (ch == 0) break;
        info.password.push_back(static_cast<char16_t>(ch));
    }
    return info;
}

void SetHeaderPassword(std::span<std::uint8_t> page, std::u16string_view password) {
    // Edits the page in place by unmasking, rewriting the password and masking again. Applying
    // ApplyHeaderMask twice restores the other masked fields, which ParseHeaderPage also relies
    // on.
    auto block = page.subspan(kHeaderMaskOffset, kHeaderMaskSize);
    ApplyHeaderMask(block);
    // The date is read after unmasking, as ParseHeaderPage reads it, so the password mask matches
    // the one used when the page was built.
    std::uint64_t dateBits =
        Get32(page, kHeaderCreationDateOffset) |
        (static_cast<std::uint64_t>(Get32(page, kHeaderCreationDateOffset + 4)) << 32);
    double creationDate = 0;
    std::memcpy(&creationDate, &dateBits, 8);
    WritePassword(page, creationDate, password);
    ApplyHeaderMask(block);
}

}  // namespace tw::dao
