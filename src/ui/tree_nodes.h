#pragma once
// What the tree of the main window shows for a recovered table, its columns and a saved query,
// and how a selected node is recognised from its texts.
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

// The node of a table, or nothing for a missing or nameless table or a copied system table
// (its name begins with "ASys").
std::optional<TableNode> DescribeTableNode(const Table* table);

// The node text of a query, or nothing for a missing or nameless one.
std::optional<std::string> DescribeQueryNode(const Queries* query);

enum class TreeSelection { Ignored, TableNode, QueryNode };

// Which kind of node was selected, from the texts of the node, its parent and the root.
TreeSelection ClassifyTreeSelection(std::string_view node, std::string_view parent,
                                    std::string_view root);
