/*
 * Checks the tokenizer CStrTok under its three switches (whole-string or character-set delimiter,
 * empty tokens kept, delimiters returned as tokens), then pins down how it edits the caller's
 * buffer. Split runs one full GetFirst/GetNext pass and then calls Break, after which the buffer
 * must equal its starting text. The remaining tests require three things: only the character after
 * each token is zeroed, the next call or a new buffer puts that character back, and a destroyed
 * tokenizer leaves its last zero in place.
 */
#include "foundations/strtok.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The row separator used by the row-mode cases; its own prefixes reappear below as values that
// must not be taken for a separator.
constexpr const char* kRowSeparator = "@##@#$~##%";

struct Mode {
    bool delimIsString;
    bool emptyTokens;
    bool delimsAsTokens;
};

constexpr Mode kRowMode{true, false, false};

struct TokenCase {
    const char* name;
    Mode mode;
    std::string text;
    const char* delim;
    std::vector<std::string> tokens;  // then null
};

// Each token is copied into a std::string before the next call, because the returned pointer aims
// into the buffer the tokenizer keeps editing.
std::vector<std::string> Split(const Mode& mode, std::string& buffer, const char* delim) {
    CStrTok tok;
    tok.m_bDelimIsString = mode.delimIsString;
    tok.m_bEmptyTokens = mode.emptyTokens;
    tok.m_bDelimsAsTokens = mode.delimsAsTokens;
    std::vector<std::string> out;
    for (char* t = tok.GetFirst(buffer.data(), delim); t != nullptr; t = tok.GetNext(delim)) {
        out.emplace_back(t);
        if (out.size() > 100) break;  // a scan that never ends shows as a long list, not a hang
    }
    // Once exhausted it stays exhausted.
    EXPECT_EQ(tok.GetNext(delim), nullptr);
    // The table test relies on Break to get the text back unchanged; without it the last
    // terminator stays in the buffer, as DestructorLeavesTheBufferAsItIs shows.
    tok.Break();
    return out;
}

