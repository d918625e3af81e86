// Memo and OLE values: inline data, one long-value row and chains of them, on files of
// long-value pages built in the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include "decoded_value.h"
#include "foundations/executionlog.h"
#include "support/long_value_file.h"

using namespace test_lval;

namespace {

// Widens each byte to a little-endian UTF-16 code unit with a zero high byte, so "Hi" becomes 48
// 00 69 00; a byte above 0x7F becomes the code point of the same number.
Bytes Utf16(const std::string& ascii) {
    Bytes out;
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// Copies the bytes unchanged, so an escape such as "\xFC" stays one byte; the Jet3 and compressed
// cases rely on that.
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Places the value at offset 200 of a zeroed page and passes its size as the length. The text
// starts as "untouched", so a call that neither sets a value nor marks it null shows up as a
// mismatch instead of passing as an empty or null result.
std::optional<std::string> Memo(Engine& engine, const Bytes& value) {
    PageBuffer page{};
    std::copy(value.begin(), value.end(), page.begin() + 200);
    DecodedValue text;
    text.Set("untouched");
    engine.MemoToString(page, 200, text, static_cast<int>(value.size()));
    return AsOptional(text);
}

// One decoding case: a label printed on failure, the stored value handed to the engine, and the
// expected text.
struct ValueCase {
    const char* what;
    Bytes value;
    std::optional<std::string> text;  // std::nullopt: null
};

// Every case runs on the same engine and is checked on its own, so one failing case does not hide
// the rest.
void CheckMemos(Engine& engine, std::initializer_list<ValueCase> cases) {
    for (const ValueCase& c : cases) {
        EXPECT_EQ(Memo(engine, c.value), c.text) << c.what;
    }
}

// Reads a file as raw bytes; a path that cannot be opened gives an empty result.
Bytes ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same bytes as a string, for the page-list text files.
std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadWhole(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// In every Header call the first number is the value's length in stored bytes and the second the
// form bits, 0x80 inline, 0x40 one row and 0x00 a chain, as the case labels use them; a row and a
// page follow.
TEST(MemoValues, InlineAndSingleRowForms) {
    test_bytes::ScratchDir dir;
    // The file and the engine take the same number; the Jet3 test uses 3 for both.
    LongValueFile file(4);
    // AddRow returns the row's index on its page; three rows go onto page 5, so row 3 later lies
    // past that page's row count.
    const int hello = file.AddRow(5, Utf16("Hello memo"));
    // The 0xFF 0xFE mark makes the rest one byte per character: the row holds 2 + 6 bytes,
    // matching the length 8 of its case.
    const int compressed = file.AddRow(5, Cat({0xFF, 0xFE}, Ascii("packed")));
    const int damaged = file.AddRow(5, Utf16("lost"));
    file.SetSlot(5, damaged, 0x1FFF);  // a start beyond the page
    file.AddRow(6, Utf16("plain page"));
    // Page 6 keeps its row bytes but loses the long-value tag, so a lookup there must fail
    // although the row itself is intact.
    file.MakePlain(6);
    const int freed = file.AddRow(7, {});
    file.SetSlot(7, freed, 0xD000);  // freed: flags and the page size as its start
    // Its case asks for 34 bytes, exactly its 17 characters, and the text must end at the page's
    // end rather than be cut by the freed row before it.
    const int afterFreed = file.AddRow(7, Utf16("after a freed row"));
    Engine engine(4);
    // Install comes after every row and slot change, handing the finished file to the engine
    // through the scratch folder.
    file.Install(dir, engine);

    // Lengths count stored bytes: Header(20) over "Hello memo" gives all 10 characters, Header(10)
    // only "Hello". A length of 16 MiB or more is no failure; the row's own bytes come back. Flags
    // 0xC0 produce an error text rather than null, while an 11-byte value is null. An inline
    // length of 0 and a value of no bytes both give "" and not null, and texts such as "#MEMO" or
    // "NULL" stay values.
    CheckMemos(
        engine,
        {
            {"inline UTF-16", Cat(Header(4, 0x80, 0, 0), Utf16("Hi")), "Hi"},
            {"inline compressed", Cat(Header(5, 0x80, 0, 0), {0xFF, 0xFE, 'a', 'b', 'c'}), "abc"},
            {"one row", Cat(Header(20, 0x40, hello, 5), {}), "Hello memo"},
            {"one row, never more than the header's length", Header(10, 0x40, hello, 5), "Hello"},
            {"one compressed row", Header(8, 0x40, compressed, 5), "packed"},
            {"row beyond the page's row count", Header(8, 0x40, 3, 5), std::nullopt},
            {"page without the tag", Header(20, 0x40, 0, 6), std::nullopt},
            {"page beyond the page list", Header(20, 0x40, 0, 999), std::nullopt},
            {"unreadable row", Header(8, 0x40, damaged, 5), std::nullopt},
            {"a row after a freed row ends at the page's end", Header(34, 0x40, afterFreed, 7),
             "after a freed row"},
            {"a length of 16 MiB and more: the row gives what it holds",
             Header(0x01000064, 0x40, hello, 5), "Hello memo"},
            {"a length of 512 MiB and more", Header(0x20000010, 0x40, hello, 5), "Hello memo"},
            {"both form bits set name no form", Cat(Header(0x10, 0xC0, 0, 0), {}),
             "Unhandled memo field flags = c000\n"},
            {"shorter than a header", Bytes(11, 0), std::nullopt},
            {"the text #MEMO is a value", Cat(Header(10, 0x80, 0, 0), Utf16("#MEMO")), "#MEMO"},
            {"the text NULL is a value", Cat(Header(8, 0x80, 0, 0), Utf16("NULL")), "NULL"},
            {"a zero character is kept", Cat(Header(6, 0x80, 0, 0), Utf16(std::string("a\0b", 3))),
             std::string("a\0b", 3)},
            {"empty inline memo is a value", Header(0, 0x80, 0, 0), ""},
            {"zero-length memo: no header at all", {}, ""},
        });

    // A 12-byte value starting at offset 4090 runs past the page: the call returns -1 and leaves
    // the text null.
    PageBuffer page{};
    DecodedValue text;
    EXPECT_EQ(engine.MemoToString(page, 4090, text, 12), -1);
    EXPECT_TRUE(text.null) << "a header running past the page";
}

// Format 3 stores memo text in a single-byte code page and the decoder returns UTF-8, so 0xE9
// becomes C3 A9.
TEST(MemoValues, Jet3MemoIsCodePageText) {
    test_bytes::ScratchDir dir;
    LongValueFile file(3);
    // The literal is split after "\xDF" because a hex escape takes every hex digit that follows
    // and "\xDFe" would be read as one escape; the 14 stored bytes come back as 17 UTF-8 bytes,
    // two for each of the three non-ASCII letters.
    const auto first = file.AddChain(Ascii("Gr\xFC\xDF"
                                           "e aus K\xF6ln"),
                                     6, 1, 3);
    Engine engine(3);
    file.Install(dir, engine);
    // The inline length 5 counts the five stored bytes, not the six UTF-8 bytes of the result.
    EXPECT_EQ(Memo(engine, Cat(Header(5, 0x80, 0, 0), Ascii("caf\xE9!"))), "caf\xC3\xA9!");
    EXPECT_EQ(Memo(engine, Header(14, 0x00, first.first, first.second)),
              "Gr\xC3\xBC\xC3\x9F"
              "e aus K\xC3\xB6ln");
}

// Rows of the hand-built chains begin with a four-byte link: the row number, then the page in the
// bytes after it.
TEST(MemoValues, ChainsAreDecodedAsOneText) {
    test_bytes::ScratchDir dir;
    LongValueFile file(4);
    // Compressed text whose mark sits in the first chunk only.
    const auto packed =
        file.AddChain(Cat({0xFF, 0xFE}, Ascii("first chunk, second chunk")), 9, 2, 10);
    // UTF-16 split in the middle of a character.
    const auto split = file.AddChain(Utf16("odd split"), 5, 1, 20);
    // A chain whose last row links back to its first.
    const int loopRow = file.AddRow(30, Cat({0, 31, 0, 0}, Utf16("ab")));
    // The cast is needed because loopRow is a non-constant int, and narrowing it inside a braced
    // list of bytes would not compile.
    file.AddRow(31, Cat({static_cast<std::uint8_t>(loopRow), 30, 0, 0}, Utf16("cd")));
    // A chain that runs into a page without the tag keeps what came before.
    file.AddRow(40, Cat({0, 41, 0, 0}, Utf16("kept")));
    // These bytes are never returned: page 41 loses its tag, so the chain stops after "kept".
    file.AddRow(41, Cat({0, 0, 0, 0}, Utf16("dropped")));
    file.MakePlain(41);
    Engine engine(4);
    file.Install(dir, engine);

    // The split chain breaks a character across rows, yet the text must come out whole, and
    // Header(8) stops after four characters, "odd ". The loop case asks for 1000 bytes but stops
    // at "abcd" once the link returns to the first row, and a chain whose first page has no tag is
    // null rather than empty.
    CheckMemos(
        engine,
        {
            {"compressed over four rows", Header(27, 0x00, packed.first, packed.second),
             "first chunk, second chunk"},
            {"UTF-16 split between rows", Header(18, 0x00, split.first, split.second), "odd split"},
            {"never more than the header's length", Header(8, 0x00, split.first, split.second),
             "odd "},
            {"a loop ends where it comes back", Header(1000, 0x00, loopRow, 30), "abcd"},
            {"a page without the tag ends the chain", Header(100, 0x00, 0, 40), "kept"},
            {"a chain of 16 MiB and more keeps what its rows give",
             Header(0x01000000, 0x00, split.first, split.second), "odd split"},
            {"a first page without the tag", Header(100, 0x00, 0, 41), std::nullopt},
        });
}

TEST(MemoValues, SeventyThousandCharactersComeBackWhole) {
    test_bytes::ScratchDir dir;
    std::string expected;
    for (int i = 0; expected.size() < 70000; ++i) {
        expected += "line " + std::to_string(i) + ";";
    }
    expected.resize(70000);
    const Bytes stored = Utf16(expected);  // 140,000 bytes: the length needs its third byte
    LongValueFile file(4);
    const auto first = file.AddChain(stored, 4000, 1, 2);
    Engine engine(4);
    file.Install(dir, engine);
    // The length field is the stored byte count, 140,000, not the character count.
    const std::string text = *Memo(
        engine, Header(static_cast<std::uint32_t>(stored.size()), 0x00, first.first, first.second));
    // The size is checked first and the texts then compared with EXPECT_TRUE, so a failure reports
    // two sizes instead of printing both 70,000-character strings.
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

// Each test gets a fresh scratch folder as the log's application path; extracted objects are
// expected in its TempOLeFiles folder, numbered Ole1, Ole2 and so on in the order the engine
// decodes them.
class OleValues : public ::testing::Test {
protected:
    void SetUp() override {
        ExecutionLog::SetAppPathForTesting(m_dir.Path().string());
        m_folder = m_dir.Path().string() + "//TempOLeFiles";
    }

    // Decodes an OLE value held in a row; returns the value text, std::nullopt for a null.
    std::optional<std::string> Decode(Engine& engine, const Bytes& value, int* result = nullptr) {
        // The value sits at offset 300 of a zeroed page; the engine's return code is handed back
        // only when the caller passes somewhere to put it.
        PageBuffer page{};
        std::copy(value.begin(), value.end(), page.begin() + 300);
        DecodedValue text;
        const int r = engine.OLEObjectToString(page, 300, text, static_cast<int>(value.size()));
        if (result != nullptr) {
            *result = r;
        }
        return AsOptional(text);
    }

    // directory_iterator throws on a missing path, so a folder that was never created counts as
    // zero files.
    std::size_t FilesWritten() const {
        if (!std::filesystem::exists(m_folder)) {
            return 0;
        }
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_folder),
                                                      std::filesystem::directory_iterator()));
    }

    // As a fixture member the scratch folder lasts until after the test body's engine and files
    // are gone.
    test_bytes::ScratchDir m_dir;
    std::string m_folder;
};

// Every successful decoding takes the next file number, a repeat of the same value too, so the
// paths run Ole1 to Ole6 across the six decodings.
TEST_F(OleValues, ObjectsAreWrittenToNumberedFiles) {
    LongValueFile file(4);
    const Bytes object = Ascii("raw object bytes");
    const int single = file.AddRow(7, object);
    file.AddRow(8, Ascii("not a long-value page"));
    file.MakePlain(8);
    Engine engine(4);
    file.Install(m_dir, engine);

    // The inline value returns 1 and its three bytes are written as they are.
    int result = 0;
    const std::string inlinePath =
        Decode(engine, Cat(Header(3, 0x80, 0, 0), {1, 2, 3}), &result).value();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(inlinePath, m_folder + "/Ole1.ole");
    EXPECT_EQ(ReadWhole(inlinePath), (Bytes{1, 2, 3}));

    const std::string singlePath = Decode(engine, Header(16, 0x40, single, 7)).value();
    EXPECT_EQ(singlePath, m_folder + "/Ole2.ole");
    EXPECT_EQ(ReadWhole(singlePath), object);

    const std::string again = Decode(engine, Header(16, 0x40, single, 7)).value();
    EXPECT_EQ(again, m_folder + "/Ole3.ole") << "every decoding writes a new file";

    // The fourth decoding, so its file is Ole4; the header claims 16 MiB or more, yet only the
    // row's 16 bytes are written.
    const std::string large = Decode(engine, Header(0x01000010, 0x40, single, 7)).value();
    EXPECT_EQ(ReadWhole(large), object) << "a length of 16 MiB and more";

    // Where a memo from an untagged page is null, an object from page 8 becomes an empty file.
    const std::string empty = Decode(engine, Header(16, 0x40, 0, 8)).value();
    EXPECT_EQ(empty, m_folder + "/Ole5.ole") << "an empty object from a page without the tag";
    EXPECT_TRUE(ReadWhole(empty).empty());

    // A value with no bytes at all still gets a file, Ole6, and it is empty.
    const std::string zeroLength = Decode(engine, Bytes{}).value();
    EXPECT_EQ(zeroLength, m_folder + "/Ole6.ole") << "a zero-length object is an object";
    EXPECT_TRUE(ReadWhole(zeroLength).empty());
    // The second decoding read a single row and wrote no page-list file.
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/Ole2_PgNo.txt"));
}

// Each failing case must return -1 with a null or error text, and none may use up a file number or
// leave a file behind.
TEST_F(OleValues, FailuresWriteNothing) {
    LongValueFile file(4);
    const int damaged = file.AddRow(7, Ascii("row"));
    file.SetSlot(7, damaged, 0x1FFF);
    // The link's first byte, 0x80, is the row number the case calls negative; page 10 is reachable
    // only through it.
    file.AddRow(9, Cat({0x80, 10, 0, 0}, Ascii("link to a negative row")));
    file.AddRow(10, Ascii("never read"));
    Engine engine(4);
    file.Install(m_dir, engine);

    // Only the last case has text: both form bits set give an error message, yet the return is
    // still -1.
    const ValueCase cases[] = {
        {"shorter than a header", Bytes(11, 0), std::nullopt},
        {"page beyond the page list", Header(10, 0x40, 0, 500), std::nullopt},
        {"unreadable single row", Header(10, 0x40, damaged, 7), std::nullopt},
        {"negative row number", Header(10, 0x40, 0x80, 7), std::nullopt},
        {"chain with an unreadable row", Header(10, 0x00, damaged, 7), std::nullopt},
        {"chain linking to a negative row", Header(100, 0x00, 0, 9), std::nullopt},
        {"both form bits set name no form", Header(0x10, 0xC0, 0, 0),
         "Unhandled OLE field flag = c000\n"},
    };
    for (const ValueCase& c : cases) {
        int result = 0;
        EXPECT_EQ(Decode(engine, c.value, &result), c.text) << c.what;
        EXPECT_EQ(result, -1) << c.what;
    }
    EXPECT_EQ(engine.m_nOLECount, 0);
    EXPECT_EQ(FilesWritten(), 0u);

    PageBuffer page{};
    DecodedValue text;
    // Called directly: a 12-byte value starting at offset 4084 must be refused with -1.
    EXPECT_EQ(engine.OLEObjectToString(page, 4084, text, 12), -1) << "value reaching page end";
}

// A chain also writes OleN_PgNo.txt beside its object, listing each page it read followed by a
// space; the 20-byte object stored from page 300 gives "300 301 ".
TEST_F(OleValues, ChainPagesAreListed) {
    LongValueFile file(4);
    const Bytes object = Ascii("0123456789abcdefghij");
    const auto first = file.AddChain(object, 10, 1, 300);
    const auto looping =
        std::pair<int, int>{file.AddRow(400, Cat({0, 144, 1, 0}, Ascii("xy"))), 400};
    Engine engine(4);
    file.Install(m_dir, engine);

    const std::string path = Decode(engine, Header(20, 0x00, first.first, first.second)).value();
    EXPECT_EQ(ReadWhole(path), object);
    EXPECT_EQ(ReadText(m_folder + "/Ole1_PgNo.txt"), "300 301 ");

    // 40 << 20 is 41,943,040 bytes; the chain still yields only its 20 bytes and lists the same
    // two pages.
    const std::string large =
        Decode(engine, Header(40 << 20, 0x00, first.first, first.second)).value();
    EXPECT_EQ(ReadWhole(large), object) << "a length of 40 MiB: the chain gives what it holds";
    EXPECT_EQ(ReadText(m_folder + "/Ole2_PgNo.txt"), "300 301 ");

    // Row 0 of page 400 links to page 400 (0x190) row 0 again: the loop ends there.
    const std::string loop =
        Decode(engine, Header(50, 0x00, looping.first, looping.second)).value();
    // The loop gives its two bytes once and lists its page once.
    EXPECT_EQ(ReadWhole(loop), Ascii("xy"));
    EXPECT_EQ(ReadText(m_folder + "/Ole3_PgNo.txt"), "400 ");
}

// The i / 4093 term shifts the byte pattern every 4093 bytes, a span that is not a multiple of the
// 4000 passed to AddChain, so the pattern does not repeat in step with the rows.
TEST_F(OleValues, ThreeMegabytesComeBackWhole) {
    Bytes object(3 * 1024 * 1024);
    for (std::size_t i = 0; i < object.size(); ++i) {
        object[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
    }
    LongValueFile file(4);
    const auto first = file.AddChain(object, 4000, 1, 2);
    Engine engine(4);
    file.Install(m_dir, engine);
    const std::string path = Decode(engine, Header(static_cast<std::uint32_t>(object.size()), 0x00,
                                                   first.first, first.second))
                                 .value();
    // EXPECT_TRUE keeps a failure from printing 3 MiB of bytes.
    EXPECT_TRUE(ReadWhole(path) == object);
}
