/*
 * Parses one CREATE TABLE or SELECT statement into the Statement variant. Tokenize first turns the
 * whole text into words, bracketed names, digit runs and one-character symbols, each with its byte
 * offset, and ends the list with an End token. Parser then walks that list by recursive descent,
 * looking one token ahead, or two at a column's type word. Every error is thrown as a DaoException
 * that quotes the source near the current token. For that it uses the stored offsets and a view of
 * the original text, which must outlive the Parser.
 */
#include "dao/sql.h"

#include "dao/dao.h"
#include "jet/format.h"

namespace tw::dao::sql {

namespace {

enum class Tok { Word, Bracketed, Number, Symbol, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;        // word, identifier or symbol
    std::size_t offset = 0;  // in the statement
};

// Bytes 0x80 and above count as word characters, so UTF-8 names pass through whole without being
// decoded.
bool IsWordChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '[') {
            Token t{Tok::Bracketed, {}, i};
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == ']') {
                    if (i + 1 < s.size() && s[i + 1] == ']') {
                        t.text.push_back(']');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.text.push_back(s[i++]);
            }
            if (!closed)
                throw DaoException(
                    "Syntax error: missing ] after the name that starts at position " +
                    std::to_string(t.offset + 1));
            out.push_back(std::move(t));
        } else if (c >= '0' && c <= '9') {
            Token t{Tok::Number, {}, i};
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') t.text.push_back(s[i++]);
            if (i < s.size() && IsWordChar(static_cast<unsigned char>(s[i]))) {
                // Something like 0x1c: keep it together so the message shows it whole.
                t.kind = Tok::Word;
                while (i < s.size() && IsWordChar(static_cast<unsigned char>(s[i])))
                    t.text.push_back(s[i++]);
            }
            out.push_back(std::move(t));
        } else if (IsWordChar(c)) {
            Token t{Tok::Word, {}, i};
            while (i < s.size() && IsWordChar(static_cast<unsigned char>(s[i])))
                t.text.push_back(s[i++]);
            out.push_back(std::move(t));
        } else if (std::string_view("(),;*=-+.").find(static_cast<char>(c)) !=
                   std::string_view::npos) {
            out.push_back(Token{Tok::Symbol, std::string(1, static_cast<char>(c)), i});
            ++i;
        } else {
            throw DaoException("Syntax error: unexpected character '" +
                               std::string(1, static_cast<char>(c)) + "' at position " +
                               std::to_string(i + 1));
        }
    }
    // The End token sits at offset s.size(). Peek clamps to it, so looking past the end keeps
    // returning End instead of leaving the vector.
    out.push_back(Token{Tok::End, {}, s.size()});
    return out;
}

