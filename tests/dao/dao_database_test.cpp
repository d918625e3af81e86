// Database life cycle: creation failures, exclusive opens, the database password, reopening a
// database to add tables, and the errors statements and values give.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "dao/dao.h"
#include "dao_test_support.h"

namespace tw::dao {
namespace {

using test_support::HaveMdbTools;
using test_support::MdbExport;
using test_support::RunCommand;
using test_support::ShellQuote;
using test_support::TempFolder;

// Runs fn and gives the message of the DaoException it throws ("" when it throws none).
template <class F>
std::string ErrorOf(F&& fn) {
    // Only DaoException is caught here; any other exception type leaves the lambda and is reported
    // by gtest as a failure, so a check through ErrorOf also requires that the error came as a
    // DaoException.
    try {
        fn();
    } catch (const DaoException& e) {
        return e.what();
    }
    // An empty result stands for success, which is why tests compare the message with "" to
    // require that a call went through.
    return "";
}

TEST(DatabaseCreate, RefusesExistingFileMissingFolderAndUnwritableFolder) {
    TempFolder folder;
    const std::string existing = folder.File("exists.mdb");
    {
        Database db;
        db.Create(existing);
    }
    // Read and execute without write permission makes creating a file inside this folder fail for
    // an ordinary user.
    std::filesystem::create_directory(folder.Path() / "locked");
    std::filesystem::permissions(folder.Path() / "locked", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_exec);
    // Root writes into any folder of a normal file system; sysfs refuses new files to everybody.
    const std::string unwritable =
        ::geteuid() == 0 ? "/sys/kelvora_tablewright_test.accdb" : folder.File("locked/out.accdb");

    // Each case pairs a label for the failure output with a path and a substring the message must
    // contain; matching a substring leaves room for extra context in the message.
    struct Case {
        const char* what;
        std::string path;
        const char* messagePart;
    } cases[] = {
        {"file exists", existing, "already exists"},
        {"folder missing", folder.File("no such folder/out.mdb"), "No such file or directory"},
        {"folder not writable", unwritable, "Permission denied"},
    };
    for (const Case& c : cases) {
        // A fresh Database per case, so a refused Create cannot leave state that the next case
        // sees.
        Database db;
        const std::string message = ErrorOf([&] { db.Create(c.path); });
        EXPECT_NE(message.find(c.messagePart), std::string::npos) << c.what << ": " << message;
        // A failed Create must leave the object closed, not half open.
        EXPECT_FALSE(db.IsOpen()) << c.what;
    }
    // Refusing the existing file must not have deleted it.
    EXPECT_TRUE(std::filesystem::exists(existing));
}

TEST(DatabaseCreate, NewDatabaseIsOpenAndAValidEmptyJet4File) {
    // The checks below run the external mdbtools commands, so without them the test has nothing to
    // compare against.
    if (!HaveMdbTools()) GTEST_SKIP() << "mdbtools not installed";
    TempFolder folder;
    // The .accdb name gives the same format as .mdb: both are expected to report JET4.
    for (const char* name : {"empty.mdb", "empty.accdb"}) {
        const std::string path = folder.File(name);
        Database db;
        db.Create(path);
        EXPECT_TRUE(db.IsOpen());
        // Closed before the external tools read the file, so everything written is on disk.
        db.Close();
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(RunCommand("mdb-ver " + ShellQuote(path)), "JET4\n") << name;
        // -S also lists system tables and -1 prints one name per line; an empty database holds
        // exactly these four, in this order.
        EXPECT_EQ(RunCommand("mdb-tables -1 -S " + ShellQuote(path)),
                  "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
        const auto catalog = MdbExport(path, "MSysObjects");
        std::vector<std::string> names;
        // Row 0 of the export is the header row, so the loop starts at 1; column 2 holds the name,
        // and an empty cell counts as "".
        for (size_t r = 1; r < catalog.size(); ++r) names.push_back(catalog[r][2].value_or(""));
        EXPECT_EQ(names, (std::vector<std::string>{"Tables", "Databases", "Relationships", "MSysDb",
                                                   "MSysObjects", "MSysACEs", "MSysQueries",
                                                   "MSysRelationships"}));
    }
}

TEST(DatabaseOpen, ExclusiveOpenKeepsOthersOutInThisAndAnotherProcess) {
    TempFolder folder;
    const std::string path = folder.File("shared.mdb");
    {
        Database db;
        db.Create(path);
    }

    Database first;
    // This handle passes true, false as the two flags; every later open in this test passes false,
    // true and must be refused while this one is open.
    first.Open(path, true, false, "");
    Database second;
    // Even a second handle in the same process is refused, with a message naming the exclusive
    // open.
    EXPECT_NE(ErrorOf([&] { second.Open(path, false, true, ""); }).find("opened exclusively"),
              std::string::npos);
    EXPECT_FALSE(second.IsOpen());

    // The fork makes the next attempt come from another process, so the lock has to be visible
    // outside this one.
    const pid_t child = ::fork();
    if (child == 0) {
        Database other;
        try {
            // The child leaves through _exit so it skips the destructors and gtest teardown of the
            // state it copied; 0 reports a successful open, 3 a refusal.
            other.Open(path, false, true, "");
            ::_exit(0);  // opened: the lock did not hold
        } catch (const DaoException&) {
            ::_exit(3);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Both a normal exit and code 3 are required; a crash or exit code 0 fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
        << "another process opened the locked file";

    first.Close();
    // The same object that was refused earlier now opens, so a failed Open leaves a Database that
    // can be reused.
    EXPECT_EQ(ErrorOf([&] { second.Open(path, false, true, ""); }), "");
}

TEST(DatabasePassword, OpenNeedsTheRightPasswordOnceSet) {
    TempFolder folder;
    const std::string path = folder.File("TempDb.mdb");
    {
        Database db;
        db.Create(path);
        db.Close();
        db.Open(path, true, false, "");
        // NewPassword reports failure by a nonzero result, not by throwing; it fails here because
        // the current password is empty, not "wrong".
        EXPECT_NE(db.NewPassword("wrong", "abcdefgh"), 0) << "the old password must match";
        // The empty first argument matches the database having no password yet; 0 means the change
        // took.
        EXPECT_EQ(db.NewPassword("", "kvtwqdbp"), 0);
        db.Execute("CREATE TABLE [T] ([A] LONG)");
    }
    // The cases show that the password itself is compared case-sensitively while the PWD key is
    // not.
    struct Case {
        const char* connect;
        bool opens;
    } cases[] = {{"", false},
                 {";PWD=wrong", false},
                 {";PWD=KVTWQDBP", false},
                 {";PWD=kvtwqdbp", true},
                 {";pwd=kvtwqdbp", true}};
    for (const Case& c : cases) {
        Database db;
        const std::string message = ErrorOf([&] { db.Open(path, true, true, c.connect); });
        EXPECT_EQ(message.empty(), c.opens) << c.connect << ": " << message;
        // A message, whether from a refusal or empty after success, must never echo the password.
        EXPECT_EQ(message.find("kvtwqdbp"), std::string::npos) << "a message shows the password";
    }
    // The password is stored masked, never as plain text.
    const std::string bytes = RunCommand("cat " + ShellQuote(path));
    EXPECT_EQ(bytes.find("kvtwqdbp"), std::string::npos);
    // The password's UTF-16 bytes in host order are searched for as well, so neither an 8-bit nor
    // a 16-bit plain copy may appear in the file.
    std::u16string wide = u"kvtwqdbp";
    EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)),
              std::string::npos);
    if (HaveMdbTools()) {
        // mdbtools must still read the table list of a database that carries a password.
        EXPECT_EQ(RunCommand("mdb-tables -1 " + ShellQuote(path)), "T\n");
    }
}

TEST(DatabaseReopen, TablesAddedAfterReopeningJoinTheEarlierOnes) {
    TempFolder folder;
    const std::string path = folder.File("grow.mdb");
    // The where clause 1=-1 is never true, so the recordset opens empty and only appends rows,
    // each named "row i".
    const auto addRows = [](Database& db, const std::string& table, int from, int to) {
        Recordset rs(&db);
        rs.Open(kDefaultRecordsetType, "select * from [" + table + "] where 1=-1");
        for (int i = from; i < to; ++i) {
            rs.AddNew();
            rs.SetFieldValue("Name", "row " + std::to_string(i));
            rs.Update();
        }
        rs.Close();
    };
    {
        Database db;
        db.Create(path);
        db.Execute("CREATE TABLE [First]([ID] COUNTER,[Name] TEXT(50));");
        addRows(db, "First", 0, 300);
    }
    // Each round reopens the file for writing, adds one new table with 50 rows and appends ten
    // more rows to First: round 0 adds rows 300 to 309, round 1 rows 310 to 319.
    for (int round = 0; round < 2; ++round) {
        Database db;
        db.Open(path, true, false, "");
        db.Execute("CREATE TABLE [Round" + std::to_string(round) +
                   "]([ID] COUNTER,[Name] TEXT(50));");
        addRows(db, "Round" + std::to_string(round), 0, 50);
        addRows(db, "First", 300 + round * 10, 310 + round * 10);
    }
    Database db;
    db.Open(path, false, true, "");
    EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"First", "Round0", "Round1"}));
    Recordset rs(&db);
    // COUNTER values start at 1, so row i has ID i+1; ID 305 is the sixth row appended in round 0,
    // "row 304".
    rs.Open(kDefaultRecordsetType, "SELECT Name FROM First WHERE ID = 305");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldValue(0).AsText(), "row 304");
    rs.Close();
    rs.Open(kDefaultRecordsetType, "select * from First");
    // 300 original rows plus 2 rounds of 10 gives 320.
    EXPECT_EQ(rs.GetRecordCount(), 320);
    if (HaveMdbTools()) {
        EXPECT_EQ(RunCommand("mdb-tables -1 " + ShellQuote(path)), "First\nRound0\nRound1\n");
        const auto rows = MdbExport(path, "First");
        // 321 is the header plus 320 rows; the last row has ID 320 and name "row 319".
        ASSERT_EQ(rows.size(), 321u);
        EXPECT_EQ(rows[320][0].value_or(""), "320");
        EXPECT_EQ(rows[320][1].value_or(""), "row 319");
    }
}

