/*
 * Runs programs for the tests and reads what they print. Run starts a program with posix_spawnp,
 * with its standard output sent to a pipe, reads everything and then waits for its exit code.
 * MdbUserTables and MdbExport call mdbtools through Run. MdbExport writes its CSV to a temporary
 * file so the standard CSV reader can parse it. A small recursive-descent JsonReader walks the
 * text with one cursor, and ParseJson turns a parse failure into a test failure.
 */
#include "export/probe_support.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace test_probe {
namespace fs = std::filesystem;

// When the pipe or the spawn fails, the result keeps exit code -1 and empty output.
CommandResult Run(const std::vector<std::string>& argv) {
    CommandResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end; stderr is inherited and not captured.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    // The strings outlive the spawn call, and the const_cast only fits posix_spawn's char* array.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH, so tool names like mdb-tables need no full path.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> FixtureFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(TABLEWRIGHT_FIXTURES)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".mdb" || ext == ".accdb")
            files.push_back(fs::relative(entry.path(), TABLEWRIGHT_FIXTURES).string());
    }
    // Sorting gives a stable order, since directory iteration order is unspecified.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> MdbUserTables(const std::string& file) {
    const CommandResult listed = Run({"mdb-tables", "-1", file});
    EXPECT_EQ(listed.exitCode, 0) << file;
    std::vector<std::string> tables;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) tables.push_back(line);
    return tables;
}

std::vector<test_csv::Record> MdbExport(const std::string& file, const std::string& table) {
    const CommandResult exported =
        Run({"mdb-export", "-b", "hex", "-T", "%m/%d/%Y %H:%M:%S", file, table});
    EXPECT_EQ(exported.exitCode, 0) << file << " " << table;
    // The process id in the name keeps parallel test processes from sharing one temporary file.
    const fs::path temp = fs::temp_directory_path() /
                          ("tw_mdbexport_" + std::to_string(::getpid()) + ".csv");
    std::ofstream(temp, std::ios::binary) << exported.out;
    auto records = test_csv::ParseFileWithStandardReader(temp.string());
    fs::remove(temp);
    return records;
}

namespace {

// Holds a reference to the text, which must outlive the reader; m_pos is the only state, and after
// a false return it is left wherever parsing stopped.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    // Any non-whitespace after the value makes the document invalid.
    bool Document(Json& out) {
        if (!Value(out)) return false;
        Skip();
        return m_pos == m_text.size();
    }

private:
    void Skip() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    bool Take(char ch) {
        Skip();
        if (m_pos < m_text.size() && m_text[m_pos] == ch) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Encodes one code point as UTF-8; for example 0xE9 becomes 0xC3 0xA9.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // Fails only when fewer than four characters remain; the four are read as hexadecimal.
    bool Hex4(unsigned& code) {
        if (m_pos + 4 > m_text.size()) return false;
        code = static_cast<unsigned>(std::stoul(m_text.substr(m_pos, 4), nullptr, 16));
        m_pos += 4;
        return true;
    }
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (m_pos < m_text.size()) {
            const char ch = m_text[m_pos++];
            if (ch == '"') return true;
            if (ch != '\\') {
                out += ch;
                continue;
            }
            if (m_pos >= m_text.size()) return false;
            const char esc = m_text[m_pos++];
            switch (esc) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!Hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                        m_pos += 2;
                        unsigned low = 0;
                        if (!Hex4(low)) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default: out += esc;
            }
        }
        return false;
    }
    bool Value(Json& out) {
        Skip();
        if (m_pos >= m_text.size()) return false;
        const char ch = m_text[m_pos];
        if (ch == '{') {
            ++m_pos;
            auto object = std::make_shared<Json::Object>();
            if (!Take('}')) {
                do {
                    std::string key;
                    Json member;
                    // A repeated key overwrites the earlier member.
                    if (!String(key) || !Take(':') || !Value(member)) return false;
                    (*object)[key] = std::move(member);
                } while (Take(','));
                if (!Take('}')) return false;
            }
            out.value = object;
            return true;
        }
        if (ch == '[') {
            ++m_pos;
            auto array = std::make_shared<Json::Array>();
            if (!Take(']')) {
                do {
                    Json element;
                    if (!Value(element)) return false;
                    array->push_back(std::move(element));
                } while (Take(','));
                if (!Take(']')) return false;
            }
            out.value = array;
            return true;
        }
        if (ch == '"') {
            std::string text;
            if (!String(text)) return false;
            out.value = std::move(text);
            return true;
        }
        // The literals are matched by prefix; the value -1 marks null.
        for (const auto& [word, value] : {std::pair<const char*, int>{"true", 1}, {"false", 0}, {"null", -1}}) {
            if (m_text.compare(m_pos, std::strlen(word), word) == 0) {
                m_pos += std::strlen(word);
                if (value < 0) out.value = nullptr;
                else out.value = value == 1;
                return true;
            }
        }
        std::size_t used = 0;
        try {
            // Anything else is read as a number by stod over the rest of the text, and used
            // advances the cursor past it.
            out.value = std::stod(m_text.substr(m_pos), &used);
        } catch (...) {
            return false;
        }
        m_pos += used;
        return true;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

}  // namespace

// On failure, at most 200 characters of the text are reported, and the default Json holds nullptr,
// the variant's first alternative.
Json ParseJson(const std::string& text) {
    Json out;
    if (!JsonReader(text).Document(out)) {
        ADD_FAILURE() << "not valid JSON: " << text.substr(0, 200);
        return Json{};
    }
    return out;
}

}  // namespace test_probe