// The word argument must already be upper case, since only the token's letters are folded.
bool KeywordIs(const Token& t, std::string_view word) {
    if (t.kind != Tok::Word || t.text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = t.text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text), m_tokens(Tokenize(text)) {}

    Statement ParseStatement() {
        Statement result;
        if (KeywordIs(Peek(), "CREATE")) {
            Next();
            ExpectKeyword("TABLE");
            result = ParseCreateTable();
        } else if (KeywordIs(Peek(), "SELECT")) {
            Next();
            result = ParseSelect();
        } else {
            Fail("expected CREATE TABLE or SELECT");
        }
        // One trailing semicolon is allowed. Anything after it, a second statement included,
        // fails.
        if (IsSymbol(Peek(), ";")) Next();
        if (Peek().kind != Tok::End) Fail("unexpected text after the end of the statement");
        return result;
    }

private:
    const Token& Peek(std::size_t ahead = 0) const {
        return m_tokens[std::min(m_pos + ahead, m_tokens.size() - 1)];
    }
    const Token& Next() {
        const Token& t = Peek();
        // Next never moves past End, so repeated calls at the end of the text stay there.
        if (m_pos < m_tokens.size() - 1) ++m_pos;
        return t;
    }
    static bool IsSymbol(const Token& t, std::string_view s) {
        return t.kind == Tok::Symbol && t.text == s;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        const Token& t = Peek();
        // The quote is up to 30 bytes of the source, starting at the current token. At End the
        // offset equals the text size, so the message says "the end of the statement" instead.
        std::string excerpt(m_text.substr(t.offset, 30));
        // The message is one line: the statement's own line breaks and tabs read as blanks.
        for (char& c : excerpt)
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        std::string near =
            t.kind == Tok::End ? "the end of the statement" : "\"" + excerpt + "\"";
        throw DaoException("Syntax error: " + what + " near " + near);
    }
    void ExpectKeyword(std::string_view word) {
        if (!KeywordIs(Peek(), word)) Fail("expected " + std::string(word));
        Next();
    }
    void ExpectSymbol(std::string_view s) {
        if (!IsSymbol(Peek(), s)) Fail("expected \"" + std::string(s) + "\"");
        Next();
    }

    // A bracketed name may be a reserved word or contain any character; a bare word must not be
    // one of the five reserved words. So "SELECT [FROM] FROM t" parses, while "SELECT FROM FROM t"
    // fails with "expected a column name or *".
    std::string ParseName(const char* what) {
        const Token& t = Peek();
        if (t.kind == Tok::Bracketed) {
            Next();
            return t.text;
        }
        if (t.kind == Tok::Word && !IsReserved(t)) {
            Next();
            return t.text;
        }
        Fail(std::string("expected ") + what);
    }

    static bool IsReserved(const Token& t) {
        for (const char* w : {"SELECT", "FROM", "WHERE", "CREATE", "TABLE"})
            if (KeywordIs(t, w)) return true;
        return false;
    }

    int ParseSmallInteger(int min, int max, const char* what) {
        const Token& t = Peek();
        // The six-digit cap keeps std::stoi from overflowing before the range check. TEXT(300)
        // passes the cap, then fails with "a text size must lie between 1 and 255", and since Fail
        // comes before Next, the quote starts at the number.
        if (t.kind != Tok::Number || t.text.size() > 6) Fail(std::string("expected ") + what);
        const int v = std::stoi(t.text);
        if (v < min || v > max)
            Fail(std::string(what) + " must lie between " + std::to_string(min) + " and " +
                 std::to_string(max));
        Next();
        return v;
    }

    CreateTable ParseCreateTable() {
        CreateTable ct;
        ct.table = ParseName("a table name");
        ExpectSymbol("(");
        // An empty list "()" is refused here, before ParseColumn would report a missing column
        // name.
        if (IsSymbol(Peek(), ")")) Fail("a table needs at least one column");
        while (true) {
            ct.columns.push_back(ParseColumn());
            if (IsSymbol(Peek(), ",")) {
                Next();
                continue;
            }
            ExpectSymbol(")");
            break;
        }
        return ct;
    }

    // The source text of a column's type, up to the next comma or closing parenthesis.
    std::string TypeTextAt(std::size_t offset) const {
        // Scans the raw text rather than tokens, so the message shows the type as written.
        // Parentheses nest, and the scan ends at a top-level comma or at the ")" that closes the
        // column list. For "DECIMAL(10,2) )" the inner comma is at depth 1 and the first ")"
        // brings the depth back to 0, so the second ")" stops the scan, giving "DECIMAL(10,2)"
        // after trimming.
        std::size_t end = offset;
        int depth = 0;
        while (end < m_text.size()) {
            const char c = m_text[end];
            if (c == '(') ++depth;
            if ((c == ',' && depth == 0) || (c == ')' && depth-- == 0)) break;
            ++end;
        }
        std::string_view s = m_text.substr(offset, end - offset);
        while (!s.empty() &&
               (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t'))
            s.remove_suffix(1);
        return std::string(s);
    }

    ColumnSpec ParseColumn() {
        ColumnSpec c;
        c.name = ParseName("a column name");
        const Token& typeToken = Peek();
        if (typeToken.kind != Tok::Word) Fail("expected a data type for column [" + c.name + "]");
        const std::string word = Upper(typeToken.text);
        using namespace jet;
        using namespace jet::jet4;
        static const std::pair<const char*, std::uint8_t> kTypes[] = {
            {"BIT", kTypeYesNo},           {"BYTE", kTypeByte},
            {"INT", kTypeInteger},         {"LONG", kTypeLongInteger},
            {"COUNTER", kTypeLongInteger}, {"CURRENCY", kTypeCurrency},
            {"SINGLE", kTypeSingle},       {"DOUBLE", kTypeDouble},
            {"DATE", kTypeDateTime},       {"BINARY", kTypeBinary},
            {"TEXT", kTypeText},           {"OLEOBJECT", kTypeOleObject},
            {"MEMO", kTypeMemo},           {"GUID", kTypeGuid},
            {"DECIMAL", kTypeNumeric}};
        // The loop does not stop at a match, but the type words are distinct, so at most one sets
        // the type. COUNTER maps to long integer and is marked auto-number further down.
        bool known = false;
        for (const auto& [name, type] : kTypes)
            if (word == name) {
                c.type = type;
                known = true;
            }
        // A type word must stand alone: "UNKNOWN-DATATYPE = 0x1c" and the like are refused whole.
        const Token& after = Peek(1);
        // Only TEXT, BINARY and DECIMAL may take a parenthesised argument: "LONG(4)" is refused as
        // an unknown type. So is a type word followed by anything but ",", ")" or "(", as in "LONG
        // NOT NULL".
        const bool followedWell =
            IsSymbol(after, ",") || IsSymbol(after, ")") ||
            (IsSymbol(after, "(") && (word == "TEXT" || word == "BINARY" || word == "DECIMAL"));
        // Throws directly rather than through Fail, so the message quotes the whole type text from
        // TypeTextAt instead of 30 bytes from the current token.
        if (!known || !followedWell)
            throw DaoException("Unknown data type \"" + TypeTextAt(typeToken.offset) +
                               "\" for column [" + c.name + "]");
        Next();
        c.autoNumber = word == "COUNTER";
        // DECIMAL alone gives precision 18 and scale 0, DECIMAL(10) gives 10 and 0, and
        // DECIMAL(10,2) gives 10 and 2. The scale may not exceed the precision just parsed.
        if (word == "DECIMAL") {
            c.precision = 18;
            c.scale = 0;
        }
        if (IsSymbol(Peek(), "(")) {
            Next();
            if (word == "TEXT") {
                c.size = ParseSmallInteger(1, 255, "a text size");
            } else if (word == "BINARY") {
                c.size = ParseSmallInteger(1, 510, "a binary size");
            } else {
                c.precision = ParseSmallInteger(1, 28, "a decimal precision");
                c.scale = 0;
                if (IsSymbol(Peek(), ",")) {
                    Next();
                    c.scale = ParseSmallInteger(0, c.precision, "a decimal scale");
                }
            }
            ExpectSymbol(")");
        }
        return c;
    }

    Operand ParseOperand() {
        Operand o;
        bool negative = false;
        // A sign is accepted only directly before a number, so "-col" fails with "expected a
        // number".
        if (IsSymbol(Peek(), "-") || IsSymbol(Peek(), "+")) {
            negative = Next().text == "-";
            if (Peek().kind != Tok::Number) Fail("expected a number");
        }
        const Token& t = Peek();
        if (t.kind == Tok::Number) {
            // Refusing more than 18 digits keeps std::stoll within range, since 18 digits stay
            // below the 64-bit limit.
            if (t.text.size() > 18) Fail("number out of range");
            o.value = std::stoll(t.text) * (negative ? -1 : 1);
            Next();
            return o;
        }
        o.column = ParseName("a column name or a number");
        return o;
    }

    Select ParseSelect() {
        Select s;
        // Star and a column list cannot be mixed: after "*" the next token must be FROM.
        if (IsSymbol(Peek(), "*")) {
            Next();
        } else {
            while (true) {
                s.columns.push_back(ParseName("a column name or *"));
                if (!IsSymbol(Peek(), ",")) break;
                Next();
            }
        }
        ExpectKeyword("FROM");
        s.table = ParseName("a table name");
        if (KeywordIs(Peek(), "WHERE")) {
            Next();
            Operand left = ParseOperand();
            ExpectSymbol("=");
            Operand right = ParseOperand();
            // Two numbers are allowed, which gives a constant condition such as "1 = 1"; two
            // columns are refused.
            if (left.column && right.column) Fail("a condition compares a column with a number");
            s.where = std::make_pair(std::move(left), std::move(right));
        }
        return s;
    }

    std::string_view m_text;
    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
};

}  // namespace

// Each call tokenizes the text afresh, and the Parser's view of the text lives only for this call.
Statement Parse(std::string_view text) { return Parser(text).ParseStatement(); }

}  // namespace tw::dao::sql
