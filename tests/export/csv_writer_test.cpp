/*
 * Tests tw::AppendCsvField against exact expected output, so quoting is checked byte for byte.
 * Going by the cases, a field is quoted when it is empty, holds a comma, quote, CR or LF, or
 * starts or ends with a blank or tab, and inner quotes are doubled. Each special character is also
 * placed at every offset of a 21-byte value, and every other byte value is checked to pass through
 * unquoted. Finally, the case values are joined into two records and parsed with Python's csv
 * reader, which must return them unchanged.
 */
#include "export/csv_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/csv_read_back.h"

namespace {

// why is printed when a case fails; written is the whole text appended to an empty line.
struct FieldCase {
    const char* why;
    std::string value;
    std::string written;
};

const std::vector<FieldCase>& FieldCases() {
    // Built once and shared by two tests.
    static const std::vector<FieldCase> cases = {
        {"plain text is written as it is", "abc", "abc"},
        {"an empty value is quoted: an empty field is a null", "", "\"\""},
        {"a comma is kept inside quotes", " 12,345 ", "\" 12,345 \""},
        {"a line break is kept inside quotes", "a\r\nb", "\"a\r\nb\""},
        {"a lone LF", "a\nb", "\"a\nb\""},
        {"inner quotes are doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a blank at the front", " x", "\" x\""},
        {"a blank at the end", "x ", "\"x \""},
        {"a tab at the end", "x\t", "\"x\t\""},
        {"one blank (a binary value)", " ", "\" \""},
        {"backslashes and apostrophes are not touched", "C:\\p\\\\O'Neil", "C:\\p\\\\O'Neil"},
        {"a blank inside needs no quotes", "a b", "a b"},
        {"UTF-8 text", "Umsätze 😀", "Umsätze 😀"},
    };
    return cases;
}

TEST(CsvWriter, FieldsAreQuotedOnlyWhenAReaderWouldChangeThem) {
    for (const FieldCase& c : FieldCases()) {
        std::string line;
        tw::AppendCsvField(line, c.value);
        EXPECT_EQ(line, c.written) << c.why;
    }
}

// Long values are searched several bytes at a time: a special character is found wherever it
// stands, and no other byte value is taken for one.
TEST(CsvWriter, LongValuesAreQuotedForASpecialCharacterAtAnyPlace) {
    for (const char special : {',', '"', '\r', '\n'}) {
        // Offsets 0 to 20 put the character at every byte of the value, including the first and
        // the last.
        for (std::size_t at = 0; at < 21; ++at) {
            std::string value(21, 'a');
            value[at] = special;
            std::string line;
            tw::AppendCsvField(line, value);
            std::string quoted = value;
            // A quote is doubled in place: with at 0 the value becomes two quotes followed by
            // twenty 'a's, inside the outer quotes.
            if (special == '"') quoted.insert(at, 1, '"');
            EXPECT_EQ(line, '"' + quoted + '"')
                << "character " << int(special) << " at " << at;
        }
    }
    for (int byte = 1; byte < 256; ++byte) {
        const char ch = static_cast<char>(byte);
        if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') continue;
        // Between letters, so that a blank or tab is not at either end.
        const std::string value = "a" + std::string(19, ch) + "a";
        std::string line;
        tw::AppendCsvField(line, value);
        // Unquoted and unchanged.
        EXPECT_EQ(line, value) << "byte " << byte;
    }
}

TEST(CsvWriter, AStandardReaderGetsEveryValueBack) {
    std::vector<std::string> values;
    std::string text;
    for (const FieldCase& c : FieldCases()) {
        // A comma separates the fields, so none goes before the first field.
        if (!values.empty()) text += ',';
        tw::AppendCsvField(text, c.value);
        values.push_back(c.value);
    }
    text += tw::kCsvLineEnd;
    text += text;  // two records
    const auto records = test_csv::ParseWithStandardReader(text);
    // The quoted empty value must come back as an empty field, not be lost.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], values);
    EXPECT_EQ(records[1], values);
}

}  // namespace
