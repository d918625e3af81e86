#include "export/query_rebuild.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "foundations/sql_text.h"

namespace {

// What a query-definition row holds, by its Attribute. Rows of other values (the start and end
// markers 0 and 255, anything unknown) add nothing.
enum RowAttribute : int {
    kStatementRow = 1,
    kParameterRow = 2,
    kOptionsRow = 3,
    kExternalDatabaseRow = 4,  // the database the tables are read from: its path and type
    kTableRow = 5,
    kColumnRow = 6,
    kJoinRow = 7,
    kConditionRow = 8,
    kGroupingRow = 9,
    kGroupConditionRow = 10,
    kSortKeyRow = 11,
};

// The statement kind: the Flag of the Attribute 1 row.
enum class StatementKind : int {
    Select = 1,
    MakeTable = 2,
    Append = 3,
    Update = 4,
    Delete = 5,
    Crosstab = 6,
    DataDefinition = 7,
    PassThrough = 8,
    Union = 9,
};

// A damaged definition may hold several statement rows: the first kind of this list that is
// present decides, the same way every time.
constexpr std::array kKindPrecedence{
    StatementKind::Append,         StatementKind::Update,      StatementKind::Delete,
    StatementKind::DataDefinition, StatementKind::MakeTable,   StatementKind::Crosstab,
    StatementKind::Union,          StatementKind::PassThrough,
};

// Bits of the options row's Flag.
constexpr int kAllColumnsBit = 0x01;
constexpr int kDistinctBit = 0x02;  // in a union: UNION rather than UNION ALL
constexpr int kOwnerAccessBit = 0x04;
constexpr int kDistinctRowBit = 0x08;
constexpr int kTopBit = 0x10;
constexpr int kPercentBit = 0x20;

// Bits of a column row's Flag: a value of INSERT ... VALUES; a crosstab's column heading and its
// row headings (a crosstab column with neither is its value). Grouping rows carry the crosstab
// bits too.
constexpr int kAppendValueBit = 0x8000;
constexpr int kPivotBit = 0x01;
constexpr int kRowHeadingBit = 0x02;

constexpr int kNullFlag = -1;  // what a NULL Flag reads as
constexpr int kJoinInner = 1;
constexpr int kJoinLeft = 2;
constexpr int kJoinRight = 3;

// The aliases of a union's two parts, whose SQL texts stand in the Expression of table rows.
constexpr std::array<std::string_view, 2> kUnionPartAliases{"X7YZ_____1", "X7YZ_____2"};

// Parameter types by the Flag of their row.
struct ParameterType {
    int code;
    std::string_view name;
};
constexpr int kTextParameter = 10;
constexpr std::array kParameterTypes{
    ParameterType{0, "Value"},
    ParameterType{1, "Bit"},
    ParameterType{2, "Byte"},
    ParameterType{3, "Short"},
    ParameterType{4, "Long"},
    ParameterType{5, "Currency"},
    ParameterType{6, "IEEESingle"},
    ParameterType{7, "IEEEDouble"},
    ParameterType{8, "DateTime"},
    ParameterType{9, "Binary"},
    ParameterType{kTextParameter, "Text"},
    ParameterType{11, "LongBinary"},
    ParameterType{12, "LongText"},
    ParameterType{15, "Guid"},
};

// The Flag as the 16 bits the file stores; a NULL Flag carries none.
int FlagBits(const QueryDefRow& row) { return row.flag == kNullFlag ? 0 : row.flag & 0xFFFF; }

// The rows of one query, sorted by what they hold; within a clause they keep their row order.
struct QueryParts {
    StatementKind kind = StatementKind::Select;
    QueryDefRow statement;  // the Attribute 1 row that gave the kind
    int options = 0;        // bits of the options row
    std::string topValue;   // Name1 of the options row
    std::vector<QueryDefRow> parameters;
    std::vector<QueryDefRow> tables;
    std::vector<QueryDefRow> columns;
    std::vector<QueryDefRow> joins;
    std::vector<QueryDefRow> groupings;
    std::vector<QueryDefRow> sortKeys;
    std::optional<std::string> condition;         // a later row replaces an earlier
    std::optional<std::string> groupCondition;    // likewise
    std::optional<QueryDefRow> externalDatabase;  // likewise
    bool describesAnything = false;               // false when no row (markers aside) survived