// A row appended to the catalog (a saved query's, say) is kept as the engine's own rows are, even
// after reopening; a value the catalog would not keep is refused, not dropped.
TEST(CatalogRows, AppendedRowsAreKeptAndOthersRefused) {
    TempFolder folder;
    const std::string path = folder.File("catalog.mdb");
    // The helper appends one catalog row with Type 5, then starts a second row with a value in
    // LvExtra whose Update must be refused with a message naming that column.
    const auto appendQuery = [](Database& db, const std::string& id, const std::string& name) {
        Recordset rs(&db);
        rs.Open(kDefaultRecordsetType, "select * from MSysObjects");
        rs.AddNew();
        rs.SetFieldValue("Id", id);
        rs.SetFieldValue("ParentId", "251658241");
        rs.SetFieldValue("Name", name);
        rs.SetFieldValue("Type", "5");
        rs.Update();
        rs.AddNew();
        rs.SetFieldValue("Id", "1");
        rs.SetFieldValue("LvExtra", "layout");
        // Update is called only inside ErrorOf, so the message is read from that single attempt.
        EXPECT_NE(ErrorOf([&] { rs.Update(); }).find("LvExtra"), std::string::npos);
    };
    {
        Database db;
        db.Create(path);
        appendQuery(db, "-2147483647", "First query");
    }
    {
        Database db;
        db.Open(path, true, false, "");
        // Written after reopening, so the appended catalog rows must survive a reopen as well as a
        // fresh create.
        appendQuery(db, "-2147483646", "Second query");
    }
    Database db;
    db.Open(path, false, true, "");
    Recordset rs(&db);
    rs.Open(kDefaultRecordsetType, "select Id, Name, Type from MSysObjects");
    std::vector<std::string> queries;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Only Type 5 rows are kept, which filters out the catalog's own rows.
        if (rs.GetFieldValue(2).AsInt64() != 5) continue;
        queries.push_back(std::to_string(rs.GetFieldValue(0).AsInt64()) + " " +
                          rs.GetFieldValue(1).AsText());
    }
    EXPECT_EQ(queries,
              (std::vector<std::string>{"-2147483647 First query", "-2147483646 Second query"}));
    // Type 5 rows do not show up as tables, and the system tables are not listed either.
    EXPECT_TRUE(db.TableNames().empty());
    if (HaveMdbTools()) {
        // An external reader must list both appended rows as queries.
        EXPECT_EQ(RunCommand("mdb-queries -L -1 " + ShellQuote(path)),
                  "First query\nSecond query\n");
    }
}

