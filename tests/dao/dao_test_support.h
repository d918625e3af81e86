// Helpers for the database engine tests: a temporary folder, running the mdbtools readers and
// parsing their CSV output.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tw::dao::test_support {

class TempFolder {
public:
    TempFolder()
    {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() / ("tw_dao_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ShellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Runs a command and gives its standard output; exit status in *status.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = ::pclose(p);
    if (status) *status = rc;
    return out;
}

inline bool HaveMdbTools()
{
    int status = 0;
    RunCommand("command -v mdb-export", &status);
    return status == 0;
}

using CsvRow = std::vector<std::optional<std::string>>;

// CSV as mdb-export writes it: fields optionally quoted with '"', quotes doubled inside. An
// empty unquoted field (a NULL) is nullopt.
inline std::vector<CsvRow> ParseCsv(const std::string& text)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false, any = false, wasQuoted = false;
    const auto take = [&] {
        if (field.empty() && !wasQuoted) row.push_back(std::nullopt);
        else row.push_back(field);
        field.clear();
        wasQuoted = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            wasQuoted = true;
            any = true;
        } else if (c == ',') {
            take();
        } else if (c == '\n') {
            take();
            rows.push_back(row);
            row.clear();
            any = false;
        } else if (c != '\r') {
            field += c;
            any = true;
        }
    }
    if (any || !row.empty()) {
        take();
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<CsvRow> MdbExport(const std::string& file, const std::string& table)
{
    return ParseCsv(RunCommand("mdb-export -b hex -T '%m/%d/%Y %H:%M:%S' " + ShellQuote(file) + " " + ShellQuote(table)));
}

}  // namespace tw::dao::test_support
