// Table discovery: one table per definition page, continuation pages folded into the table they
// continue, names from the catalog, then each table's schema read and handed to the progress
// window.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundations/executionlog.h"
#include "foundations/progressinfo.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"

namespace {
std::string ProvisionalTableName(std::size_t position, int page) {
    char text[64];
    std::snprintf(text, sizeof text, "Recovered Table %04zu-%04d", position, page);
    return text;
}
}  // namespace

int CMdbRecovery::AnalyzeTables() {
    PageBuffer work{};

    // 1. One provisional table per definition page, in page order.
    const std::size_t pages = g_vPageMetaData.size();
    for (std::size_t n = 0; n < pages; ++n) {
        if (g_vPageMetaData[n].m_siPageType != jet::kPageTableDef) continue;
        Table table;
        table.m_nTDEFPage = static_cast<std::int32_t>(n);
        table.m_strName = ProvisionalTableName(g_vTables.size() + 1, table.m_nTDEFPage);
        table.m_bProvisionalName = true;
        g_vTables.push_back(std::move(table));
    }

    // 2. Mark every entry whose page continues another table's definition.
    std::unordered_map<std::int32_t, std::size_t> entryOfPage;
    for (std::size_t i = 0; i < g_vTables.size(); ++i)
        entryOfPage.emplace(g_vTables[i].m_nTDEFPage, i);
    std::vector<bool> continuation(g_vTables.size(), false);
    for (std::size_t i = 0; i < g_vTables.size(); ++i) {
        Table& table = g_vTables[i];
        ReadPage(work, table.m_nTDEFPage);
        ReadTableHeader(work, table);
        if (continuation[i]) continue;
        const std::vector<std::int32_t> chain = DefinitionChain(table.m_nTDEFPage);
        for (std::size_t k = 1; k < chain.size(); ++k)
            if (const auto found = entryOfPage.find(chain[k]); found != entryOfPage.end())
                continuation[found->second] = true;
    }

    // 3. Continuation pages are no tables of their own: their bytes belong to the definition
    // they continue, which the schema pass reads whole.
    for (std::size_t i = g_vTables.size(); i-- > 0;)
        if (continuation[i]) g_vTables.erase(g_vTables.begin() + static_cast<std::ptrdiff_t>(i));

    // 4. Names from the catalog; unnamed and system tables go.
    ExecutionLog::WriteLog(0, 0, "mapCatlogWithTbl Calling", false);
    mapCatlogWithTbl();

    // 5. Status points, paced to the status thread.
    m_pProgInfo->m_strStatus.store("Analyzing Completed");
    m_pProgInfo->WaitReadPageEvent();
    m_pProgInfo->ResetReadPageEvent();
    // The catalog's two tables stay in the list for the query rebuilding but are no user tables;
    // a file whose catalog was lost has neither.
    const auto userTables = static_cast<int>(std::count_if(
        g_vTables.begin(), g_vTables.end(),
        [](const Table& t) { return t.m_eRole == TableRole::User; }));
    m_pProgInfo->m_nTotalTables = userTables;
    m_pProgInfo->m_strStatus.store("User tables found = " + std::to_string(userTables));
    m_pProgInfo->WaitReadPageEvent();
    m_pProgInfo->ResetReadPageEvent();
    if (m_pProgInfo->m_bStop.load()) return -1;

    // 6. Schema pass: read each table's definition and hand it over for the tree.
    m_pProgInfo->m_nTablesDone = 0;
    std::vector<std::uint8_t> definition;
    std::size_t q = 0;
    while (q < g_vTables.size()) {
        if (m_pProgInfo->m_bStop.load()) {
            g_vTables.erase(g_vTables.begin() + static_cast<std::ptrdiff_t>(q) + 1,
                            g_vTables.end());
            break;
        }
        Table& table = g_vTables[q];
        ReadTableDefinition(table.m_nTDEFPage, definition);
        if (ParseTableDef(definition, table) == 0) {
            // Not shown, so not counted among the tables shown under provisional names.
            if (table.m_bProvisionalName) m_pProgInfo->m_nUnnamedTables.fetch_sub(1);
            g_vTables.erase(g_vTables.begin() + static_cast<std::ptrdiff_t>(q));
            continue;
        }
        m_pProgInfo->m_nTablesDone.fetch_add(1);
        if (table.m_eRole == TableRole::User)
            m_pProgInfo->m_strStatus.store("Schema read of table : " + table.m_strName);
        if (m_pProgInfo->m_bStop.load()) {
            // The table thread takes posts in every phase, so this wait ends under a stop too.
            m_pProgInfo->HandOverTable(&table);
            break;
        }
        m_pProgInfo->HandOverTable(&table);
        ++q;
    }

    // 7. Wake the table thread once more so that it notices the end of the pass.
    m_pProgInfo->SetRecoveryTblEvent();
    return static_cast<int>(g_vTables.size());
}