TEST(CStrTok, SplitsInEveryMode) {
    const std::string sep = kRowSeparator;
    // In the partial-separator case, "v@##@#" matches only the start of the separator, so those
    // characters stay in the value and the split happens only at the full separator.
    const std::vector<TokenCase> cases = {
        {"value, separator, value, separator: two values",
         kRowMode,
         "ab" + sep + "cd" + sep,
         kRowSeparator,
         {"ab", "cd"}},
        {"two leading separators then a value: the value alone",
         kRowMode,
         sep + sep + "xyz",
         kRowSeparator,
         {"xyz"}},
        {"empty buffer: null at once", kRowMode, "", kRowSeparator, {}},
        {"only separators: null at once", kRowMode, sep + sep, kRowSeparator, {}},
        {"text without separator: one token", kRowMode, "plain", kRowSeparator, {"plain"}},
        {"adjacent separators are skipped, later values move forward",
         kRowMode,
         "a" + sep + sep + "b" + sep,
         kRowSeparator,
         {"a", "b"}},
        {"a value ending in the start of the separator keeps it",
         kRowMode,
         "v@##@#" + sep + "w@##",
         kRowSeparator,
         {"v@##@#", "w@##"}},
        {"a deleted-row marker stays on the following value",
         kRowMode,
         "1" + sep + "PlovexDeleted2" + sep + "PlovexDeleted",
         kRowSeparator,
         {"1", "PlovexDeleted2", "PlovexDeleted"}},
        {"empty tokens, delimiter \"@@\": a, empty, b",
         {true, true, false},
         "a@@@@b",
         "@@",
         {"a", "", "b"}},
        {"empty tokens, delimiter at the end: an empty last token",
         {true, true, false},
         "a@@",
         "@@",
         {"a", ""}},
        {"character set \" ,\": the two letters",
         {false, false, false},
         " a,, b",
         " ,",
         {"a", "b"}},
        {"character set with empty tokens", {false, true, false}, ",a,,b", ",", {"", "a", "", "b"}},
        {"character set, delimiters as tokens", {false, false, true}, "a,b", ",", {"a", ",", "b"}},
        {"character set, delimiters as tokens, runs",
         {false, false, true},
         ",,ab,",
         ",",
         {",", ",", "ab", ","}},
        {"whole string, delimiters as tokens",
         {true, false, true},
         "x<>y<><>",
         "<>",
         {"x", "<>", "y", "<>", "<>"}},
        {"empty whole-string delimiter: the text is one token", kRowMode, "abc", "", {"abc"}},
        {"empty character set: the text is one token", {false, false, false}, "a b", "", {"a b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.text;
        EXPECT_EQ(Split(c.mode, buffer, c.delim), c.tokens);
        EXPECT_EQ(buffer, c.text) << "Break() must leave the buffer intact";
    }
}

TEST(CStrTok, NullBufferGivesNull) {
    CStrTok tok;
    tok.m_bDelimIsString = true;
    EXPECT_EQ(tok.GetFirst(nullptr, kRowSeparator), nullptr);
    EXPECT_EQ(tok.GetNext(kRowSeparator), nullptr);
}

TEST(CStrTok, OverwritesOnlyTheCharacterAfterTheToken) {
    std::string buffer = std::string("ab") + kRowSeparator + "cd";
    CStrTok tok;
    tok.m_bDelimIsString = true;
    char* first = tok.GetFirst(buffer.data(), kRowSeparator);
    ASSERT_EQ(first, buffer.data());
    EXPECT_STREQ(first, "ab");
    // With "ab" followed by the separator, GetFirst returns the buffer's start and zeroes only
    // index 2, the separator's first character; index 3 onward still holds the rest of the
    // separator and "cd".
    EXPECT_EQ(buffer.substr(3), std::string(kRowSeparator + 1) + "cd");
    char* second = tok.GetNext(kRowSeparator);
    // The second token starts right after the whole separator, at 2 plus the separator's length,
    // and by then the zero at index 2 is restored.
    EXPECT_EQ(second, buffer.data() + 2 + std::string(kRowSeparator).size());
    EXPECT_EQ(buffer, std::string("ab") + kRowSeparator + "cd");
}

TEST(CStrTok, StartingASecondBufferRestoresTheFirst) {
    const std::string original = std::string("one") + kRowSeparator + "two";
    std::string first = original;
    std::string second = "other";
    CStrTok tok;
    tok.m_bDelimIsString = true;
    EXPECT_STREQ(tok.GetFirst(first.data(), kRowSeparator), "one");
    EXPECT_NE(first, original);
    EXPECT_STREQ(tok.GetFirst(second.data(), kRowSeparator), "other");
    EXPECT_EQ(first, original);
}

TEST(CStrTok, SetStringRestoresAndRestarts) {
    std::string buffer = "a,b,c";
    CStrTok tok;
    EXPECT_STREQ(tok.GetFirst(buffer.data(), ","), "a");
    // SetString puts back the zero written after "a" and restarts at offset 2, so GetNext yields
    // "b" and then "c".
    tok.SetString(buffer.data() + 2);
    EXPECT_EQ(buffer, "a,b,c");
    EXPECT_STREQ(tok.GetNext(","), "b");
    EXPECT_STREQ(tok.GetNext(","), "c");
    EXPECT_EQ(tok.GetNext(","), nullptr);
}

TEST(CStrTok, DestructorLeavesTheBufferAsItIs) {
    std::string buffer = "a,b";
    {
        CStrTok tok;
        EXPECT_STREQ(tok.GetFirst(buffer.data(), ","), "a");
    }
    // With no Break, the comma after "a" stays zeroed, so the buffer reads a, a zero byte, b.
    EXPECT_EQ(buffer, std::string("a\0b", 3));
}

// The separator test must stop at the buffer's end: an exact-size heap copy lets the address
// sanitizer catch any read past it.
TEST(CStrTok, NeverReadsPastTheBuffer) {
    const std::vector<std::string> texts = {"v@##@#", "@", "@##@#$~##",
                                            "x" + std::string(kRowSeparator)};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        std::vector<char> exact(text.begin(), text.end());
        exact.push_back('\0');
        CStrTok tok;
        tok.m_bDelimIsString = true;
        std::vector<std::string> got;
        for (char* t = tok.GetFirst(exact.data(), kRowSeparator); t; t = tok.GetNext(kRowSeparator))
            got.emplace_back(t);
        ASSERT_FALSE(got.empty());
        // The first token is the text up to the first full separator; when there is none, find
        // gives npos and substr takes the whole text.
        EXPECT_EQ(got.front(), text.substr(0, text.find(kRowSeparator)));
    }
}

}  // namespace
