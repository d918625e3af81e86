#include "export/query_rebuild.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace {

enum class QueryRule {
    InsertStmt,
    UpdateStmt,
    DeleteStmt,
    DataDefinition,
    AllColumns,
    Distinct,
    Top,
    TopPercent,
    Table,
    ColumnItem,  // SET item once the update mark is set, else SELECT item
    InsertItem,
    InnerJoin,
    LeftJoin,
    RightJoin,
    OtherJoin,
    Where,
    GroupItem,
    SortItem,
};

enum class FlagMatch { Exact, Any };

struct RuleLine {
    int attribute;
    FlagMatch match;
    int flag;
    QueryRule rule;
};

// The first line whose Attribute and Flag match decides; a row that matches none changes nothing
// (parameters, Attribute 2; joined-table options, 4; HAVING, 10; unknown values).
constexpr std::array kRuleTable{
    RuleLine{1, FlagMatch::Exact, 3, QueryRule::InsertStmt},
    RuleLine{1, FlagMatch::Exact, 4, QueryRule::UpdateStmt},
    RuleLine{1, FlagMatch::Exact, 5, QueryRule::DeleteStmt},
    RuleLine{1, FlagMatch::Exact, 7, QueryRule::DataDefinition},
    RuleLine{3, FlagMatch::Exact, 0x01, QueryRule::AllColumns},
    RuleLine{3, FlagMatch::Exact, 0x02, QueryRule::Distinct},
    RuleLine{3, FlagMatch::Exact, 0x11, QueryRule::Top},
    RuleLine{3, FlagMatch::Exact, 0x31, QueryRule::TopPercent},
    RuleLine{5, FlagMatch::Any, 0, QueryRule::Table},
    RuleLine{6, FlagMatch::Exact, 0, QueryRule::ColumnItem},
    RuleLine{6, FlagMatch::Any, 0, QueryRule::InsertItem},
    RuleLine{7, FlagMatch::Exact, 1, QueryRule::InnerJoin},
    RuleLine{7, FlagMatch::Exact, 2, QueryRule::LeftJoin},
    RuleLine{7, FlagMatch::Exact, 3, QueryRule::RightJoin},
    RuleLine{7, FlagMatch::Any, 0, QueryRule::OtherJoin},
    RuleLine{8, FlagMatch::Any, 0, QueryRule::Where},
    RuleLine{9, FlagMatch::Exact, 0, QueryRule::GroupItem},
    RuleLine{11, FlagMatch::Any, 0, QueryRule::SortItem},
};

std::optional<QueryRule> FindRule(int attribute, int flag) {
    for (const RuleLine& line : kRuleTable) {
        if (line.attribute == attribute && (line.match == FlagMatch::Any || line.flag == flag)) {
            return line.rule;
        }
    }
    return std::nullopt;
}

std::string Bracketed(const std::string& name) { return "[" + name + "]"; }

// Joins built from the join rows. Each group is one join tree; a row whose tables are both new
// starts a group, a row that brings one new table wraps the group it joins, a row between two
// groups merges them, and a further row between tables of one group adds its condition.
struct JoinGroup {
    std::string left;
    std::string_view kind;
    std::string right;
    std::vector<std::string> conditions;
    std::vector<std::string> members;

    bool Has(const std::string& key) const {
        return std::find(members.begin(), members.end(), key) != members.end();
    }
    std::string Text() const {
        std::string on;
        if (conditions.size() == 1) {
            on = conditions.front();
        } else {
            for (const std::string& condition : conditions) {
                on += (on.empty() ? "(" : " AND (") + condition + ")";
            }
        }
        return left + std::string(kind) + right + " ON " + on;
    }
};

}  // namespace

int LeadingInteger(std::string_view text) {
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (std::from_chars(first, last, value).ec != std::errc{}) return 0;
    return static_cast<int>(value);
}

