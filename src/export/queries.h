#pragma once
// Saved queries recovered from a scan: one record per query found in the catalog.
#include <cstdint>
#include <string>

struct Queries {
    std::int32_t m_nId = -1;  // catalog id; 0 when the catalog row carried no query definition
    std::string m_strName;    // tree text and .sql file name
    std::string m_strQuery;   // rebuilt SQL text; empty when the query was not rebuilt
};

// Makes a record that lives until the program ends, so that a pointer kept from an earlier scan
// (the query list g_vQueries, the tree, the export selection) stays valid.
Queries* NewQueryRecord();