    bool Has(int optionBit) const { return (options & optionBit) != 0; }
};

QueryParts SortIntoParts(std::span<const QueryDefRow> rows) {
    QueryParts parts;
    std::map<int, const QueryDefRow*> statementOfKind;  // the last row of each kind
    for (const QueryDefRow& row : rows) {
        switch (row.attribute) {
            case kStatementRow:
                statementOfKind[row.flag] = &row;
                break;
            case kParameterRow:
                parts.parameters.push_back(row);
                break;
            case kOptionsRow:
                parts.options = FlagBits(row);
                parts.topValue = row.name1;
                break;
            case kExternalDatabaseRow:
                parts.externalDatabase = row;
                break;
            case kTableRow:
                // A row without a name or a statement names nothing.
                if (!row.name1.empty() || !row.name2.empty() || !row.expression.empty()) {
                    parts.tables.push_back(row);
                }
                break;
            case kColumnRow:
                parts.columns.push_back(row);
                break;
            case kJoinRow:
                parts.joins.push_back(row);
                break;
            case kConditionRow:
                parts.condition = row.expression;
                break;
            case kGroupingRow:
                parts.groupings.push_back(row);
                break;
            case kGroupConditionRow:
                parts.groupCondition = row.expression;
                break;
            case kSortKeyRow:
                parts.sortKeys.push_back(row);
                break;
            default:
                continue;
        }
        parts.describesAnything = true;
    }
    for (StatementKind kind : kKindPrecedence) {
        const auto found = statementOfKind.find(static_cast<int>(kind));
        if (found != statementOfKind.end()) {
            parts.kind = kind;
            parts.statement = *found->second;
            break;
        }
    }
    return parts;
}

// ---- Shared clause builders ----

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (const std::string& item : items) {
        if (&item != &items.front()) text += separator;
        text += item;
    }
    return text;
}

// Adds a clause after the text so far, with one blank between them unless one is there already.
void AddClause(std::string& sql, std::string_view clause) {
    if (clause.empty()) return;
    if (!sql.empty() && sql.back() != ' ' && clause.front() != ' ') sql += ' ';
    sql += clause;
}

template <typename Keep>
std::vector<QueryDefRow> RowsWhere(const std::vector<QueryDefRow>& rows, Keep keep) {
    std::vector<QueryDefRow> kept;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept), keep);
    return kept;
}

bool HasPlainFlag(const QueryDefRow& row) { return row.flag == 0; }

// An output column: its expression and a blank, then its alias when it has one.
std::string OutputItem(const QueryDefRow& column) {
    std::string item = column.expression + " ";
    if (!column.name1.empty()) item += "As " + BracketedName(column.name1);
    return item;
}

std::string OutputList(const std::vector<QueryDefRow>& columns) {
    std::vector<std::string> items;
    for (const QueryDefRow& column : columns) items.push_back(OutputItem(column));
    return Joined(items, ",");
}

// DISTINCT or DISTINCTROW (the one excludes the other), then TOP n [PERCENT].
std::string SelectPredicate(const QueryParts& parts) {
    std::string predicate;
    if (parts.Has(kDistinctBit)) {
        predicate = "DISTINCT ";
    } else if (parts.Has(kDistinctRowBit)) {
        predicate = "DISTINCTROW ";
    }
    if (parts.Has(kTopBit)) {
        predicate += "TOP " + parts.topValue + (parts.Has(kPercentBit) ? " PERCENT " : " ");
    }
    return predicate;
}

// What follows SELECT: the predicate, the output columns and, with the all-columns option, "*".
std::string SelectBody(const QueryParts& parts, const std::vector<QueryDefRow>& columns) {
    std::string body = SelectPredicate(parts) + OutputList(columns);
    if (parts.Has(kAllColumnsBit)) {
        if (!columns.empty()) {
            body += ",* ";
        } else {
            body += parts.Has(kTopBit) ? " * " : "* ";
        }
    }
    return body;
}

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

std::optional<std::string_view> JoinKeyword(int flag) {
    switch (flag) {
        case kJoinInner:
            return " INNER JOIN ";
        case kJoinLeft:
            return " LEFT JOIN ";
        case kJoinRight:
            return " RIGHT JOIN ";
        default:
            return std::nullopt;  // a join of another kind adds nothing; its tables stay listed
    }
}

// A table names itself in the joins by its alias when it has one.
const std::string& TableKey(const QueryDefRow& table) {
    return table.name2.empty() ? table.name1 : table.name2;
}

