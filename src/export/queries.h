#pragma once
// Saved queries recovered from a scan: one record per query found in the catalog.
#include <cstdint>
#include <string>
#include <vector>

struct Queries {
    std::int32_t m_nId = -1;  // catalog id; 0 when the catalog row carried no query definition
    std::string m_strName;    // tree text and .sql file name
    std::string m_strQuery;   // rebuilt SQL text; empty when the query was not rebuilt
};

// The queries of the last scan, in the order the catalog returned them. The records behind the
// pointers live until the program ends, so a pointer kept from an earlier scan stays valid.
extern std::vector<Queries*> g_vQueries;

// Makes a record that lives until the program ends.
Queries* NewQueryRecord();
