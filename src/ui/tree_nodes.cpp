#include "ui/tree_nodes.h"

#include "export/queries.h"
#include "reader/mdbrecovery.h"
#include "reader/table.h"

std::string ColumnNodeText(const Column& column)
{
    return std::string(column.m_szName) + " [" + CMdbRecovery::GetColTypeText(column) + "]";
}

std::optional<TableNode> DescribeTableNode(const Table* table)
{
    if (!table || table->m_strName.empty() || table->m_eRole != TableRole::User)
        return std::nullopt;
    TableNode node;
    node.m_strName = table->m_strName;
    node.m_bBold = table->m_nRowCount > 0;
    // A table is handed over before the scan sorts its columns by number, the order in which
    // the record list shows them; its node lists them in that order already.
    Table sorted;
    sorted.m_vColumns = table->m_vColumns;
    CMdbRecovery::SortTableColumns(sorted);
    node.m_vColumnTexts.reserve(sorted.m_vColumns.size());
    for (const Column& column : sorted.m_vColumns)
        node.m_vColumnTexts.push_back(ColumnNodeText(column));
    return node;
}

std::optional<std::string> DescribeQueryNode(const Queries* query)
{
    if (!query || query->m_strName.empty())
        return std::nullopt;
    return query->m_strName;
}
