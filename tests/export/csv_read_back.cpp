/*
 * Reads CSV back by running Python's csv module in a child process through popen, with the reader
 * script and every path shell-quoted on one command line. The child's whole standard output is
 * collected into one string and then decoded into one list of records per file.
 * ParseWithStandardReader writes its text to a temporary file and goes through
 * ParseFileWithStandardReader, which wraps the many-file call. Problems are reported as gtest
 * failures, not thrown, so callers always get a result back.
 */
#include "export/csv_read_back.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "reader/oracle_support.h"

namespace test_csv {
namespace {

// Each record is printed as its fields, each as a byte count and the bytes, so that any byte
// (commas, line breaks, zero bytes) comes back unchanged without a JSON parser.
constexpr const char* kReader = R"(
import csv, sys
# A memo field may hold far more than the module's default limit of 128 KiB.
csv.field_size_limit(sys.maxsize)
out = sys.stdout.buffer
for path in sys.argv[1:]:
    out.write(b'F\n')
    with open(path, newline='', encoding='utf-8', errors='surrogateescape') as f:
        for row in csv.reader(f, strict=True):
            out.write(b'R%d\n' % len(row))
            for field in row:
                data = field.encode('utf-8', 'surrogateescape')
                out.write(b'%d:' % len(data)); out.write(data)
)";

// Splits the reader's output, where "F\n" starts a file, "R<count>\n" starts a record, and each
// field is "<length>:<bytes>". For example, the record ["a,b", ""] arrives as "R2\n3:a,b0:". The
// bytes are taken by length, so a newline or colon inside a field is never read as framing.
std::vector<std::vector<Record>> Decode(const std::string& out) {
    std::vector<std::vector<Record>> files;
    std::size_t pos = 0;
    while (pos < out.size()) {
        if (out[pos] == 'F') {
            files.emplace_back();
            // Skips the 'F' together with its newline.
            pos += 2;
            continue;
        }
        // A record before any file, or an unknown byte, ends decoding; the records decoded so far
        // are kept.
        if (out[pos] != 'R' || files.empty()) {
            ADD_FAILURE() << "unexpected reader output at " << pos;
            break;
        }
        const std::size_t nl = out.find('\n', pos);
        const int count = std::stoi(out.substr(pos + 1, nl - pos - 1));
        pos = nl + 1;
        Record record;
        for (int i = 0; i < count; ++i) {
            const std::size_t colon = out.find(':', pos);
            // The length counts UTF-8 bytes (encoded with surrogateescape), which matches byte
            // offsets in std::string.
            const std::size_t length = std::stoul(out.substr(pos, colon - pos));
            record.push_back(out.substr(colon + 1, length));
            pos = colon + 1 + length;
        }
        files.back().push_back(std::move(record));
    }
    return files;
}

}  // namespace

std::vector<std::vector<Record>> ParseFilesWithStandardReader(
    const std::vector<std::string>& paths) {
    std::string command = "python3 -c " + oracle::ShellQuoted(kReader);
    for (const std::string& path : paths) command += " " + oracle::ShellQuoted(path);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run python3";
        return {};
    }
    std::string out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose waits for the child to finish; a nonzero exit, such as a strict-mode parse error,
    // fails the test.
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the CSV reader failed";
    auto files = Decode(out);
    // Resizing keeps one entry per path, so front() in the single-file call never reads an empty
    // vector.
    if (files.size() != paths.size()) {
        ADD_FAILURE() << "the CSV reader read " << files.size() << " of " << paths.size()
                      << " files";
        files.resize(paths.size());
    }
    return files;
}

std::vector<Record> ParseFileWithStandardReader(const std::string& path) {
    return ParseFilesWithStandardReader({path}).front();
}

std::vector<Record> ParseWithStandardReader(const std::string& text) {
    // The name depends only on the process id, so each call writes the file and removes it before
    // returning.
    const auto path =
        std::filesystem::temp_directory_path() / ("tw_csv_" + std::to_string(::getpid()) + ".csv");
    // Binary mode writes the line endings exactly as given.
    std::ofstream(path, std::ios::binary) << text;
    auto records = ParseFileWithStandardReader(path.string());
    std::filesystem::remove(path);
    return records;
}

}  // namespace test_csv