TEST(DatabaseClose, WithoutSyncStillWritesEverything) {
    TempFolder folder;
    const std::string path = folder.File("scratch.mdb");
    {
        Database db;
        db.Create(path);
        // Called right after Create, before any table or row is written, so the whole session runs
        // without the sync on close.
        db.SkipSyncOnClose();
        db.Execute("CREATE TABLE [Scratch]([ID] COUNTER,[Name] TEXT(50));");
        Recordset rs(&db);
        rs.Open(kDefaultRecordsetType, "select * from [Scratch] where 1=-1");
        for (int i = 0; i < 300; ++i) {
            rs.AddNew();
            rs.SetFieldValue("Name", "row " + std::to_string(i));
            rs.Update();
        }
        rs.Close();
        db.Close();
        // On a closed Database the call throws instead of being ignored.
        EXPECT_NE(ErrorOf([&] { db.SkipSyncOnClose(); }), "") << "a closed database";
    }
    Database db;
    db.Open(path, false, true, "");
    EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Scratch"}));
    Recordset rs(&db);
    // ID 300 is the last of the 300 rows, named "row 299".
    rs.Open(kDefaultRecordsetType, "SELECT Name FROM Scratch WHERE ID = 300");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldValue(0).AsText(), "row 299");
    rs.Close();
    rs.Open(kDefaultRecordsetType, "select * from Scratch");
    EXPECT_EQ(rs.GetRecordCount(), 300);
}

