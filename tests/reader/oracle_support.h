/*
 * Runs shell commands and keeps their output and exit code, quotes arguments for the shell, parses
 * JSON into a tree of Json values, parses CSV while keeping quoted and unquoted fields apart, and
 * rewrites control characters in names. ParseJson builds a JsonReader for one text, and the reader
 * descends recursively from Value into String and into nested objects and arrays. A failed member
 * lookup on a Json throws instead of returning an empty value.
 */
#pragma once
// Support for comparing what the headless driver prints with an independent reader's output:
// running a program, reading the driver's JSON, reading CSV, and putting values of both sides
// into one comparable form.
#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oracle {

struct ToolRun {
    std::string out;    // standard output
    int exitCode = -1;  // -1 when the command could not be run or did not exit by itself
};

// Standard output and exit code of a shell command.
inline ToolRun RunToolWithStatus(const std::string& command)
{
    ToolRun run;
    // When popen fails, the result keeps an empty output and an exit code of -1.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n = 0;
        // Reads in 64 KiB chunks until fread returns 0, so output of any length is gathered before
        // pclose waits for the command.
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            run.out.append(buf, n);
        const int status = ::pclose(pipe);
        // A command ended by a signal fails WIFEXITED, so exitCode stays -1.
        if (WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

// Standard output of a shell command.
inline std::string RunTool(const std::string& command) { return RunToolWithStatus(command).out; }

// Wraps the text in single quotes and turns each embedded quote into close, escaped quote, reopen.
// For example it's becomes 'it'\''s', and an empty text becomes ''.
inline std::string ShellQuoted(std::string_view s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// ---------------------------------------------------------------------------------------------
// JSON, as much as the driver prints: objects, arrays, strings, numbers, true, false, null.

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    struct Member;  // a named member; a pair of an incomplete Json does not compile everywhere
    std::vector<Member> members;

    const Json& operator[](std::string_view key) const;
};

struct Json::Member {
    std::string key;
    Json value;
};

// A linear search over members in the order they were read, so the first member with a repeated
// key wins. An absent key throws std::runtime_error.
inline const Json& Json::operator[](std::string_view key) const
{
    for (const Member& member : members)
        if (member.key == key)
            return member.value;
    throw std::runtime_error("no member " + std::string(key));
}

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_s(text) {}

    // The one value the text holds; throws on malformed text or trailing bytes.
    Json ReadDocument()
    {
        // Value reads exactly one value, and the check after Space rejects anything but whitespace
        // after it.
        Json v = Value();
        Space();
        if (m_i != m_s.size())
            Fail("trailing bytes");
        return v;
    }

private:
    [[noreturn]] void Fail(const char* what) const
    {
        throw std::runtime_error(std::string("bad JSON: ") + what + " at " + std::to_string(m_i));
    }
    void Space()
    {
        while (m_i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_i])))
            ++m_i;
    }
    // Skips whitespace before comparing, so Expect also tolerates whitespace before the character
    // it requires.
    bool Take(char c)
    {
        Space();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Take(c))
            Fail("unexpected character");
    }
    // Encodes one code point as one to four UTF-8 bytes. For example 0xE9 gives 0xC0|(0xE9>>6) =
    // 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    static void AppendUtf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    std::string String()
    {
        Expect('"');
        std::string out;
        // Stops at the closing quote or at the end of the text; in the second case the Expect
        // after the loop throws.
        while (m_i < m_s.size() && m_s[m_i] != '"') {
            const unsigned char c = static_cast<unsigned char>(m_s[m_i++]);
            // Bytes below 0x20 must be escaped inside a JSON string, so a raw one is rejected.
            if (c < 0x20)
                Fail("raw control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_i >= m_s.size())
                Fail("cut escape");
            const char e = m_s[m_i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (m_i + 4 > m_s.size())
                    Fail("cut \\u escape");
                const unsigned cp = static_cast<unsigned>(std::stoul(std::string(m_s.substr(m_i, 4)), nullptr, 16));
                m_i += 4;
                AppendUtf8(out, cp);
                break;
            }
            default: Fail("unknown escape");
            }
        }
        Expect('"');
        return out;
    }
    Json Value()
    {
        Space();
        Json v;
        if (m_i >= m_s.size())
            Fail("no value");
        const char c = m_s[m_i];
        // Members are kept in a vector in text order, and a repeated key is stored again rather
        // than replaced.
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++m_i;
            // Take handles the empty object; otherwise members separated by commas are read until
            // no comma follows.
            if (Take('}'))
                return v;
            do {
                Space();
                std::string key = String();
                Expect(':');
                v.members.push_back(Json::Member{std::move(key), Value()});
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            v.kind = Json::Kind::Array;
            ++m_i;
            if (Take(']'))
                return v;
            do {
                v.items.push_back(Value());
            } while (Take(','));
            Expect(']');
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = String();
        } else if (m_s.substr(m_i, 4) == "true" || m_s.substr(m_i, 5) == "false") {
            v.kind = Json::Kind::Bool;
            v.boolean = c == 't';
            m_i += v.boolean ? 4 : 5;
        } else if (m_s.substr(m_i, 4) == "null") {
            m_i += 4;
        } else {
            v.kind = Json::Kind::Number;
            std::size_t used = 0;
            // Any other character is read as a number by std::stod over at most the next 32
            // characters. The position moves by the characters stod used, and stod throws when
            // none form a number.
            v.number = std::stod(std::string(m_s.substr(m_i, 32)), &used);
            m_i += used;
        }
        return v;
    }

    // Only a view is held, so the text must outlive the reader; ParseJson's reader lives only for
    // the call.
    std::string_view m_s;
    std::size_t m_i = 0;
};

inline Json ParseJson(std::string_view text) { return JsonReader(text).ReadDocument(); }

// ---------------------------------------------------------------------------------------------
// CSV as mdb-export writes it: comma-separated, fields in double quotes may hold commas, line
// breaks and doubled quotes. A quoted empty field (an empty text) differs from an unquoted one
// (NULL).

struct CsvField {
    std::string text;
    bool quoted = false;
};
using CsvRecord = std::vector<CsvField>;

// A character-by-character state machine. A CR LF pair counts as one line break, an empty line
// gives a record of one empty unquoted field, and a trailing line break adds no empty record.
inline std::vector<CsvRecord> ParseCsv(std::string_view s)
{
    std::vector<CsvRecord> records;
    CsvRecord record;
    CsvField field;
    bool inQuotes = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inQuotes) {
            // Inside quotes a doubled quote yields one quote, and a single quote ends the quoting.
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                field.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field.text += c;
            }
        } else if (c == '"' && !fieldStarted) {
            inQuotes = true;
            field.quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field = {};
            fieldStarted = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            record.push_back(std::move(field));
            records.push_back(std::move(record));
            record = {};
            field = {};
            fieldStarted = false;
        } else {
            field.text += c;
            fieldStarted = true;
        }
    }
    // The last record is kept even without a final line break, and input ending in a comma adds a
    // last empty field.
    if (fieldStarted || !record.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

// The column-name rule of the reader applied to a UTF-8 name: a control character (below 0x20,
// and 0x7F) becomes "_", every other character stays.
inline std::string CleanedName(const std::string& utf8)
{
    // Works byte by byte, so the bytes of multi-byte UTF-8 characters, all 0x80 or above, are
    // never touched.
    std::string out = utf8;
    for (char& ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            ch = '_';
    }
    return out;
}

}  // namespace oracle