void QueryTextBuilder::Apply(const QueryDefRow& row) {
    const std::optional<QueryRule> rule = FindRule(row.attribute, row.flag);
    if (!rule) return;
    switch (*rule) {
        case QueryRule::InsertStmt:
            m_strInsertStmt = "INSERT INTO [" + row.name1 + "]";
            m_bInsert = true;
            break;
        case QueryRule::UpdateStmt:
            m_strUpdateStmt = "Update ";
            m_bUpdate = true;
            break;
        case QueryRule::DeleteStmt:
            m_strDeleteStmt = "Delete ";
            m_bDelete = true;
            break;
        case QueryRule::DataDefinition:
            m_strDDL = row.expression;
            std::erase(m_strDDL, ';');
            m_bDDL = true;
            break;
        case QueryRule::AllColumns:
            m_strAllColStmt = "* ";
            m_bAllCols = true;
            break;
        case QueryRule::Distinct:
            m_bDistinct = true;
            break;
        case QueryRule::Top:
            m_strTopStmt = "TOP " + row.name1 + " ";
            m_bTop = true;
            break;
        case QueryRule::TopPercent:
            m_strTopStmt = "TOP " + row.name1 + " PERCENT ";
            m_bTop = true;
            break;
        case QueryRule::Table:
            AddTable(row);
            break;
        case QueryRule::ColumnItem:
            AddSelectOrSetItem(row);
            break;
        case QueryRule::InsertItem:
            AddInsertItem(row);
            break;
        case QueryRule::InnerJoin:
            m_vJoins.push_back({" INNER JOIN ", row.name1, row.name2, row.expression});
            break;
        case QueryRule::LeftJoin:
            m_vJoins.push_back({" LEFT JOIN ", row.name1, row.name2, row.expression});
            break;
        case QueryRule::RightJoin:
            m_vJoins.push_back({" RIGHT JOIN ", row.name1, row.name2, row.expression});
            break;
        case QueryRule::OtherJoin:
            // A join of a kind without a keyword adds nothing; its tables stay in the list.
            break;
        case QueryRule::Where:
            m_strWhereClosStmt = "Where " + row.expression;
            m_bHasWhere = true;
            break;
        case QueryRule::GroupItem:
            m_strGrupByClosStmt += (m_bFirstGroup ? "" : ",") + row.expression + " ";
            m_bFirstGroup = false;
            m_bHasGroup = true;
            break;
        case QueryRule::SortItem:
            // Name1 marks a descending key; the mark belongs to that key alone.
            m_strOrderByClosStmt += (m_bFirstOrder ? "" : ",") + row.expression;
            if (!row.name1.empty()) m_strOrderByClosStmt += " DESC";
            m_bFirstOrder = false;
            m_bHasOrder = true;
            break;
    }
}

std::string QueryTextBuilder::TableItem(const TableRef& table, bool first) {
    std::string item = (first ? "[" : ",[") + table.name + "] ";
    if (!table.alias.empty()) item += " As [" + table.alias + "] ";
    return item;
}

void QueryTextBuilder::AddTable(const QueryDefRow& row) {
    if (row.name1.empty() && row.name2.empty()) return;
    m_vTables.push_back({row.name1, row.name2});
    m_strTableNameStmt += TableItem(m_vTables.back(), m_bFirstTable);
    m_bFirstTable = false;
    m_bHasTables = true;
}

void QueryTextBuilder::AddSelectOrSetItem(const QueryDefRow& row) {
    std::string item;
    if (m_bUpdate) {
        item = row.name2 + "=" + row.expression;
    } else {
        item = row.expression + " ";
        if (!row.name1.empty()) item += "As [" + row.name1 + "]";
        m_bHasSelectList |= m_bFirstItem;
    }
    m_strSelectColList += (m_bFirstItem ? "" : ",") + item;
    m_bFirstItem = false;
}

void QueryTextBuilder::AddInsertItem(const QueryDefRow& row) {
    if (m_bFirstItem) {
        m_strInsertColValueList = row.expression;
        m_bHasInsertValues = true;
        m_bFirstItem = false;
        if (!row.name2.empty()) {
            m_strInsertColList = row.name2;
            m_bHasInsertCols = true;
        }
        return;
    }
    m_strInsertColValueList += "," + row.expression;
    if (!row.name2.empty()) m_strInsertColList += "," + row.name2;
}

bool QueryTextBuilder::InAnyJoin(const TableRef& table) const {
    return std::any_of(m_vJoins.begin(), m_vJoins.end(), [&](const JoinRow& join) {
        return join.left == table.Key() || join.right == table.Key();
    });
}