TEST(DatabaseErrors, StatementsAndValuesThatFailSayWhy) {
    TempFolder folder;
    Database db;
    db.Create(folder.File("errors.mdb"));
    // The column sizes give each refused value below a limit to break: five characters, a small
    // integer, four bytes and DECIMAL(5,2).
    db.Execute(
        "CREATE TABLE [T] ([ID] COUNTER, [Name] TEXT(5), [N] INT, [D] DATE, [B] BINARY(4), [X] "
        "DECIMAL(5,2))");
    // The [t] and [A] cases show that table and column names clash regardless of case.
    struct Case {
        const char* what;
        std::string sql;
        const char* messagePart;
    } statements[] = {
        {"unknown type word", "CREATE TABLE [U] \r\n(\r\n\t[a] UNKNOWN-DATATYPE = 0x1c\r\n);",
         "Unknown data type \"UNKNOWN-DATATYPE = 0x1c\" for column [a]"},
        {"second table of the same name", "CREATE TABLE [t] ([a] LONG)", "already exists"},
        {"no columns", "CREATE TABLE [V] \r\n(\r\n);", "at least one column"},
        {"column twice", "CREATE TABLE [V] ([a] LONG, [A] TEXT(3))", "defined twice"},
        {"text too wide", "CREATE TABLE [V] ([a] TEXT(256))", "text size"},
        {"unclosed bracket", "CREATE TABLE [V] ([a LONG)", "missing ]"},
        {"name with a dot", "CREATE TABLE [V.1] ([a] LONG)", "cannot hold"},
        {"other statement", "DROP TABLE [T]", "expected CREATE TABLE or SELECT"},
        {"trailing text", "CREATE TABLE [V] ([a] LONG) extra", "after the end"},
        {"select through execute", "SELECT * FROM T", "Cannot execute a select query"},
    };
    // When a check fails, the statement is run a second time only to print its message.
    for (const Case& c : statements)
        EXPECT_NE(ErrorOf([&] { db.Execute(c.sql); }).find(c.messagePart), std::string::npos)
            << c.what << ": " << ErrorOf([&] { db.Execute(c.sql); });

    Recordset rs(&db);
    struct Query {
        const char* sql;
        const char* messagePart;
    } queries[] = {
        {"select * from [Missing]", "does not exist"},
        {"select Nope from T", "Unknown field [Nope]"},
        {"select * from T where Nope = 1", "Unknown field [Nope]"},
        {"select * from T where Name > 1", "unexpected character"},
        {"select * from T, U", "after the end"},
    };
    for (const Query& q : queries)
        EXPECT_NE(ErrorOf([&] { rs.Open(kDefaultRecordsetType, q.sql); }).find(q.messagePart),
                  std::string::npos)
            << q.sql;

    // The where clause is never true, so the recordset is empty and at EOF, with a count of zero.
    rs.Open(kDefaultRecordsetType, "select * from [T] where 1=-1");
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetRecordCount(), 0);
    // Setting a value with no pending AddNew throws with a message that names AddNew.
    EXPECT_NE(ErrorOf([&] { rs.SetFieldValue("Name", "abc"); }).find("AddNew"), std::string::npos);
    rs.AddNew();
    rs.SetFieldValue("Name", "ok");
    rs.SetFieldValue("N", "12");
    // "toolong" has seven characters for TEXT(5); "1234.5" needs four integer digits where
    // DECIMAL(5,2) leaves three; "1.234" has three decimals for two; "0102030405" is five bytes
    // for BINARY(4); "xyz" is not hex; month 13 and year 0099 are refused dates.
    struct Refused {
        const char* field;
        const char* text;
    } refused[] = {{"Name", "toolong"},
                   {"N", "12a"},
                   {"N", "40000"},
                   {"D", "13/01/2024 00:00:00"},
                   {"D", "01/01/0099 00:00:00"},
                   {"B", "0102030405"},
                   {"B", "xyz"},
                   {"X", "1234.5"},
                   {"X", "1.234"},
                   {"Nope", "1"}};
    for (const Refused& r : refused)
        EXPECT_FALSE(ErrorOf([&] { rs.SetFieldValue(r.field, r.text); }).empty())
            << r.field << " = " << r.text;
    // The row is stored with just the values that were accepted; each refused value left nothing
    // behind.
    rs.Update();
    rs.Close();

    rs.Open(kDefaultRecordsetType, "select Name, N, D, X from T");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldValue(0).AsText(), "ok");
    EXPECT_EQ(rs.GetFieldValue(1).ToText(), "12");
    // D and X stay null because every value offered for them was refused.
    EXPECT_TRUE(rs.GetFieldValue(2).IsNull());
    EXPECT_TRUE(rs.GetFieldValue(3).IsNull());
}

