/*
 * Builds the table definitions of the four system tables every new file carries, and the catalog
 * rows a new database starts with. Each definition passes through SystemTable. SystemTable marks
 * the table and its columns as system, sets the minimum stored length of the definition and lays
 * out the columns. The engine adds these definitions when it creates a file and writes the catalog
 * rows at its first commit.
 */
#include "dao/catalog.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

namespace {
// Access's definitions of the system tables (with their indexes) have these lengths, so the
// free-space words of pages 2 to 5 read the same in every Jet 4 file; ours are padded to them.
constexpr std::uint32_t kCatalogDefinitionLength = 1050;
constexpr std::uint32_t kAcesDefinitionLength = 335;
constexpr std::uint32_t kQueriesDefinitionLength = 525;
constexpr std::uint32_t kRelationshipsDefinitionLength = 813;

// LayOutColumns runs only after every column carries the system flag and a cleared extFlags, so
// the layout sees each column's final settings; minDefinitionLength is copied exactly as given.
TableDef SystemTable(std::string name, std::uint32_t definitionLength,
                     std::vector<ColumnDef> columns) {
    TableDef t;
    t.name = std::move(name);
    t.tableType = kTableTypeSystem;
    t.minDefinitionLength = definitionLength;
    t.columns = std::move(columns);
    for (ColumnDef& c : t.columns) {
        c.flags |= kColFlagSystem;
        c.extFlags = 0;  // system texts are stored uncompressed
    }
    LayOutColumns(t);
    return t;
}
}  // namespace

TableDef CatalogTableDef() {
    // Only Id, ParentId, Name, Type, DateCreate, DateUpdate and Flags have counterparts in
    // CatalogEntry; the engine writes the remaining columns as null and refuses values for them.
    return SystemTable(
        "MSysObjects", kCatalogDefinitionLength,
        {MakeColumn("Id", kTypeLongInteger), MakeColumn("ParentId", kTypeLongInteger),
         MakeColumn("Name", kTypeText, 255), MakeColumn("Type", kTypeInteger),
         MakeColumn("DateCreate", kTypeDateTime), MakeColumn("DateUpdate", kTypeDateTime),
         MakeColumn("Owner", kTypeBinary), MakeColumn("Flags", kTypeLongInteger),
         MakeColumn("Database", kTypeMemo), MakeColumn("Connect", kTypeMemo),
         MakeColumn("ForeignName", kTypeText, 255), MakeColumn("RmtInfoShort", kTypeBinary),
         MakeColumn("RmtInfoLong", kTypeOleObject), MakeColumn("Lv", kTypeOleObject),
         MakeColumn("LvProp", kTypeOleObject), MakeColumn("LvModule", kTypeOleObject),
         MakeColumn("LvExtra", kTypeOleObject)});
}

TableDef AcesTableDef() {
    return SystemTable(
        "MSysACEs", kAcesDefinitionLength,
        {MakeColumn("ObjectId", kTypeLongInteger), MakeColumn("SID", kTypeBinary),
         MakeColumn("ACM", kTypeLongInteger), MakeColumn("FInheritable", kTypeYesNo)});
}

TableDef QueriesTableDef() {
    return SystemTable(
        "MSysQueries", kQueriesDefinitionLength,
        {MakeColumn("ObjectId", kTypeLongInteger), MakeColumn("Attribute", kTypeByte),
         MakeColumn("Order", kTypeBinary), MakeColumn("Name1", kTypeText, 255),
         MakeColumn("Name2", kTypeText, 255), MakeColumn("Expression", kTypeMemo),
         MakeColumn("Flag", kTypeInteger), MakeColumn("LvExtra", kTypeLongInteger)});
}

TableDef RelationshipsTableDef() {
    return SystemTable(
        "MSysRelationships", kRelationshipsDefinitionLength,
        {MakeColumn("szRelationship", kTypeText, 255), MakeColumn("grbit", kTypeLongInteger),
         MakeColumn("ccolumn", kTypeLongInteger), MakeColumn("icolumn", kTypeLongInteger),
         MakeColumn("szObject", kTypeText, 255), MakeColumn("szColumn", kTypeText, 255),
         MakeColumn("szReferencedObject", kTypeText, 255),
         MakeColumn("szReferencedColumn", kTypeText, 255)});
}

// Every entry gets now as both its creation and update date and carries the system flag. The
// containers hang under the root id and MSysDb under the databases container. Each system table's
// id is the page of its definition, which is how the engine finds a table from its catalog row.
std::vector<CatalogEntry> StandardCatalogEntries(double now) {
    const auto entry = [now](std::int32_t id, std::int32_t parent, const char* name,
                             std::int16_t type) {
        return CatalogEntry{id, parent, name, type, now, now, kObjectFlagSystem};
    };
    return {
        entry(kTablesContainerId, kRootContainerId, "Tables", kObjectTypeContainer),
        entry(kDatabasesContainerId, kRootContainerId, "Databases", kObjectTypeContainer),
        entry(kRelationshipsContainerId, kRootContainerId, "Relationships", kObjectTypeContainer),
        entry(kDatabaseObjectId, kDatabasesContainerId, "MSysDb", kObjectTypeDatabase),
        entry(static_cast<std::int32_t>(kCatalogPage), kTablesContainerId, "MSysObjects",
              kObjectTypeTable),
        entry(static_cast<std::int32_t>(kAcesPage), kTablesContainerId, "MSysACEs",
              kObjectTypeTable),
        entry(static_cast<std::int32_t>(kQueriesPage), kTablesContainerId, "MSysQueries",
              kObjectTypeTable),
        entry(static_cast<std::int32_t>(kRelationshipsPage), kTablesContainerId,
              "MSysRelationships", kObjectTypeTable),
    };
}

}  // namespace tw::dao
