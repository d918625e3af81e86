// Helpers for the database engine tests: a temporary folder, running the mdbtools readers and
// parsing their CSV output.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tw::dao::test_support {

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("tw_dao_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a command and gives its standard output; exit status in *status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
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

inline bool HaveMdbTools() {
    int status = 0;
    RunCommand("command -v mdb-export", &status);
    return status == 0;
}

using CsvRow = std::vector<std::optional<std::string>>;

// CSV as mdb-export writes it: fields optionally quoted with '"', quotes doubled inside. An
// empty unquoted field (a NULL) is nullopt.
inline std::vector<CsvRow> ParseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false, any = false, wasQuoted = false;
    const auto take = [&] {
        if (field.empty() && !wasQuoted)
            row.push_back(std::nullopt);
        else
            row.push_back(field);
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

inline std::vector<CsvRow> MdbExport(const std::string& file, const std::string& table) {
    return ParseCsv(RunCommand("mdb-export -b hex -T '%m/%d/%Y %H:%M:%S' " + ShellQuote(file) +
                               " " + ShellQuote(table)));
}

inline std::string SurrogatesAsQuestionMarks(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xF8) == 0xF0) {
            out += "??";
            i += 3;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

inline std::string UpperHex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Compares a value as mdb-export (-b hex, four-digit years) shows it with the text the engine
// took (in its canonical form); "" when they agree. The allowances are mdbtools' own ways.
inline std::string MdbCellMismatch(const std::string& typeWord, const std::string& expected,
                                   const std::optional<std::string>& cell) {
    const auto differ = [&](const std::string& want) {
        if (cell && *cell == want) return std::string();
        return "mdbtools shows " +
               (cell
                    ? "\"" + cell->substr(0, 60) + "\" (" + std::to_string(cell->size()) + " bytes)"
                    : std::string("NULL")) +
               ", expected \"" + want.substr(0, 60) + "\" (" + std::to_string(want.size()) +
               " bytes)";
    };
    const std::string type = typeWord.substr(0, typeWord.find('('));
    if (expected == "NULL") return cell ? differ("NULL") : "";
    if (expected.empty() && !cell) return "";  // a zero-length text shows as empty
    if (type == "BINARY" || type == "OLEOBJECT") {
        std::string upper = expected;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // A binary (not OLE) value shows only up to its first zero byte.
        for (size_t k = 0; type == "BINARY" && k + 1 < upper.size(); k += 2)
            if (upper.compare(k, 2, "00") == 0) {
                upper.resize(k);
                break;
            }
        if (upper.empty() && !cell) return "";
        return differ(upper);
    }
    if (!cell) return differ(expected);
    if (type == "SINGLE") {  // printed with fewer digits than a single needs
        const float got = std::stof(*cell), want = std::stof(expected);
        return std::fabs(got - want) <= std::fabs(want) * 2e-7f ? "" : differ(expected);
    }
    if (type == "DOUBLE") {
        // 16 significant digits: the largest double prints beyond range.
        const double got = std::strtod(cell->c_str(), nullptr), want = std::stod(expected);
        if (std::isinf(got))
            return std::fabs(want) == std::numeric_limits<double>::max() ? "" : differ(expected);
        return std::fabs(got - want) <= std::fabs(want) * 1e-15 ? "" : differ(expected);
    }
    if (type == "DATE") {
        const int year = std::stoi(expected.substr(6, 4));
        return year >= 1900 && year < 4000 ? differ(expected) : "";  // formatted from 1900 on only
    }
    if (type == "GUID") {
        std::string text = expected;  // shown as the hex of its text, without the last dash
        text.erase(24, 1);
        return differ(UpperHex(text));
    }
    if (type == "TEXT" || type == "MEMO") return differ(SurrogatesAsQuestionMarks(expected));
    return differ(expected);
}

}  // namespace tw::dao::test_support
