#pragma once
// Writing a saved query's SQL text to its .sql file in the "Queries" folder of an export.
#include <map>
#include <string>
#include <string_view>

#include "export/queries.h"

// Sub-folder of the export root that holds the .sql files.
inline constexpr std::string_view kQueriesFolder = "Queries";

// Remembers which query each file was written for, so that a file left from earlier is replaced
// while two queries whose names give the same file name are both kept.
class QueryFileWriter {
public:
    // Writes "\n\n" and the query's text, every line feed stored as CR LF, to
    // exportRoot/Queries/<safe name>.sql. Nothing is written when the export root is missing (it
    // is made, empty) or the file cannot be created.
    void Write(const std::string& exportRoot, const Queries& query);

private:
    std::map<std::string, const Queries*> m_mapWrittenFor;  // path -> query written there
};
