#pragma once
// Saved queries recovered from a scan: one record per query of the catalog, and one per query
// whose definition rows outlived its catalog row.
#include <cstdint>
#include <string>

struct Queries {
    std::int32_t m_nId = -1;  // catalog id (the ObjectId of its definition rows)
    std::string m_strName;    // tree text and .sql file name; provisional when the catalog has none
    std::string m_strQuery;   // rebuilt SQL text
};

// Makes a record that lives until the program ends, so that a pointer kept from an earlier scan
// (the query list g_vQueries, the tree, the export selection) stays valid.
Queries* NewQueryRecord();
