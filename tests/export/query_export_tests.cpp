// Writing saved queries to .sql files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "export/export_test_support.h"
#include "export/query_export.h"

namespace fs = std::filesystem;

namespace {

using test_export::ReadWholeFile;

// Only the id, name and text are set, and every query built here has id 1.
Queries Query(std::string name, std::string sql) {
    Queries query;
    query.m_nId = 1;
    query.m_strName = std::move(name);
    query.m_strQuery = std::move(sql);
    return query;
}

// Each test writes under a fresh export root whose Queries folder already exists. One writer
// object serves all the writes of a test.
class QueryExportTest : public test_export::ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        m_root = m_dir / "export";
        fs::create_directories(m_root / "Queries");
    }
    std::string Root() const { return m_root.string(); }

    fs::path m_root;
    QueryFileWriter m_writer;
};

// Every file opens with two CR LF pairs, then the text with each line feed turned into CR LF:
// "a\r\nb" becomes "a\r\r\nb", and empty text leaves only the four bytes. All cases write query
// "q", so each one must replace the file of the case before it.
TEST_F(QueryExportTest, TwoEmptyLinesThenTheTextWithCrLfLineEnds) {
    const struct {
        const char* sql;
        const char* file;
    } cases[] = {
        {"SELECT *  FROM [T] ;", "\r\n\r\nSELECT *  FROM [T] ;"},
        {"Select a\nUNION\nSelect b", "\r\n\r\nSelect a\r\nUNION\r\nSelect b"},
        // A line feed after a carriage return is still written as CR LF.
        {"a\r\nb", "\r\n\r\na\r\r\nb"},
        {"", "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const Queries query = Query("q", c.sql);
        m_writer.Write(Root(), query);
        EXPECT_EQ(ReadWholeFile(m_root / "Queries" / "q.sql"), c.file) << c.sql;
    }
}

// The new text is shorter than the old, so any leftover tail would show. The file is replaced
// under its own name, not moved aside to a numbered one.
TEST_F(QueryExportTest, AFileLeftFromEarlierIsReplaced) {
    std::ofstream(m_root / "Queries" / "q.sql") << "an older and much longer text than the new one";
    const Queries query = Query("q", "SELECT 1;");
    m_writer.Write(Root(), query);
    EXPECT_EQ(ReadWholeFile(m_root / "Queries" / "q.sql"), "\r\n\r\nSELECT 1;");
    EXPECT_FALSE(fs::exists(m_root / "Queries" / "q (2).sql"));
}

// Both names map to "a_b.sql" because the slash becomes an underscore, so the second query takes
// the " (2)" suffix.
TEST_F(QueryExportTest, QueriesOfTheSameFileNameAreAllKept) {
    const Queries first = Query("a/b", "one");
    const Queries second = Query("a_b", "two");
    m_writer.Write(Root(), first);
    m_writer.Write(Root(), second);
    EXPECT_EQ(ReadWholeFile(m_root / "Queries" / "a_b.sql"), "\r\n\r\none");
    EXPECT_EQ(ReadWholeFile(m_root / "Queries" / "a_b (2).sql"), "\r\n\r\ntwo");
    // Writing a query again replaces its own file, not the other's.
    m_writer.Write(Root(), second);
    EXPECT_EQ(ReadWholeFile(m_root / "Queries" / "a_b (2).sql"), "\r\n\r\ntwo");
    EXPECT_FALSE(fs::exists(m_root / "Queries" / "a_b (3).sql"));
}

// "../../escape" has its slashes and its leading dot turned into underscores, giving
// "_._.._escape.sql" inside Queries.
TEST_F(QueryExportTest, NamesNeverLeadOutOfTheQueriesFolder) {
    const Queries query = Query("../../escape", "x");
    m_writer.Write(Root(), query);
    EXPECT_TRUE(fs::exists(m_root / "Queries" / "_._.._escape.sql"));
    EXPECT_FALSE(fs::exists(m_root / "escape.sql"));
    EXPECT_FALSE(fs::exists(m_root.parent_path() / "escape.sql"));

    // A link left in the folder is not written through.
    const fs::path outside = m_root / "outside.txt";
    std::ofstream(outside) << "keep";
    // l.sql is a link to a file outside Queries. The writer leaves the target alone and uses the
    // next free name, "l (2).sql".
    fs::create_symlink(outside, m_root / "Queries" / "l.sql");
    const Queries linked = Query("l", "x");
    m_writer.Write(Root(), linked);
    EXPECT_EQ(ReadWholeFile(outside), "keep");
    EXPECT_EQ(ReadWholeFile(m_root / "Queries" / "l (2).sql"), "\r\n\r\nx");
}

// With the root gone, a write only makes the root again and creates no Queries folder.
TEST_F(QueryExportTest, AMissingRootIsMadeAgainAndNothingWritten) {
    fs::remove_all(m_root);
    const Queries query = Query("q", "x");
    m_writer.Write(Root(), query);
    EXPECT_TRUE(fs::is_directory(m_root));
    EXPECT_TRUE(fs::is_empty(m_root));

    // A root without its "Queries" folder gets no file either.
    m_writer.Write(Root(), query);
    EXPECT_TRUE(fs::is_empty(m_root));
}

}  // namespace
