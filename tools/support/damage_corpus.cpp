/*
 * Builds a deterministic list of damaged copies of a database file. ReadLayout sorts whole pages
 * into definition, catalog-data, long-value and table-data lists using the type byte, the 32-bit
 * field at offset 4, the row count and an "LVAL" tag. Maker then copies the original once per
 * variant through Add and overwrites bytes with Put, Fill or Scramble, at offsets taken from that
 * layout and the format tables. Every random choice comes from one generator seeded once, and Make
 * runs the damage kinds in a fixed order, so the same original and seed give the same list.
 * LongValueHeaders and MovedRowSlots use the same slot reader, so callers can check a file against
 * the damage made.
 */
#include "support/damage_corpus.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>

namespace damage {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The low 13 bits of a slot word are the row's offset within its page, and the lookup flag marks a
// row that moved to another page.
constexpr std::uint16_t kOffsetMask = 0x1FFF;
constexpr std::uint16_t kLookupFlag = 0x4000;

// Reads `width` bytes (at most 4) as a little-endian value, highest byte first. Bytes past the end
// read as zero, so a read that straddles the end of a cut file gives only its low bytes. For
// example, bytes 34 12 with width 2 give 0x1234.
std::uint32_t Get(std::span<const std::uint8_t> b, std::size_t at, int width)
{
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | (at + i < b.size() ? b[at + i] : 0);
    return v;
}

// Writes the low `width` bytes of v in little-endian order and drops bytes that fall past the end
// of b. For example, 0x1234 with width 2 stores 34 then 12.
void Put(Bytes& b, std::size_t at, int width, std::uint32_t v)
{
    for (int i = 0; i < width; ++i, v >>= 8)
        if (at + i < b.size())
            b[at + i] = static_cast<std::uint8_t>(v & 0xFF);
}

// Start of each row of a data page (slot word without its flags); flags kept apart.
struct Slot {
    std::size_t wordAt;  // file offset of the slot word
    // The slot word as read, flags included; only rowAt applies the offset mask.
    std::uint16_t word;
    std::size_t rowAt;   // file offset of the row's first byte
};

// Slot r sits at rowCountOffset + 2 + 2r, so with a row count offset of 12, row 3's word is at
// base + 18. The row count comes from the layout, not from `file`, and the loop stops at the page
// end, so a count of 0xFFFF yields only the slots that fit.
std::vector<Slot> Slots(std::span<const std::uint8_t> file, const FileLayout& layout, int page)
{
    std::vector<Slot> slots;
    const std::size_t base = static_cast<std::size_t>(page) * layout.PageSize();
    const int rows = layout.pages[page].rows;
    for (int r = 0; r < rows; ++r) {
        const std::size_t wordAt = base + layout.format->rowCountOffset + 2 + 2 * r;
        if (wordAt + 2 > base + layout.PageSize())
            break;
        const auto word = static_cast<std::uint16_t>(Get(file, wordAt, 2));
        // For example, word 0x4F80 gives a row at base + 0xF80, with the lookup flag ignored.
        slots.push_back({wordAt, word, base + (word & kOffsetMask)});
    }
    return slots;
}

class Maker {
public:
    // m_layout is read from the span argument; the declaration order of the members matches this
    // initializer order.
    Maker(std::span<const std::uint8_t> original, std::uint32_t seed)
        : m_original(original.begin(), original.end()), m_layout(ReadLayout(original)), m_rng(seed)
    {
    }

    // Each step draws from m_rng, so reordering these calls changes which pages and bytes a given
    // seed picks.
    std::vector<DamagedFile> Make()
    {
        Truncations();
        WholePages();
        Flips();
        for (int page : Pick(m_layout.tableDataPages, 2))
            LocalDamage(page);
        DefinitionHeaders();
        CatalogRows();
        LongValues();
        return {std::make_move_iterator(m_out.begin()), std::make_move_iterator(m_out.end())};
    }

private:
    int PageSize() const { return m_layout.PageSize(); }
    std::size_t PageStart(int page) const { return static_cast<std::size_t>(page) * PageSize(); }