// A join names a table by its alias when it has one; the join then carries the alias itself.
std::string QueryTextBuilder::JoinOperand(const std::string& key) const {
    for (const TableRef& table : m_vTables) {
        if (!table.alias.empty() && table.alias == key) {
            return Bracketed(table.name) + " As " + Bracketed(table.alias);
        }
    }
    return Bracketed(key);
}

std::string QueryTextBuilder::FromClause() const {
    // Tables that stand in a join appear there only: listing them again would multiply the rows.
    std::string listed;
    for (const TableRef& table : m_vTables) {
        if (!InAnyJoin(table)) listed += TableItem(table, listed.empty());
    }

    std::vector<JoinGroup> groups;
    auto groupOf = [&groups](const std::string& key) {
        return std::find_if(groups.begin(), groups.end(),
                            [&key](const JoinGroup& group) { return group.Has(key); });
    };
    for (const JoinRow& join : m_vJoins) {
        auto left = groupOf(join.left);
        auto right = groupOf(join.right);
        if (left != groups.end() && left == right) {
            left->conditions.push_back(join.condition);
            continue;
        }
        JoinGroup joined;
        joined.kind = join.kind;
        joined.conditions = {join.condition};
        joined.left = left == groups.end() ? JoinOperand(join.left) : "(" + left->Text() + ")";
        joined.right = right == groups.end() ? JoinOperand(join.right) : "(" + right->Text() + ")";
        joined.members = {join.left, join.right};
        for (auto side : {left, right}) {
            if (side != groups.end()) {
                joined.members.insert(joined.members.end(), side->members.begin(),
                                      side->members.end());
            }
        }
        // Replace the groups it absorbed, keeping the position of the first of them.
        auto first = std::min(left, right);
        auto second = std::max(left, right);
        if (second != groups.end() && second != first) groups.erase(second);
        if (first != groups.end()) {
            *first = std::move(joined);
        } else {
            groups.push_back(std::move(joined));
        }
    }

    std::string joins;
    for (const JoinGroup& group : groups) {
        joins += (joins.empty() ? "" : ",") + group.Text() + " ";
    }
    if (!listed.empty() && !joins.empty()) listed += ",";
    return listed + joins;
}

std::string QueryTextBuilder::Assemble() const {
    std::string sql;
    if (m_bInsert) {
        sql = m_strInsertStmt;
        if (m_bHasInsertCols) sql += "(" + m_strInsertColList + ") ";
        if (m_bHasInsertValues) sql += " VALUES(" + m_strInsertColValueList + ");";
        return sql;
    }
    if (m_bUpdate) {
        sql = m_strUpdateStmt + m_strTableNameStmt + "SET " + m_strSelectColList;
        if (m_bHasWhere) sql += " " + m_strWhereClosStmt;
        return sql + ";";
    }
    if (m_bDelete) {
        sql = m_strDeleteStmt + (m_bAllCols ? m_strAllColStmt : m_strSelectColList) + " FROM ";
        if (m_bHasTables) sql += m_strTableNameStmt;
        if (m_bHasWhere) sql += " " + m_strWhereClosStmt;
        return sql + ";";
    }
    if (m_bDDL) return m_strDDL;

    sql = "SELECT ";
    if (m_bTop) sql += m_strTopStmt;
    if (m_bAllCols) {
        sql += m_strAllColStmt;
    } else {
        if (m_bDistinct) sql += "DISTINCT ";
        if (m_bHasSelectList) sql += m_strSelectColList;
        if (m_bTop && !m_bHasSelectList) sql += " * ";
    }
    sql += " FROM ";
    sql += FromClause();
    if (m_bHasWhere) {
        sql += m_strWhereClosStmt;
        if (m_bHasGroup || m_bHasOrder) sql += " ";
    }
    if (m_bHasGroup) sql += m_strGrupByClosStmt;
    if (m_bHasOrder) sql += m_strOrderByClosStmt;
    return sql + ";";
}

std::string RebuildQueryText(std::span<const QueryDefRow> rows) {
    QueryTextBuilder builder;
    for (const QueryDefRow& row : rows) builder.Apply(row);
    return builder.Assemble();
}
