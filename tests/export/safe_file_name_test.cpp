/*
 * Tests tw::SafeFileName, which turns a name read from a database into one plain file name with
 * the given extension, and tw::CreateUniqueFile, which creates a new file in an existing folder
 * under such a name. When that name is taken, CreateUniqueFile adds " (2)", " (3)" and so on. The
 * cases check that slashes, control characters and a leading dot become underscores, and that long
 * names are cut on UTF-8 character boundaries to kMaxFileNameBytes. They also check that an
 * existing file or symbolic link is never opened. Each fixture test works in a temporary folder of
 * its own.
 */
#include "export/safe_file_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(SafeFileName, NamesFromADatabaseBecomePlainFileNames) {
    struct Case {
        const char* why;
        std::string name;
        std::string expected;
    };
    // Each control character becomes one underscore: tab, newline, DEL and NUL turn
    // "a\tb\nc\x7f\0d" into "a_b_c__d". Only the slash separates folders here, so a backslash and
    // a colon stay as they are.
    const Case cases[] = {
        {"an ordinary name is kept", "Orders", "Orders.csv"},
        {"non-ASCII text is kept", "Umsätze", "Umsätze.csv"},
        {"a slash cannot make a folder", "a/b", "a_b.csv"},
        {"a parent reference stays a plain name", "../x", "_._x.csv"},
        {"the current folder's name", ".", "_.csv"},
        {"the parent folder's name", "..", "_..csv"},
        {"a leading dot would hide the file", ".hidden", "_hidden.csv"},
        {"a dot inside the name is kept", "a.b", "a.b.csv"},
        {"control characters", std::string("a\tb\nc\x7f") + std::string(1, '\0') + "d",
         "a_b_c__d.csv"},
        {"backslash and colon are ordinary on this system", "a\\b:c", "a\\b:c.csv"},
    };
    // A failing case prints its `why`, so the table needs no test per case.
    for (const Case& c : cases) EXPECT_EQ(tw::SafeFileName(c.name, "csv"), c.expected) << c.why;
}

// The 400-byte name is over the limit, so it must be cut. Since each character is two bytes, the
// result is kMaxFileNameBytes long or one byte shorter, never more.
TEST(SafeFileName, LongNamesAreCutOnACharacterBoundaryToFitTheLimit) {
    // 200 two-byte characters: 400 bytes.
    std::string name;
    for (int i = 0; i < 200; ++i) name += "ä";
    // The suffix goes after the cut and before the extension. A longer suffix therefore leaves
    // fewer bytes for the name.
    for (const std::string suffix : {"", " (2)", " (12345)"}) {
        const std::string file = tw::SafeFileName(name, "csv", suffix);
        EXPECT_LE(file.size(), tw::kMaxFileNameBytes) << suffix;
        EXPECT_GE(file.size(), tw::kMaxFileNameBytes - 1) << suffix;
        EXPECT_TRUE(file.ends_with(suffix + ".csv"));
        // Removes the suffix and ".csv" (4 bytes). The base that remains holds only whole two-byte
        // characters, so an odd length would mean a split one.
        const std::string base = file.substr(0, file.size() - suffix.size() - 4);
        EXPECT_EQ(base.size() % 2, 0u) << "a character was split";
    }
}

class UniqueFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and different tests apart. Leftovers
        // from an earlier run are cleared before "Tables" is made.
        m_dir = fs::temp_directory_path() /
                ("tw_unique_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "Tables");
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// "a/b", "a_b" and "a\nb" all map to "a_b", so the second and third get numbered names. "A_b"
// differs only in case and keeps its own name on this case-sensitive file system.
TEST_F(UniqueFileTest, NamesThatMeetAreAllKept) {
    const std::string folder = (m_dir / "Tables").string();
    const char* names[] = {"a/b", "a_b", "a\nb", "A_b"};
    const char* expected[] = {"a_b.csv", "a_b (2).csv", "a_b (3).csv", "A_b.csv"};
    for (int i = 0; i < 4; ++i) {
        auto created = tw::CreateUniqueFile(folder, names[i], "csv");
        ASSERT_TRUE(created.has_value()) << names[i];
        EXPECT_EQ(fs::path(created->path).filename(), expected[i]);
        // Each file receives its own source name, so reading the files back shows that no earlier
        // file was reopened.
        std::fputs(names[i], created->file.get());
    }
    // Each file holds what was written for its own name: nothing was overwritten.
    for (int i = 0; i < 4; ++i) {
        std::ifstream in(m_dir / "Tables" / expected[i]);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, names[i]);
    }
}

TEST_F(UniqueFileTest, AnExistingFileOrLinkIsNeverOpened) {
    const fs::path outside = m_dir / "outside.txt";
    std::ofstream(outside) << "keep";
    // A link named t.csv points outside the folder. Opening it would write into outside.txt.
    fs::create_symlink(outside, m_dir / "Tables" / "t.csv");
    auto created = tw::CreateUniqueFile((m_dir / "Tables").string(), "t", "csv");
    ASSERT_TRUE(created.has_value());
    // The link counts as taken, so the first free name is "t (2).csv", and the target keeps
    // "keep".
    EXPECT_EQ(fs::path(created->path).filename(), "t (2).csv");
    std::ifstream in(outside);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "keep");
}

TEST_F(UniqueFileTest, AMissingFolderGivesNoFile) {
    // The folder is not created, so no file can be made and no value comes back.
    EXPECT_FALSE(tw::CreateUniqueFile((m_dir / "missing").string(), "t", "csv").has_value());
}

}  // namespace