    // A bound of zero returns 0 instead of taking a remainder by zero.
    std::uint32_t Random(std::uint32_t below) { return below == 0 ? 0 : m_rng() % below; }

    // Draws without replacement, so the picks are distinct positions; it returns fewer than
    // `count` when `from` is shorter, and nothing when it is empty.
    std::vector<int> Pick(const std::vector<int>& from, std::size_t count)
    {
        std::vector<int> pool = from;
        std::vector<int> picked;
        while (picked.size() < count && !pool.empty()) {
            const std::size_t i = Random(static_cast<std::uint32_t>(pool.size()));
            picked.push_back(pool[i]);
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return picked;
    }

    // Each variant starts as a full copy of the original. The returned reference stays valid
    // across later Adds because m_out is a deque.
    Bytes& Add(std::string name, int localPage = -1)
    {
        m_out.push_back({std::move(name), m_original, localPage, -1});
        return m_out.back().bytes;
    }

    Bytes& AddCatalogDamage(std::string name)
    {
        Bytes& bytes = Add(std::move(name));
        m_out.back().tablePagesIntact = true;
        return bytes;
    }

    // The end is clamped to the buffer size, so a page running past a cut end is filled only up to
    // that end.
    void Fill(Bytes& b, int page, std::uint8_t value)
    {
        const std::size_t at = PageStart(page);
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + PageSize())), value);
    }

    // Each byte takes the low 8 bits of a fresh generator draw.
    void Scramble(Bytes& b, int page)
    {
        for (std::size_t i = PageStart(page); i < std::min(b.size(), PageStart(page) + PageSize()); ++i)
            b[i] = static_cast<std::uint8_t>(m_rng());
    }

    void Truncations()
    {
        const std::size_t size = m_original.size();
        // Rounds down to whole pages: a 40960-byte file with 4096-byte pages gives half = 5 × 4096
        // = 20480, and "cut-mid-data" becomes 20480 + 2048 + 7 = 22535.
        const std::size_t half = (size / PageSize() / 2) * PageSize();
        std::vector<std::pair<std::string, std::size_t>> cuts = {
            {"cut-in-header-100", 100},
            {"cut-in-header-half-page", static_cast<std::size_t>(PageSize() / 2)},
            {"cut-at-half-the-pages", half},
            {"cut-mid-data", half + PageSize() / 2 + 7},
            {"cut-one-byte-short-of-last-page", size - 1},
            {"cut-one-byte-short-of-page-3", static_cast<std::size_t>(3 * PageSize() - 1)},
        };
        if (!m_layout.catalogDataPages.empty())
            cuts.emplace_back("cut-mid-catalog",
                              PageStart(m_layout.catalogDataPages.front()) + PageSize() / 2);
        for (auto& [name, length] : cuts) {
            // A length not below the size would not shorten the file, so that cut is skipped.
            if (length >= size)
                continue;
            Add(name).resize(length);
        }
    }

    void WholePages()
    {
        // Pages 0 to 2 exist in every file this sees, because MakeDamagedFiles rejects files under
        // 6 × 4096 bytes.
        Fill(Add("zero-page-0"), 0, 0);
        Fill(Add("zero-page-2"), 2, 0);
        Scramble(Add("random-page-0"), 0);
        Scramble(Add("random-page-1"), 1);
        Scramble(Add("random-page-2"), 2);
        for (int page : Pick(m_layout.definitionPages, 2))
            Scramble(Add("random-definition-page-" + std::to_string(page)), page);
        for (int page : Pick(m_layout.catalogDataPages, 1)) {
            Scramble(AddCatalogDamage("random-catalog-page-" + std::to_string(page)), page);
            Fill(AddCatalogDamage("ff-catalog-page-" + std::to_string(page)), page, 0xFF);
        }
        if (!m_layout.catalogDataPages.empty()) {
            Bytes& b = AddCatalogDamage("zero-every-catalog-page");
            for (int page : m_layout.catalogDataPages)
                Fill(b, page, 0);
        }
        for (int page : Pick(m_layout.longValuePages, 1))
            Scramble(Add("random-long-value-page-" + std::to_string(page)), page);
    }

    void Flips()
    {
        for (std::size_t count : {16u, 256u, 4096u}) {
            Bytes& b = Add("flip-" + std::to_string(count) + "-bytes");
            // The mask is 1 to 255, so each flip changes its byte, but one position can be drawn
            // twice and get its first change undone.
            for (std::size_t i = 0; i < count; ++i)
                b[Random(static_cast<std::uint32_t>(b.size()))] ^=
                    static_cast<std::uint8_t>(1 + Random(255));
        }
    }

    // Damage confined to one data page of a table: the rows of every other page must survive it.
    void LocalDamage(int page)
    {
        const std::string at = "-page-" + std::to_string(page);
        const std::size_t rowCountAt = PageStart(page) + m_layout.format->rowCountOffset;
        // Slots come from the original, so every variant below uses the same slot positions.
        const auto slots = Slots(m_original, m_layout, page);

        Fill(Add("zero-data" + at, page), page, 0);
        Scramble(Add("random-data" + at, page), page);
        Put(Add("rows-ffff-data" + at, page), rowCountAt, 2, 0xFFFF);
        Put(Add("rows-7fff-data" + at, page), rowCountAt, 2, 0x7FFF);
        // 0xFFFF gives each slot the largest offset with every flag bit set; 0x0000 points every
        // row at the page start.
        for (const std::uint16_t word : {0xFFFF, 0x0000}) {
            char name[40];
            std::snprintf(name, sizeof name, "slots-%04x-data", word);
            Bytes& b = Add(name + at, page);
            for (const Slot& s : slots)
                Put(b, s.wordAt, 2, word);
        }
        if (!slots.empty()) {
            // Every row moved: to itself, so that following the move leads back to the same slot.
            Bytes& b = Add("moved-rows-cyclic-data" + at, page);
            for (std::size_t r = 0; r < slots.size(); ++r) {
                // The offset is kept and the lookup flag added. The row's first byte becomes its
                // own row number and the next three bytes its page, so row 2 on page 9 gets 02 09
                // 00 00.
                Put(b, slots[r].wordAt, 2, (slots[r].word & kOffsetMask) | kLookupFlag);
                Put(b, slots[r].rowAt, 1, static_cast<std::uint32_t>(r));
                Put(b, slots[r].rowAt + 1, 3, static_cast<std::uint32_t>(page));
            }
        }

        // The reference: every table data page but this one zeroed, so that the rows this file
        // gives are exactly the rows that live on this page.
        if (m_layout.tableDataPages.size() < 2)
            return;
        Bytes& kept = Add("keep-only-data" + at);
        for (int p : m_layout.tableDataPages)
            if (p != page)
                Fill(kept, p, 0);
        // keptPage is set on the entry just added; its localPage stays -1 because the zeroing
        // spans other pages.
        m_out.back().keptPage = page;
    }

    void DefinitionHeaders()
    {
        // Page 2 is always included, plus at most one other definition page chosen at random.
        std::vector<int> pages = {2};
        std::vector<int> others;
        for (int p : m_layout.definitionPages)
            if (p != 2)
                others.push_back(p);
        for (int p : Pick(others, 1))
            pages.push_back(p);

        const jet::JetFormat& f = *m_layout.format;
        for (int page : pages) {
            const std::size_t base = PageStart(page);
            const std::string at = "-def-page-" + std::to_string(page);
            Put(Add("column-count-ffff" + at), base + f.tdefNumColsOffset, 2, 0xFFFF);
            Descriptors(page, at);
            // Offset 4 holds the page's next-page field, here pointed back at the page itself.
            Put(Add("definition-chain-to-itself" + at), base + 4, 4, static_cast<std::uint32_t>(page));
            if (page == 2)
                continue;  // the catalog's definition: the most telling fields only
            Put(Add("column-count-7fff" + at), base + f.tdefNumColsOffset, 2, 0x7FFF);
            Put(Add("max-columns-ffff" + at), base + f.tdefMaxColsOffset, 2, 0xFFFF);
            Put(Add("max-columns-0" + at), base + f.tdefMaxColsOffset, 2, 0);
            Put(Add("var-columns-ffff" + at), base + f.tdefVarColsOffset, 2, 0xFFFF);
            Put(Add("index-count-7fffffff" + at), base + f.tdefRealIdxCountOffset, 4, 0x7FFFFFFF);
            Put(Add("index-count-ffffffff" + at), base + f.tdefRealIdxCountOffset, 4, 0xFFFFFFFF);
            Put(Add("row-count-ffffffff" + at), base + f.tdefRowCountOffset, 4, 0xFFFFFFFF);
            DefinitionRing(page, at);
        }
    }

    // Every column descriptor of the page set to extreme values, and every name length.
    void Descriptors(int page, const std::string& at)
    {
        const jet::JetFormat& f = *m_layout.format;
        const std::size_t base = PageStart(page);
        // Counts come from the original, so the descriptor positions are those of the undamaged
        // page.
        const std::uint32_t indexes = Get(m_original, base + f.tdefRealIdxCountOffset, 4);
        const std::uint32_t columns = Get(m_original, base + f.tdefNumColsOffset, 2);
        const std::size_t first = f.tdefFreeMapRowOffset + 4 + std::size_t{indexes} * f.realIdxEntrySize;
        // Capping indexes at 1000 keeps `first` from growing past any page; without descriptors
        // inside the page, no variant is added.
        if (indexes > 1000 || first >= static_cast<std::size_t>(PageSize()))
            return;
        Bytes& numbers = Add("column-descriptors-extreme" + at);
        std::size_t pos = first;
        for (std::uint32_t c = 0; c < columns && pos + f.colDescSize <= static_cast<std::size_t>(PageSize());
             ++c, pos += f.colDescSize) {
            // Column numbers count down from 0xFFFF (0xFFFF, 0xFFFE, and so on), so each number is
            // extreme and distinct.
            Put(numbers, base + pos + f.colNumOffset, 2, 0xFFFF - c);
            Put(numbers, base + pos + f.colVarIndexOffset, 2, 0xFFFF);
            Put(numbers, base + pos + f.colFixedOffsetOffset, 2, 0xFFFF);
            Put(numbers, base + pos + f.colLengthOffset, 2, 0xFFFF);
        }
        Bytes& types = Add("column-types-unknown" + at);
        // The second loop leaves pos where the descriptors end, which is where the names begin for
        // the loop below.
        pos = first;
        for (std::uint32_t c = 0; c < columns && pos + f.colDescSize <= static_cast<std::size_t>(PageSize());
             ++c, pos += f.colDescSize)
            Put(types, base + pos + f.colTypeOffset, 1, c % 2 == 0 ? 0x80 : 0x0D);

        // Names follow the descriptors, each after its length.
        Bytes& names = Add("name-lengths-extreme" + at);
        const std::uint32_t maxLength = f.colNameLengthWidth == 1 ? 0xFF : 0xFFFF;
        for (std::uint32_t c = 0; c < columns && pos + f.colNameLengthWidth <= static_cast<std::size_t>(PageSize());
             ++c) {
            // The length is read from the original, so pos skips the real name: with a width of 2
            // and a length of 10, the next length is read 12 bytes on.
            const std::uint32_t length = Get(m_original, base + pos, f.colNameLengthWidth);
            Put(names, base + pos, f.colNameLengthWidth, maxLength);
            pos += f.colNameLengthWidth + length;
        }
    }

    // Every definition page's next page set so that the chains form one ring.
    void DefinitionRing(int page, const std::string& at)
    {
        // The ring starts at `page` and follows list order. For definition pages {2, 5, 9} and
        // page 5, it writes 5→9, 9→2 and 2→5.
        if (m_layout.definitionPages.size() < 2)
            return;
        Bytes& ring = Add("definition-chain-ring-from" + at);
        const auto& defs = m_layout.definitionPages;
        const auto self = std::find(defs.begin(), defs.end(), page);
        if (self == defs.end())
            return;
        const std::size_t i = static_cast<std::size_t>(self - defs.begin());
        for (std::size_t k = 0; k < defs.size(); ++k) {
            const int from = defs[(i + k) % defs.size()];
            const int to = defs[(i + k + 1) % defs.size()];
            Put(ring, PageStart(from) + 4, 4, static_cast<std::uint32_t>(to));
        }
    }

    void CatalogRows()
    {
        const jet::JetFormat& f = *m_layout.format;
        for (int page : Pick(m_layout.catalogDataPages, 1)) {
            const auto slots = Slots(m_original, m_layout, page);
            const std::string at = "-catalog-page-" + std::to_string(page);
            Put(AddCatalogDamage("rows-ffff" + at), PageStart(page) + f.rowCountOffset, 2, 0xFFFF);
            for (const std::uint32_t end : {0xFFFFu, 0x0000u}) {
                Bytes& b = AddCatalogDamage((end ? "name-ends-ffff" : "name-ends-0000") + at);
                // Rows are packed down from the page end, so the first row ends at the page end
                // and each later row ends where the previous slot's row starts.
                std::size_t rowEnd = PageStart(page) + PageSize();  // one past the row's last byte
                for (const Slot& s : slots) {
                    // The name end is written as 2 bytes for version 4 and as 1 byte otherwise.
                    const int width = f.version == 4 ? 2 : 1;
                    // This guard keeps the subtraction below from wrapping for a row ending too
                    // close to offset 0.
                    if (rowEnd >= static_cast<std::size_t>(f.catNameEndBack) + 1)
                        Put(b, rowEnd - 1 - f.catNameEndBack, width, end);
                    rowEnd = s.rowAt;
                }
            }
        }
    }

    void LongValues()
    {
        for (int page : Pick(m_layout.longValuePages, 2)) {
            const auto slots = Slots(m_original, m_layout, page);
            const std::string at = "-lval-page-" + std::to_string(page);
            Bytes& self = Add("long-value-chain-to-itself" + at);
            Bytes& pair = Add("long-value-chain-ring" + at);
            // In `self` each row's 4-byte pointer names itself, (r, page); in `pair` it names
            // (r+1) mod n, so 3 rows form 0→1→2→0. With no slots the loop does not run, so there
            // is no remainder by zero.
            for (std::size_t r = 0; r < slots.size(); ++r) {
                Put(self, slots[r].rowAt, 1, static_cast<std::uint32_t>(r));
                Put(self, slots[r].rowAt + 1, 3, static_cast<std::uint32_t>(page));
                Put(pair, slots[r].rowAt, 1, static_cast<std::uint32_t>((r + 1) % slots.size()));
                Put(pair, slots[r].rowAt + 1, 3, static_cast<std::uint32_t>(page));
            }
            Put(Add("rows-ffff" + at), PageStart(page) + m_layout.format->rowCountOffset, 2, 0xFFFF);
            Bytes& slotWords = Add("slots-1fff" + at);
            for (const Slot& s : slots)
                Put(slotWords, s.wordAt, 2, 0x1FFF);
        }
        const auto headers = LongValueHeaders(m_original, m_layout);
        if (headers.empty())
            return;
        Bytes& len16 = Add("long-value-lengths-ffff");
        Bytes& len24 = Add("long-value-lengths-ffffff");
        Bytes& farPage = Add("long-value-pointers-beyond-file");
        for (std::size_t o : headers) {
            Put(len16, o, 2, 0xFFFF);
            Put(len24, o, 3, 0xFFFFFF);
            // Bytes o+4 to o+7 take 7F FF FF FF: row 0x7F and page 0xFFFFFF, which lies past the
            // end of any file this sees.
            Put(farPage, o + 4, 4, 0xFFFFFF7F);
        }
    }

    Bytes m_original;
    FileLayout m_layout;
    std::mt19937 m_rng;
    // A deque: the bytes of a file being damaged stay where they are while more files are added.
    std::deque<DamagedFile> m_out;
};

}  // namespace

