// The rows of one data page decoded against a table definition, slot by slot, as the record list
// reads them. The input: a flag byte (bit 1: Jet 3 rather than Jet 4), the definition page, then
// the data page (a short input is padded with zeros). The file made from it holds the six pages
// that format detection recognises, the definition as page 6 and the data page as page 7, whose
// type and owner are set so that the page belongs to the table. The definition page's link may
// lead on to the signature pages, which are definition pages too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/program_globals.h"
#include "fuzz/fuzz_support.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"

namespace {
constexpr int kDefinitionPage = 6;
constexpr int kDataPage = 7;
constexpr std::uint8_t kDefinitionPageType = 2;
constexpr std::uint8_t kDataPageType = 1;
constexpr int kOwnerOffset = 4;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    fuzz::StartProgress();
    g_objProgressInfo.ResetRunStatus();
    if (size < 1)
        return 0;
    const int version = (data[0] & 2) != 0 ? 3 : 4;
    const auto pageSize = static_cast<std::size_t>(jet::FormatFor(version).pageSize);

    std::vector<std::uint8_t> bytes = fuzz::SignaturePages(version);
    const std::size_t first = bytes.size();
    bytes.resize(first + 2 * pageSize, 0);
    std::copy(data + 1, data + std::min(size, 1 + 2 * pageSize), bytes.begin() + static_cast<std::ptrdiff_t>(first));
    bytes[first] = kDefinitionPageType;
    std::uint8_t* dataPage = &bytes[first + pageSize];
    dataPage[0] = kDataPageType;
    for (int i = 0; i < 4; ++i)
        dataPage[kOwnerOffset + i] = static_cast<std::uint8_t>(i == 0 ? kDefinitionPage : 0);
    file.Write(bytes);

    CMdbRecovery engine;
    if (!engine.OpenFile(file.Path()) || engine.DetectFormat() != version)
        return 0;
    engine.m_nVersion = version;
    if (engine.BuildPageList() <= kDataPage)
        return 0;

    Table table;
    table.m_nTDEFPage = kDefinitionPage;
    std::vector<std::uint8_t> definition;
    engine.ReadTableDefinition(kDefinitionPage, definition);
    if (engine.ParseTableDef(definition, table) != 0 && !table.m_vDataPages.empty()) {
        RowReadContext context;
        context.ResetFields(table);
        table.m_nCurDataPage = 0;
        engine.ReadPage(table.m_ucPageBuffer, table.m_vDataPages.front());
        const int slots = g_vPageMetaData[static_cast<std::size_t>(kDataPage)].m_siRows;
        std::string text;
        for (int slot = 0; slot < slots; ++slot)
            engine.ReadRowAt(&table, slot, &text, context);
    }
    engine.CloseFile();
    fuzz::RemoveExtractedObjects();
    return 0;
}
