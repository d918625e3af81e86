#pragma once
// Rebuilds the SQL text of a saved query from its query-definition rows (one row per element:
// statement kind, options, tables, output columns, joins, condition, grouping, sort keys).
// The rows arrive as plain records so the rules can be applied to rows from any source.
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One query-definition row; the defaults are what a row keeps for a missing or NULL field.
struct QueryDefRow {
    int attribute = -1;
    int flag = -1;
    std::string name1;
    std::string name2;
    std::string expression;
    int objectId = 0;
    int order = -1;
    std::string lvExtra;
};

// The leading decimal integer of a text (sign allowed), 0 when it does not start with one.
int LeadingInteger(std::string_view text);

// Collects clause fragments row by row, then assembles one statement from them.
class QueryTextBuilder {
public:
    void Apply(const QueryDefRow& row);
    std::string Assemble() const;

private:
    struct TableRef {
        std::string name;   // table name (Name1)
        std::string alias;  // Name2, may be empty
        const std::string& Key() const { return alias.empty() ? name : alias; }
    };
    struct JoinRow {
        std::string_view kind;  // " INNER JOIN ", " LEFT JOIN ", " RIGHT JOIN "
        std::string left;
        std::string right;
        std::string condition;
    };

    void AddTable(const QueryDefRow& row);
    void AddSelectOrSetItem(const QueryDefRow& row);
    void AddInsertItem(const QueryDefRow& row);
    std::string FromClause() const;
    std::string JoinOperand(const std::string& key) const;
    bool InAnyJoin(const TableRef& table) const;
    static std::string TableItem(const TableRef& table, bool first);

    // Clause fragments.
    std::string m_strInsertStmt;
    std::string m_strUpdateStmt;
    std::string m_strDeleteStmt;
    std::string m_strDDL;
    std::string m_strAllColStmt;
    std::string m_strTopStmt;
    std::string m_strTableNameStmt;
    std::string m_strSelectColList;
    std::string m_strInsertColList;
    std::string m_strInsertColValueList;
    std::string m_strWhereClosStmt;
    std::string m_strGrupByClosStmt = "Group By ";
    std::string m_strOrderByClosStmt = "Order By ";
    std::vector<TableRef> m_vTables;
    std::vector<JoinRow> m_vJoins;

    // Statement kind marks; the assembly takes the first set, in this order.
    bool m_bInsert = false;
    bool m_bUpdate = false;
    bool m_bDelete = false;
    bool m_bDDL = false;
    // Options.
    bool m_bAllCols = false;
    bool m_bDistinct = false;
    bool m_bTop = false;
    // Presence.
    bool m_bHasTables = false;
    bool m_bHasSelectList = false;
    bool m_bHasInsertCols = false;
    bool m_bHasInsertValues = false;
    bool m_bHasWhere = false;
    bool m_bHasGroup = false;
    bool m_bHasOrder = false;
    // First marks, only ever cleared. The item mark is shared by the SET, SELECT and INSERT lists.
    bool m_bFirstTable = true;
    bool m_bFirstItem = true;
    bool m_bFirstGroup = true;
    bool m_bFirstOrder = true;
};

// Applies every row in turn and assembles the statement.
std::string RebuildQueryText(std::span<const QueryDefRow> rows);
