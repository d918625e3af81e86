// The system catalog (MSysObjects) and the other system tables a Jet 4 file carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dao/schema.h"

namespace tw::dao {

// Fixed places of the system tables' definitions.
inline constexpr std::uint32_t kCatalogPage = jet::kCatalogDefinitionPage;  // MSysObjects
inline constexpr std::uint32_t kAcesPage = 3;                               // MSysACEs
inline constexpr std::uint32_t kQueriesPage = 4;                            // MSysQueries
inline constexpr std::uint32_t kRelationshipsPage = 5;                      // MSysRelationships
// Page 1 holds the file's own map of free pages, as a row of a data page that names itself as
// its owner.
inline constexpr std::uint32_t kGlobalUsageMapPage = 1;
inline constexpr std::uint32_t kFirstFreePage = 6;

// Catalog ids and kinds.
inline constexpr std::int32_t kRootContainerId = 0x0F000000;
inline constexpr std::int32_t kTablesContainerId = 0x0F000001;
inline constexpr std::int32_t kDatabasesContainerId = 0x0F000002;
inline constexpr std::int32_t kRelationshipsContainerId = 0x0F000003;
inline constexpr std::int32_t kDatabaseObjectId = 0x10000000;
inline constexpr std::int32_t kObjectFlagSystem = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kObjectFlagHidden = 0x2;

struct CatalogEntry {
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    std::string name;
    std::int16_t type = 0;
    double dateCreate = 0;
    double dateUpdate = 0;
    std::int32_t flags = 0;
};

TableDef CatalogTableDef();
TableDef AcesTableDef();
TableDef QueriesTableDef();
TableDef RelationshipsTableDef();

// The rows a new database starts with.
std::vector<CatalogEntry> StandardCatalogEntries(double now);

}  // namespace tw::dao
