// Table-definition pages: a table's columns and counters, continued over further pages when
// they do not fit in one.
#pragma once

#include <cstdint>
#include <vector>

#include "dao/bytes.h"
#include "dao/schema.h"

namespace tw::dao {

class PageFile;

struct TableCounters {
    std::uint32_t rowCount = 0;
    std::uint32_t lastAutoNumber = 0;
    std::uint32_t usedPagesMap = 0;  // row pointer of the owned-pages usage map
    std::uint32_t freePagesMap = 0;  // row pointer of the free-space usage map
};

// The definition as one logical byte run, first page header included.
Bytes BuildTableDefinition(const TableDef& table, const TableCounters& counters);
// Pages needed for a definition of that many logical bytes.
std::size_t TableDefinitionPageCount(std::size_t logicalSize);
// Writes the definition onto the given pages (as many as TableDefinitionPageCount says).
void WriteTableDefinition(PageFile& file, const std::vector<std::uint32_t>& pages,
                          const Bytes& logical);

struct LoadedTableDefinition {
    TableDef table;
    TableCounters counters;
    std::vector<std::uint32_t> pages;  // definition pages, first to last
};
// Reads a definition back; throws DaoException when the pages are not a definition.
LoadedTableDefinition ReadTableDefinition(const PageFile& file, std::uint32_t firstPage);

}  // namespace tw::dao