FileLayout ReadLayout(std::span<const std::uint8_t> file)
{
    FileLayout layout;
    // A zero version byte selects the Jet 3 tables; any other value, or a file too short to hold
    // that byte, selects Jet 4.
    const bool jet3 = file.size() > static_cast<std::size_t>(jet::kHeaderVersionOffset) &&
                      file[jet::kHeaderVersionOffset] == 0;
    layout.format = jet3 ? &jet::kJet3Format : &jet::kJet4Format;
    const std::size_t pageSize = static_cast<std::size_t>(layout.PageSize());
    // Only whole pages are read, so a partial trailing page gets no PageInfo.
    for (std::size_t p = 0; (p + 1) * pageSize <= file.size(); ++p) {
        const std::size_t base = p * pageSize;
        PageInfo info;
        info.type = file[base];
        info.owner = Get(file, base + 4, 4);
        if (info.type == 1) {
            info.rows = static_cast<int>(Get(file, base + layout.format->rowCountOffset, 2));
            // The tag occupies the same four bytes as `owner`, so a long-value page's owner is the
            // tag's value.
            info.longValues = std::memcmp(&file[base + 4], "LVAL", 4) == 0;
        }
        layout.pages.push_back(info);
    }
    for (std::size_t p = 0; p < layout.pages.size(); ++p) {
        const PageInfo& info = layout.pages[p];
        const int page = static_cast<int>(p);
        if (info.type == 2)
            layout.definitionPages.push_back(page);
        if (info.type != 1)
            continue;
        // The order of these tests decides where a page goes: the LVAL tag wins, then owner 2
        // (even with no rows), and only then a non-empty page whose owner is an in-range type-2
        // page.
        if (info.longValues)
            layout.longValuePages.push_back(page);
        else if (info.owner == 2)
            layout.catalogDataPages.push_back(page);
        else if (info.rows > 0 && info.owner < layout.pages.size() && layout.pages[info.owner].type == 2)
            layout.tableDataPages.push_back(page);
    }
    return layout;
}