TEST(Recordset, NewRecordNeverUpdatedIsDiscarded) {
    TempFolder folder;
    Database db;
    db.Create(folder.File("discard.mdb"));
    db.Execute("CREATE TABLE [T] ([A] LONG)");
    Recordset rs(&db);
    rs.Open(kDefaultRecordsetType, "select * from [T] where 1=-1");
    rs.AddNew();
    rs.SetFieldValue("A", "1");
    rs.Update();
    rs.AddNew();
    rs.SetFieldValue("A", "2");
    // Closing with a pending AddNew that was never updated drops that row.
    rs.Close();
    rs.Open(kDefaultRecordsetType, "select * from T");
    // Only the updated row exists.
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldValue(0).ToText(), "1");
}

}  // namespace
}  // namespace tw::dao

namespace tw::dao {
namespace {

// RC4 written out here independently of the engine, to look into the header's masked block.
std::vector<std::uint8_t> UnmaskHeader(const std::string& path) {
    std::vector<std::uint8_t> page(4096);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A missing or short file yields an all-zero page, so the checks fail instead of reading past
    // the buffer.
    if (!f || std::fread(page.data(), 1, page.size(), f) != page.size()) page.assign(4096, 0);
    if (f) std::fclose(f);
    const std::uint8_t key[4] = {0xc7, 0xda, 0x39, 0x6b};
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    // Key schedule: the four key bytes repeat across the 256 steps that shuffle the state.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 255;
        std::swap(s[i], s[j]);
    }
    // 128 keystream bytes are XORed onto page bytes 0x18 to 0x97; every other byte is returned
    // exactly as read.
    for (int n = 0, i = 0, j = 0; n < 128; ++n) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        page[0x18 + static_cast<size_t>(n)] ^= s[(s[i] + s[j]) & 255];
    }
    return page;
}