std::string TrimmedSql(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// A table row without a table name whose Expression holds a statement: a subquery standing in
// for a table. Its alias is the user's or, when the user gave none, the one Access made up
// ("%$##@_Alias"), which the other rows use as its name just the same.
bool IsSubquery(const QueryDefRow& table) {
    return table.name1.empty() && !table.expression.empty();
}

// The subquery in parentheses; a closing ";" would end the outer statement inside them.
std::string SubquerySource(const QueryDefRow& table) {
    std::string sql = TrimmedSql(table.expression);
    while (!sql.empty() && sql.back() == ';') sql.pop_back();
    return "(" + TrimmedSql(sql) + ")";
}

std::string TableItem(const QueryDefRow& table, bool first) {
    std::string item = first ? "" : ",";
    if (IsSubquery(table)) {
        item += SubquerySource(table);
        if (!table.name2.empty()) item += " As " + BracketedName(table.name2);
        return item + " ";
    }
    item += BracketedName(table.name1) + " ";
    if (!table.name2.empty()) item += " As " + BracketedName(table.name2) + " ";
    return item;
}

// A join operand: an aliased table or subquery carries its alias in the join.
std::string JoinOperand(const std::vector<QueryDefRow>& tables, const std::string& key) {
    for (const QueryDefRow& table : tables) {
        if (!table.name2.empty() && table.name2 == key) {
            return (IsSubquery(table) ? SubquerySource(table) : BracketedName(table.name1)) +
                   " As " + BracketedName(table.name2);
        }
    }
    return BracketedName(key);
}

// IN 'path' [type] after the tables, when they are read from another database. Access keeps a
// row with neither path nor type in queries that read their own database: it names none. A
// connect string alone (an ODBC or dBASE source) comes with the empty path the syntax needs.
std::string ExternalDatabaseClause(const QueryParts& parts) {
    if (!parts.externalDatabase) return {};
    const QueryDefRow& database = *parts.externalDatabase;
    if (database.name1.empty() && database.expression.empty()) return {};
    std::string clause = "IN " + QuotedSqlText(database.name1);
    if (!database.expression.empty()) clause += " " + BracketedName(database.expression);
    return clause + " ";
}

// The tables and joins, ending in a blank; empty without either.
std::string SourceList(const QueryParts& parts) {
    std::vector<const QueryDefRow*> joins;
    for (const QueryDefRow& join : parts.joins) {
        if (JoinKeyword(join.flag)) joins.push_back(&join);
    }
    auto inAnyJoin = [&joins](const QueryDefRow& table) {
        return std::any_of(joins.begin(), joins.end(), [&](const QueryDefRow* join) {
            return join->name1 == TableKey(table) || join->name2 == TableKey(table);
        });
    };

    // Tables that stand in a join appear there only: listing them again would multiply the rows.
    std::string listed;
    for (const QueryDefRow& table : parts.tables) {
        if (!inAnyJoin(table)) listed += TableItem(table, listed.empty());
    }

    std::vector<JoinGroup> groups;
    auto groupOf = [&groups](const std::string& key) {
        return std::find_if(groups.begin(), groups.end(),
                            [&key](const JoinGroup& group) { return group.Has(key); });
    };
    for (const QueryDefRow* join : joins) {
        auto left = groupOf(join->name1);
        auto right = groupOf(join->name2);
        if (left != groups.end() && left == right) {
            left->conditions.push_back(join->expression);
            continue;
        }
        JoinGroup joined;
        joined.kind = *JoinKeyword(join->flag);
        joined.conditions = {join->expression};
        joined.left = left == groups.end() ? JoinOperand(parts.tables, join->name1)
                                           : "(" + left->Text() + ")";
        joined.right = right == groups.end() ? JoinOperand(parts.tables, join->name2)
                                             : "(" + right->Text() + ")";
        joined.members = {join->name1, join->name2};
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

    std::string joined;
    for (const JoinGroup& group : groups) {
        joined += (joined.empty() ? "" : ",") + group.Text() + " ";
    }
    if (!listed.empty() && !joined.empty()) listed += ",";
    return listed + joined;
}

// The tables and joins with the database they are read from; empty without tables or joins.
std::string FromClause(const QueryParts& parts) {
    const std::string sources = SourceList(parts);
    return sources.empty() ? sources : sources + ExternalDatabaseClause(parts);
}

// " FROM " and the tables, or nothing for a statement of expressions and parameters only.
std::string FromKeywordAndClause(const QueryParts& parts) {
    const std::string from = FromClause(parts);
    return from.empty() ? from : " FROM " + from;
}

std::string ConditionClause(const QueryParts& parts) {
    return parts.condition ? "Where " + *parts.condition : std::string();
}

// Grouping items end in a blank.
std::string GroupingClause(const std::vector<QueryDefRow>& groupings) {
    if (groupings.empty()) return {};
    std::vector<std::string> items;
    for (const QueryDefRow& grouping : groupings) items.push_back(grouping.expression + " ");
    return "Group By " + Joined(items, ",");
}

std::string GroupConditionClause(const QueryParts& parts) {
    return parts.groupCondition ? "Having " + *parts.groupCondition : std::string();
}

// Name1 marks a descending key; the mark belongs to that key alone.
std::string SortClause(const QueryParts& parts) {
    if (parts.sortKeys.empty()) return {};
    std::vector<std::string> items;
    for (const QueryDefRow& key : parts.sortKeys) {
        items.push_back(key.expression + (key.name1.empty() ? "" : " DESC"));
    }
    return "Order By " + Joined(items, ",");
}

// A parameter name in brackets; a form reference such as Forms!F!Box is bracketed part by part,
// the way it is written in the conditions, and a name that holds brackets already stays as it is.
std::string ParameterName(const std::string& name) {
    if (name.find('[') != std::string::npos) return name;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bang = name.find('!'); bang != std::string::npos;
         bang = name.find('!', start)) {
        parts.push_back(name.substr(start, bang - start));
        start = bang + 1;
    }
    parts.push_back(name.substr(start));
    const bool allNamed =
        std::none_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
    if (!allNamed) return BracketedName(name);
    for (std::string& part : parts) part = BracketedName(part);
    return Joined(parts, "!");
}

// A type code the format does not define declares an untyped parameter.
std::string ParameterTypeName(const QueryDefRow& parameter) {
    const auto found =
        std::find_if(kParameterTypes.begin(), kParameterTypes.end(),
                     [&](const ParameterType& type) { return type.code == parameter.flag; });
    if (found == kParameterTypes.end()) return "Value";
    std::string name(found->name);
    const int textSize = LeadingInteger(parameter.lvExtra);
    if (found->code == kTextParameter && textSize > 0) name += "(" + std::to_string(textSize) + ")";
    return name;
}

// PARAMETERS [name] Type, ...; with a blank before the statement, or nothing.
std::string ParametersClause(const QueryParts& parts) {
    if (parts.parameters.empty()) return {};
    std::vector<std::string> items;
    for (const QueryDefRow& parameter : parts.parameters) {
        items.push_back(ParameterName(parameter.name1) + " " + ParameterTypeName(parameter));
    }
    return "PARAMETERS " + Joined(items, ", ") + "; ";
}

// The parameters before a statement, the owner-access option after it and the closing ";".
std::string Finished(const QueryParts& parts, std::string statement) {
    if (parts.Has(kOwnerAccessBit)) AddClause(statement, "WITH OWNERACCESS OPTION");
    return ParametersClause(parts) + statement + ";";
}

// SELECT ... [INTO [t]] FROM ... Where ... Group By ... Having ... Order By ..., without ";":
// the statement that select, make-table, append and crosstab queries are made of.
std::string SelectStatement(const QueryParts& parts, const std::vector<QueryDefRow>& columns,
                            const std::vector<QueryDefRow>& groupings,
                            const std::optional<std::string>& intoTable = std::nullopt) {
    std::string sql = "SELECT " + SelectBody(parts, columns);
    if (intoTable) AddClause(sql, "INTO " + BracketedName(*intoTable));
    sql += FromKeywordAndClause(parts);
    AddClause(sql, ConditionClause(parts));
    AddClause(sql, GroupingClause(groupings));
    AddClause(sql, GroupConditionClause(parts));
    AddClause(sql, SortClause(parts));
    return sql;
}

// ---- One assembler per statement kind ----

std::string AssembleSelect(const QueryParts& parts) {
    return Finished(parts, SelectStatement(parts, RowsWhere(parts.columns, HasPlainFlag),
                                           RowsWhere(parts.groupings, HasPlainFlag)));
}

std::string AssembleMakeTable(const QueryParts& parts) {
    return Finished(
        parts, SelectStatement(parts, RowsWhere(parts.columns, HasPlainFlag),
                               RowsWhere(parts.groupings, HasPlainFlag), parts.statement.name1));
}

// INSERT INTO [t](target columns) followed by VALUES(...) when the columns carry values, else by
// the SELECT whose output is appended.
std::string AssembleAppend(const QueryParts& parts) {
    std::vector<std::string> targets;
    std::vector<std::string> values;
    std::vector<QueryDefRow> selected;
    for (const QueryDefRow& column : parts.columns) {
        if (!column.name2.empty()) targets.push_back(column.name2);
        if ((FlagBits(column) & kAppendValueBit) != 0) {
            values.push_back(column.expression);
        } else {
            selected.push_back(column);
        }
    }
    std::string sql = "INSERT INTO " + BracketedName(parts.statement.name1);
    sql += targets.empty() ? " " : "(" + Joined(targets, ",") + ") ";
    if (!values.empty()) {
        sql += "VALUES(" + Joined(values, ",") + ")";
    } else {
        sql += SelectStatement(parts, selected, RowsWhere(parts.groupings, HasPlainFlag));
    }
    return Finished(parts, sql);
}

std::string AssembleUpdate(const QueryParts& parts) {
    std::vector<std::string> assignments;
    for (const QueryDefRow& column : RowsWhere(parts.columns, HasPlainFlag)) {
        assignments.push_back(column.name2 + "=" + column.expression);
    }
    std::string sql = "Update ";
    if (parts.Has(kDistinctRowBit)) sql += "DISTINCTROW ";
    sql += FromClause(parts) + "SET " + Joined(assignments, ",");
    if (parts.condition) sql += " " + ConditionClause(parts);
    return Finished(parts, sql);
}

std::string AssembleDelete(const QueryParts& parts) {
    std::string sql = "Delete ";
    if (parts.Has(kDistinctRowBit)) sql += "DISTINCTROW ";
    sql += parts.Has(kAllColumnsBit) ? "* " : OutputList(RowsWhere(parts.columns, HasPlainFlag));
    sql += FromKeywordAndClause(parts);
    if (parts.condition) sql += " " + ConditionClause(parts);
    return Finished(parts, sql);
}

// TRANSFORM value SELECT row headings ... Group By row headings ... PIVOT column heading.
std::string AssembleCrosstab(const QueryParts& parts) {
    std::optional<QueryDefRow> value;
    std::optional<QueryDefRow> pivot;
    std::vector<QueryDefRow> rowHeadings;
    for (const QueryDefRow& column : parts.columns) {
        const int bits = FlagBits(column);
        if ((bits & kPivotBit) != 0) {
            pivot = column;
        } else if ((bits & kRowHeadingBit) != 0) {
            rowHeadings.push_back(column);
        } else {
            value = column;
        }
    }
    std::string sql;
    if (value) sql = "TRANSFORM " + OutputItem(*value);
    AddClause(sql, SelectStatement(parts, rowHeadings,
                                   RowsWhere(parts.groupings, [](const QueryDefRow& row) {
                                       return (FlagBits(row) & kRowHeadingBit) != 0;
                                   })));
    if (pivot) AddClause(sql, "PIVOT " + pivot->expression);
    return Finished(parts, sql);
}

// The two parts as stored (each may be a union itself), joined by UNION or UNION ALL, then the
// sort keys of the whole.
std::string AssembleUnion(const QueryParts& parts) {
    const std::string_view keyword = parts.Has(kDistinctBit) ? "UNION" : "UNION ALL";
    std::string sql;
    for (std::string_view alias : kUnionPartAliases) {
        const auto part = std::find_if(parts.tables.rbegin(), parts.tables.rend(),
                                       [&](const QueryDefRow& row) { return row.name2 == alias; });
        if (part == parts.tables.rend()) continue;
        if (!sql.empty()) AddClause(sql, keyword);
        AddClause(sql, TrimmedSql(part->expression));
    }
    AddClause(sql, SortClause(parts));
    return Finished(parts, sql);
}

// The server's own text, as stored; the connection it goes to is no part of it.
std::string AssemblePassThrough(const QueryParts& parts) { return parts.statement.expression; }

// The stored text without its semicolons, none added.
std::string AssembleDataDefinition(const QueryParts& parts) {
    std::string ddl = parts.statement.expression;
    std::erase(ddl, ';');
    return ddl;
}

}  // namespace

int LeadingInteger(std::string_view text) {
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (std::from_chars(first, last, value).ec != std::errc{}) return 0;
    return static_cast<int>(value);
}

std::string RebuildQueryText(std::span<const QueryDefRow> rows) {
    const QueryParts parts = SortIntoParts(rows);
    // A query whose definition is lost still shows the shape of a select, with nothing in it.
    if (!parts.describesAnything) return "SELECT  FROM ;";
    switch (parts.kind) {
        case StatementKind::MakeTable:
            return AssembleMakeTable(parts);
        case StatementKind::Append:
            return AssembleAppend(parts);
        case StatementKind::Update:
            return AssembleUpdate(parts);
        case StatementKind::Delete:
            return AssembleDelete(parts);
        case StatementKind::Crosstab:
            return AssembleCrosstab(parts);
        case StatementKind::DataDefinition:
            return AssembleDataDefinition(parts);
        case StatementKind::PassThrough:
            return AssemblePassThrough(parts);
        case StatementKind::Union:
            return AssembleUnion(parts);
        case StatementKind::Select:
            break;
    }
    return AssembleSelect(parts);
}
