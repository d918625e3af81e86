#pragma once
// What the tree of the main window shows for a recovered table, its columns and a saved query,
// and the kinds of its nodes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Table;
struct Column;
struct Queries;

inline constexpr std::string_view kTreeRootText = "DATABASE_NAME";
inline constexpr std::string_view kTreeTablesText = "TABLES";
inline constexpr std::string_view kTreeQueriesText = "QUERIES";

struct TableNode {
    std::string m_strName;
    bool m_bBold = false;  // the table has rows
    std::vector<std::string> m_vColumnTexts;
};

// "Name [TEXT(50)]" for a text column, "Notes [MEMO]" for every other type.
std::string ColumnNodeText(const Column& column);

// The node of a table, or nothing for a missing or nameless table or one of the catalog tables
// kept for the query rebuilding.
std::optional<TableNode> DescribeTableNode(const Table* table);

// The node text of a query, or nothing for a missing or nameless one.
std::optional<std::string> DescribeQueryNode(const Queries* query);

// What a node of the tree stands for. It is kept on the node itself: a table or query may be
// named like one of the tree's own nodes ("TABLES", "QUERIES", the database's name).
enum class TreeNodeKind { Root, TablesFolder, Table, Column, QueriesFolder, Query };
