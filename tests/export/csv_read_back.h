#pragma once
// Reads CSV text back with an independent, standard reader (Python's csv module), so that the
// files we write are judged by what a real CSV consumer sees.
#include <string>
#include <vector>

namespace test_csv {

using Record = std::vector<std::string>;

// Records of `text` as Python's csv.reader returns them. Fails the test when the reader fails.
std::vector<Record> ParseWithStandardReader(const std::string& text);
// The same for a file.
std::vector<Record> ParseFileWithStandardReader(const std::string& path);
// The same for many files with one start of the reader.
std::vector<std::vector<Record>> ParseFilesWithStandardReader(
    const std::vector<std::string>& paths);

}  // namespace test_csv
