/*
 * Makes recovered table and column names legal for Jet, picks decimal scales, and writes CREATE
 * TABLE text. Names are handled as code points. CodePoints decodes the UTF-8, JetObjectName
 * applies its rules to the code points and measures lengths in UTF-16 units, and Utf8Of encodes
 * the result. Each rule that changes a name appends a phrase to the change text. SameJetName
 * decodes the same way and compares after folding ASCII and Latin-1 lowercase letters.
 */
#include "export/access_form.h"

#include <algorithm>

#include "foundations/sql_text.h"
#include "foundations/utf8.h"

namespace tw {
namespace {

// Code points of a UTF-8 text; a byte that starts no valid sequence is kept as a C1 control, which
// the name rules then replace.
std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte. A continuation byte or a byte 0xF8..0xFF gets 0 and
        // is invalid.
        int length = lead < 0x80             ? 1
                     : (lead & 0xE0) == 0xC0 ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                                             : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
        // A sequence cut off by the end of the text is invalid. An invalid byte becomes one 0x80
        // and only that byte is skipped, so the bytes after it are decoded afresh. 0x80 is in the
        // refused range, so JetObjectName turns it into "_".
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(0x80);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string Utf8Of(std::u32string_view codePoints) {
    std::string out;
    for (char32_t c : codePoints) AppendUtf8(out, c);
    return out;
}

// Code points above the BMP take a surrogate pair.
std::size_t Utf16Length(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// The longest prefix of `name` that takes at most `limit` UTF-16 code units.
std::u32string_view CutToUtf16(std::u32string_view name, std::size_t limit) {
    std::size_t units = 0;
    std::size_t kept = 0;
    // Stops at the first character that does not fit, so a surrogate pair is never split. For
    // example, with 63 units used and limit 64, a character above the BMP is dropped.
    while (kept < name.size() && units + Utf16Length(name[kept]) <= limit)
        units += Utf16Length(name[kept++]);
    return name.substr(0, kept);
}

std::size_t Utf16Size(std::u32string_view name) {
    std::size_t units = 0;
    for (char32_t c : name) units += Utf16Length(c);
    return units;
}

bool IsRefusedInJetName(char32_t c) {
    // Refuses C0 controls, DEL, C1 controls, and the five punctuation marks.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'.' || c == U'!' || c == U'`' ||
           c == U'[' || c == U']';
}

char32_t FoldCase(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // Latin-1 à..þ map to À..Þ, skipping ÷ (0xF7); ÿ (0xFF) is left as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;
}

void AddChange(std::string& changes, std::string_view change) {
    if (!changes.empty()) changes += "; ";
    changes += change;
}

}  // namespace

LegalName JetObjectName(std::string_view name, const std::function<bool(std::string_view)>& taken) {
    LegalName legal;
    std::u32string base = CodePoints(name);
    if (std::any_of(base.begin(), base.end(), IsRefusedInJetName)) {
        std::replace_if(base.begin(), base.end(), IsRefusedInJetName, U'_');
        AddChange(legal.changes,
                  "characters Jet names cannot hold (. ! ` [ ] and control "
                  "characters) became \"_\"");
    }
    // For an all-blank name find_first_not_of gives npos, and min keeps the erase within the size,
    // so the name empties and then becomes "_".
    const std::size_t blanks = base.find_first_not_of(U' ');
    if (blanks != 0 && !base.empty()) {
        base.erase(0, std::min(blanks, base.size()));
        AddChange(legal.changes, "leading blanks dropped");
    }
    if (base.empty()) {
        base = U"_";
        AddChange(legal.changes, "an empty name became \"_\"");
    }
    // Replacement and trimming happen first, so the cut measures the final characters.
    if (Utf16Size(base) > kMaxJetNameChars) {
        base = CutToUtf16(base, kMaxJetNameChars);
        AddChange(legal.changes, "cut to 64 characters");
    }
    legal.name = Utf8Of(base);
    // taken receives the UTF-8 candidate; how it compares names is up to the caller.
    if (!taken(legal.name)) return legal;
    // The names in use are finitely many, so a free suffix is always found.
    for (int twin = 2;; ++twin) {
        const std::string suffix = " (" + std::to_string(twin) + ")";
        // The base is cut so that base plus suffix fits in 64 units; the suffix is ASCII, so its
        // byte size equals its UTF-16 length. Example: a 64-unit name becomes its first 60 units
        // plus " (2)".
        std::string candidate = Utf8Of(CutToUtf16(base, kMaxJetNameChars - suffix.size())) + suffix;
        if (taken(candidate)) continue;
        legal.name = std::move(candidate);
        AddChange(legal.changes,
                  "the name was taken already (Jet compares names without regard to case)");
        return legal;
    }
}

bool SameJetName(std::string_view a, std::string_view b) {
    const std::u32string x = CodePoints(a);
    const std::u32string y = CodePoints(b);
    // Names with different numbers of code points never match.
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](char32_t p, char32_t q) { return FoldCase(p) == FoldCase(q); });
}

DecimalDigits DigitsNeeded(std::string_view text) {
    // The sign is ignored. Example: "-00120.500" gives integer "120" (3 digits) and fraction "5"
    // (1 digit); "0.5" gives 0 integer digits.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    std::string_view integer = text.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    return {static_cast<int>(integer.size()), static_cast<int>(fraction.size())};
}

int DecimalScaleFor(int ownScale, DecimalDigits needed) {
    // room is how many fraction digits fit beside the integer digits within 28.
    const int room = kMaxDecimalPrecision - needed.integer;
    // Example: own scale 2 with needs {20, 4} leaves room 8; 2 < 4, so the result is 4. Needs {26,
    // 4} leave room 2, so the result is 2. Needs {30, 0} leave room -2, so the result is 0.
    if (ownScale >= needed.fraction && ownScale <= room) return ownScale;
    if (needed.fraction <= room) return needed.fraction;
    return std::max(0, room);
}

std::string AccessTable::CreateTableText() const {
    std::string text = "CREATE TABLE " + BracketedName(name) + " \r\n(";
    for (const AccessColumn& column : columns) {
        // Compares addresses, so only the first element gets no leading comma even if columns are
        // equal. With no columns the text is the header, "\r\n(", then "\r\n);".
        if (&column != &columns.front()) text += ", ";
        text += "\r\n\t" + BracketedName(column.name) + " " + column.type;
    }
    text += "\r\n);";
    return text;
}

}  // namespace tw
