// Catalog mapping: table names and types from the rows of MSysObjects (the table defined on
// page 2), read straight from its data pages, then the table list pruned to what is shown.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundations/executionlog.h"
#include "foundations/progressinfo.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"

namespace {
constexpr int kMaxCatalogNameBytes = 512;

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::optional<TableRole> CatalogTableRole(const std::string& catalogName) {
    if (catalogName == "MSysObjects") return TableRole::Catalog;
    if (catalogName == "MSysQueries") return TableRole::QueryDefinitions;
    return std::nullopt;
}
}  // namespace

bool CMdbRecovery::ReadCatalogRow(const PageBuffer& page, int slot, CatalogRow& row) const {
    const jet::JetFormat& f = jet::FormatFor(m_nVersion);
    std::int32_t word = 0;
    SafeReadWord(page, m_nRowCountOffset + 2 + 2 * slot, word);
    const int start = word & jet::kSlotOffsetMask;
    int end = m_nPageSize - 1;
    if (slot > 0) {
        SafeReadWord(page, m_nRowCountOffset + 2 * slot, word);
        end = ((word & jet::kSlotOffsetMask) - 1) & jet::kSlotOffsetMask;
    }
    if (start > m_nPageSize || end > m_nPageSize || !(end - 9 > start + 13)) return false;
    if (m_nVersion == 3 && start == 0) return false;

    SafeReadInt(page, start + f.catIdOffset, row.id);
    if (row.id < 0) return false;
    SafeReadWord(page, start + f.catTypeOffset, row.type);
    row.type &= 0x7F;

    std::int32_t nameEnd = 0;
    if (m_nVersion == 4)
        SafeReadWord(page, end - f.catNameEndBack, nameEnd);
    else
        SafeReadByte(page, end - f.catNameEndBack, nameEnd);
    const int length = nameEnd - f.catNameStart;
    if (length < 0 || length > kMaxCatalogNameBytes || nameEnd > end) return false;

    ByteSpan bytes = ClampRange(page, start + f.catNameStart, length);
    if (m_nVersion == 3) {
        bytes = UpToFirstZero(bytes);
        row.name = DecodeStoredText(bytes);
        ExecutionLog::WriteLog(0, 0, row.name, false);
    } else {
        row.name = DecodeStoredText(bytes);
    }
    return !row.name.empty();
}

int CMdbRecovery::mapCatlogWithTbl() {
    ExecutionLog::WriteLog(0, 0, "Inside mapCatlogWithTbl", false);

    std::unordered_map<std::int32_t, std::size_t> tableOfPage;
    for (std::size_t i = 0; i < g_vTables.size(); ++i)
        tableOfPage.emplace(g_vTables[i].m_nTDEFPage, i);

    PageBuffer page{};
    for (const PageMetaData& entry : g_vPageMetaData) {
        if (entry.m_siPageType != jet::kPageData ||
            entry.m_nNxtPg_OR_TDEFptr != jet::kCatalogDefinitionPage)
            continue;
        page.fill(0);
        ReadPage(page, entry.m_nPageNo);
        for (int slot = 0; slot < entry.m_siRows; ++slot) {
            CatalogRow row;
            if (!ReadCatalogRow(page, slot, row)) continue;
            const auto found = tableOfPage.find(row.id);
            if (found == tableOfPage.end()) continue;
            Table& table = g_vTables[found->second];
            table.m_nType = row.type;
            table.m_strName = row.name;
            table.m_bProvisionalName = false;
        }
    }

    // The tables kept under their provisional names, as the tree will show them.
    int unnamed = 0;
    for (std::size_t i = g_vTables.size(); i-- > 0;) {
        Table& table = g_vTables[i];
        if (table.m_bProvisionalName) {
            // A user table whose catalog row is lost keeps its provisional name: its definition
            // and data pages still hold all of it. Without a row it still carries its
            // definition's type byte.
            if (table.m_nType == jet::kTableTypeUser)
                ++unnamed;
            else
                g_vTables.erase(g_vTables.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The two catalog tables the query rebuilding reads are told by their catalog names,
        // which Access keeps for itself ("MSys"); they go on under the names that rebuilding
        // gives their copies (ASysObjects, ASysQueries).
        if (const std::optional<TableRole> role = CatalogTableRole(table.m_strName)) {
            table.m_eRole = *role;
            table.m_strName[0] = 'A';
            continue;
        }
        // Every other table with a catalog row keeps its name, whatever it is; only the other
        // system tables go.
        if (table.m_nType != jet::kObjectTypeTable || StartsWith(table.m_strName, "MSys"))
            g_vTables.erase(g_vTables.begin() + static_cast<std::ptrdiff_t>(i));
    }

    ExecutionLog::WriteLog(0, 0, "End Metadata1979", false);
    m_pProgInfo->m_nUnnamedTables = unnamed;
    m_pProgInfo->m_strStatus.store("Unnamed tables found = " + std::to_string(unnamed));
    m_pProgInfo->WaitReadPageEvent();
    return 1;
}
