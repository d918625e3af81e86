// The headless driver's csv command where its output folder cannot be made: it exports and prints
// nothing and ends with the system's reason, as its access command does when the database cannot
// be made.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "export/probe_test_support.h"

namespace fs = std::filesystem;

namespace {

using ProbeOutputFolderTest = test_export::ProbeTest;

TEST_F(ProbeOutputFolderTest, CsvIntoAFolderThatCannotBeMadeFailsWithTheReason) {
    const std::string file = std::string(TABLEWRIGHT_FIXTURES) + "/jet3/nwind.mdb";
    std::ofstream(m_dir / "empty file").close();
    // Short enough to be made, too long for its "Tables" sub-folder.
    const fs::path deep = test_export::PathOfLength(m_dir / "deep", PATH_MAX - 4);
    fs::create_directories(deep.parent_path());
    const struct {
        const char* why;
        fs::path outdir;
        fs::path notMade;
        int error;
    } cases[] = {
        {"an empty regular file", m_dir / "empty file", m_dir / "empty file", EEXIST},
        {"a folder under a regular file", m_dir / "empty file" / "out",
         m_dir / "empty file" / "out", ENOTDIR},
        {"a folder where none can be made", "/proc/self/out", "/proc/self/out", ENOENT},
        {"a sub-folder beyond the system's path limit", deep, deep / "Tables", ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ProbeResult result = ProbeWithStatus({"csv", file, c.outdir.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "cannot make the output folder \"" + c.notMade.string() +
                                  "\": " + std::strerror(c.error) + "\n");
    }
    EXPECT_TRUE(fs::is_empty(deep));
}

}  // namespace
