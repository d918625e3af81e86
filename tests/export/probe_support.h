#pragma once
// Running the headless driver and the independent reader (mdbtools) from a test, and reading
// what they print: a small JSON reader for the driver's output, and mdb-export's CSV read back
// by the standard CSV reader.
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "export/csv_read_back.h"

namespace test_probe {

struct CommandResult {
    int exitCode = -1;
    std::string out;
};

// Runs argv (no shell: every argument is passed as it is) and collects its standard output.
CommandResult Run(const std::vector<std::string>& argv);

// Every database file among the fixtures, as paths relative to the fixtures folder.
std::vector<std::string> FixtureFiles();

// mdb-tables -1: the user tables of a file.
std::vector<std::string> MdbUserTables(const std::string& file);
// mdb-export of one table with dates in four-digit years and binary as hex; the header first.
std::vector<test_csv::Record> MdbExport(const std::string& file, const std::string& table);

// A parsed JSON value.
struct Json {
    using Object = std::map<std::string, Json>;
    using Array = std::vector<Json>;
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>,
                 std::shared_ptr<Object>>
        value;

    const Object& object() const { return *std::get<std::shared_ptr<Object>>(value); }
    const Array& array() const { return *std::get<std::shared_ptr<Array>>(value); }
    const std::string& text() const { return std::get<std::string>(value); }
    double number() const { return std::get<double>(value); }
};
// Parses one JSON document; fails the test (and gives null) when it is not valid.
Json ParseJson(const std::string& text);

}  // namespace test_probe