std::vector<DamagedFile> MakeDamagedFiles(std::span<const std::uint8_t> original, std::uint32_t seed)
{
    // This minimum keeps pages 0 to 2 and the cut before page 3 inside the file for both page
    // sizes.
    if (original.size() < 6 * 4096u)
        return {};
    return Maker(original, seed).Make();
}

std::vector<std::size_t> LongValueHeaders(std::span<const std::uint8_t> file, const FileLayout& layout)
{
    std::vector<std::size_t> found;
    const std::size_t pageSize = static_cast<std::size_t>(layout.PageSize());
    for (int page : layout.tableDataPages) {
        const std::size_t base = static_cast<std::size_t>(page) * pageSize;
        // Every byte offset from the row count to the last place a 12-byte header fits is tried,
        // so matches can overlap.
        for (std::size_t o = base + layout.format->rowCountOffset; o + 12 <= base + pageSize; ++o) {
            const std::uint8_t flags = file[o + 3];
            const std::uint32_t lvPage = Get(file, o + 5, 3);
            // A candidate must have a form byte of 0x00 or 0x40, a page pointer naming a
            // long-value page of the layout, a row below that page's row count, and a nonzero
            // 3-byte length.
            if ((flags != 0x00 && flags != 0x40) || lvPage >= layout.pages.size() ||
                !layout.pages[lvPage].longValues || file[o + 4] >= layout.pages[lvPage].rows ||
                Get(file, o, 3) == 0)
                continue;
            found.push_back(o);
        }
    }
    return found;
}

int MovedRowSlots(std::span<const std::uint8_t> file, const FileLayout& layout, int page, int target)
{
    int count = 0;
    // Slot positions and count come from the layout, so a damaged row count in `file` does not
    // change which slots are read. After "moved-rows-cyclic" on page p, a target of p counts every
    // slot read.
    for (const Slot& s : Slots(file, layout, page))
        if ((s.word & kLookupFlag) != 0 &&
            (target < 0 || Get(file, s.rowAt + 1, 3) == static_cast<std::uint32_t>(target)))
            ++count;
    return count;
}

}  // namespace damage