TEST(HeaderPage, HoldsFormatLocaleAndMaskedPasswordAsJet4Does) {
    TempFolder folder;
    const std::string path = folder.File("header.mdb");
    {
        Database db;
        db.Create(path);
        ASSERT_EQ(db.NewPassword("", "Pw9"), 0);
    }
    const auto page = UnmaskHeader(path);
    // Reads a zero-terminated string starting at offset 4.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data()) + 4), "Standard Jet DB");
    EXPECT_EQ(page[0x14], 1) << "Jet 4";
    // Two bytes combined low byte first into a 16-bit little-endian word.
    EXPECT_EQ(page[0x3C] | page[0x3D] << 8, 1252) << "code page";
    EXPECT_EQ(page[0x6E] | page[0x6F] << 8, 0x0409) << "general sort order";
    double created = 0;
    // memcpy reads the 8-byte double at offset 0x72 without an unaligned or type-punned access; it
    // takes the bytes in host order.
    std::memcpy(&created, page.data() + 0x72, 8);
    // A value above 45000 rules out a zero or unset date field.
    EXPECT_GT(created, 45000.0) << "creation date as an OLE date";
    // Each password byte is masked with the matching byte of the creation date's day number.
    const auto days = static_cast<std::uint32_t>(created);
    const std::u16string password = u"Pw9";
    // 40 bytes hold 20 UTF-16 units; past the password the plain bytes are zero, so only the mask
    // remains. For example, byte 4 is the low byte of '9' XOR day byte 0, and byte 5 is 0 XOR day
    // byte 1.
    for (size_t i = 0; i < 40; ++i) {
        const char16_t ch = i / 2 < password.size() ? password[i / 2] : 0;
        const auto plain = static_cast<std::uint8_t>(ch >> (8 * (i % 2)));
        EXPECT_EQ(page[0x42 + i], plain ^ static_cast<std::uint8_t>(days >> (8 * (i % 4))))
            << "password byte " << i;
    }
}

TEST(HeaderPage, FirstSixPagesCarryTheSignaturesOfEveryJet4File) {
    TempFolder folder;
    const std::string path = folder.File("signatures.mdb");
    {
        Database db;
        db.Create(path);
        db.Execute("CREATE TABLE [T] ([A] LONG)");
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Page type word and the word at offset 2 (any for page 1): the free space that Access's
    // system-table definitions leave on pages 2 to 5.
    const int expected[6][2] = {{0x0100, 0x0000}, {0x0101, -1},     {0x0102, 0x0BDE},
                                {0x0102, 0x0EA9}, {0x0102, 0x0DEB}, {0x0102, 0x0CCB}};
    // Each page starts at page * 4096; only its first four bytes are read.
    for (int page = 0; page < 6; ++page) {
        std::uint8_t head[4] = {};
        std::fseek(f, page * 4096L, SEEK_SET);
        ASSERT_EQ(std::fread(head, 1, 4, f), 4u);
        EXPECT_EQ(head[0] | head[1] << 8, expected[page][0]) << "page " << page;
        // -1 marks page 1, whose second word is not checked.
        if (expected[page][1] >= 0) {
            EXPECT_EQ(head[2] | head[3] << 8, expected[page][1]) << "page " << page;
        }
    }
    std::fclose(f);
}

TEST(ForeignFiles, AccessFilesOpenReadOnlyAndAreNeverRewritten) {
    TempFolder folder;
    const std::string path = folder.File("access.mdb");
    // A copy is used so that the fixture itself is never opened for writing.
    std::filesystem::copy_file(std::string(TABLEWRIGHT_FIXTURES) + "/jet4/testV2000.mdb", path);
    // The hash is taken before any open and compared at the end, so neither the refused writable
    // open nor the read-only open may change a single byte.
    const auto before = RunCommand("md5sum < " + ShellQuote(path));
    {
        Database db;
        // A writable open of a file made by another writer is refused with a message saying
        // read-only.
        EXPECT_NE(ErrorOf([&] { db.Open(path, true, false, ""); }).find("read-only"),
                  std::string::npos);
    }
    Database db;
    db.Open(path, false, true, "");
    EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));
    Recordset rs(&db);
    rs.Open(kDefaultRecordsetType, "select * from Table1");
    ASSERT_EQ(rs.GetRecordCount(), 2);
    std::string first;
    // Every field is rendered with ToText and followed by "|", so the string shows the whole first
    // row.
    for (short i = 0; i < rs.GetFieldCount(); ++i) first += rs.GetFieldValue(i).ToText() + "|";
    // The values mdb-export shows for the file's first row.
    EXPECT_EQ(first, "abcdefg|hijklmnop|2|222|333333333|444.555|09/21/1974 00:00:00|3.5000|1|");
    db.Close();
    EXPECT_EQ(RunCommand("md5sum < " + ShellQuote(path)), before);
}

}  // namespace
}  // namespace tw::dao
