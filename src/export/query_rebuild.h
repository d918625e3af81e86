#pragma once
// Rebuilds the SQL text of a saved query from its query-definition rows (one row per element:
// statement kind, parameters, options, tables, output columns, joins, condition, grouping, group
// condition, sort keys). The rows arrive as plain records so the rules can be applied to rows from
// any source.
#include <span>
#include <string>
#include <string_view>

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

// The statement the rows describe, as Access shows it: the rows are sorted into clauses once, then
// the statement kind of the Attribute 1 row picks the assembly (select when there is none).
std::string RebuildQueryText(std::span<const QueryDefRow> rows);
