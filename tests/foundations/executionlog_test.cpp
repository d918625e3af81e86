/*
 * Tests ExecutionLog, which writes an execution log and an error log in a Log Files folder under
 * the recorded program path. Constructing an ExecutionLog makes that folder and appends a dated
 * header to both logs. The static WriteLog appends one line to either log but never creates the
 * folder, and returns false when the line cannot be written. The clock and program path are
 * swapped through the ForTesting hooks and the time zone through TZ, so headers come out
 * predictable. The last test covers InitAppPath, which picks the log and temporary folders from
 * HOME and the XDG variables.
 */
#include "foundations/executionlog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads in binary so the CRLF line ends are compared exactly as written.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a UTC time point from calendar fields through the chrono calendar types.
std::chrono::system_clock::time_point Utc(int year, int month, int day, int h, int m, int s) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / month / day} + hours{h} + minutes{m} + seconds{s};
}

class LogTest : public ::testing::Test {
protected:
    // Each test gets its own mkdtemp folder as the program path, and TZ is saved so TearDown can
    // restore it.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "twlog-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        ExecutionLog::SetAppPathForTesting(m_dir.string());
        const char* tz = ::getenv("TZ");
        m_oldTz = tz ? std::optional<std::string>(tz) : std::nullopt;
    }
    // Undoes every hook and TZ, calling tzset so the C library rereads the zone; the error_code
    // form of remove_all keeps a failed cleanup from throwing.
    void TearDown() override {
        ExecutionLog::SetClockForTesting(std::nullopt);
        ExecutionLog::SetAppPathForTesting("");
        if (m_oldTz)
            ::setenv("TZ", m_oldTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // tzset makes the new TZ take effect for later local-time conversions in this process.
    static void SetZone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    fs::path ExecLog() const { return m_dir / "Log Files" / "ExecLog.log"; }
    fs::path ErrorLog() const { return m_dir / "Log Files" / "ErrorLog.log"; }

    fs::path m_dir;
    std::optional<std::string> m_oldTz;
};

const std::string kRule(79, '=');

// The header each construction appends: a rule of 79 '=' signs, "Last Log On", the date and time
// lines, then the rule again, every line ending in CRLF.
std::string Header(const std::string& date, const std::string& time) {
    return kRule + "\r\nLast Log On\r\nDate : " + date + "\r\nTime : " + time + "\r\n" + kRule +
           "\r\n";
}

// The date is the UTC day/month/year and the time is local hour:minute:second, neither
// zero-padded. Traced: 15:07:03 UTC on 4 March in JST-9 is local 00:07:03 on 5 March, yet the date
// reads 4/3/2024 and the time 0:7:3. In EST5, 23:59:59 UTC gives the time 18:59:59.
TEST_F(LogTest, HeaderShowsUtcDateAndLocalTimeUnpadded) {
    struct Case {
        const char* name;
        const char* zone;
        std::chrono::system_clock::time_point now;
        const char* date;
        const char* time;
    };
    const std::vector<Case> cases = {
        {"single digits are not padded", "UTC0", Utc(2024, 3, 5, 9, 7, 3), "5/3/2024", "9:7:3"},
        {"just after local midnight east of UTC: previous UTC day", "JST-9",
         Utc(2024, 3, 4, 15, 7, 3), "4/3/2024", "0:7:3"},
        {"west of UTC late evening: next UTC day", "EST5", Utc(2023, 12, 31, 23, 59, 59),
         "31/12/2023", "18:59:59"},
        {"two-digit fields", "UTC0", Utc(2025, 11, 28, 23, 45, 12), "28/11/2025", "23:45:12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder in each case shows that the constructor creates it and that each
        // file holds only this one header.
        fs::remove_all(m_dir / "Log Files");
        SetZone(c.zone);
        ExecutionLog::SetClockForTesting(c.now);
        ExecutionLog log;
        const std::string expected = Header(c.date, c.time);
        EXPECT_EQ(ReadAll(ExecLog()), expected);
        EXPECT_EQ(ReadAll(ErrorLog()), expected);
    }
}

// Headers are appended, never replacing what is there: the line written between the two
// constructions sits between the two headers in the execution log, while the error log holds only
// the headers.
TEST_F(LogTest, EachStartAppendsAHeaderAfterEarlierLines) {
    SetZone("UTC0");
    ExecutionLog::SetClockForTesting(Utc(2024, 1, 2, 3, 4, 5));
    { ExecutionLog first; }
    ASSERT_TRUE(ExecutionLog::WriteLog(0, 0, "Inside PopuletVector", false));
    ExecutionLog::SetClockForTesting(Utc(2024, 1, 2, 13, 14, 15));
    { ExecutionLog second; }
    EXPECT_EQ(ReadAll(ExecLog()), Header("2/1/2024", "3:4:5") +
                                      "Code:0  Error:0  MSG:Inside PopuletVector\r\n" +
                                      Header("2/1/2024", "13:14:15"));
    EXPECT_EQ(ReadAll(ErrorLog()), Header("2/1/2024", "3:4:5") + Header("2/1/2024", "13:14:15"));
}

// A line is "Code:", the code, two spaces, "Error:", the error, two spaces, "MSG:", the message
// and CRLF. Control characters in the message become lowercase \xHH escapes byte by byte, so
// U+009B appears as its two UTF-8 bytes \xc2\x9b, while other UTF-8 letters pass through
// unchanged.
TEST_F(LogTest, LinesGoToTheChosenLogInTheLineFormat) {
    struct Case {
        const char* name;
        int code;
        int error;
        std::string message;
        bool toErrorLog;
        std::string line;
    };
    // The cases write in turn into one folder, so each expected file is the running concatenation
    // of the lines sent to it; -2147483647 - 1 spells the int minimum because 2147483648 on its
    // own is not an int literal.
    const std::vector<Case> cases = {
        {"trace to the execution log", 0, 0, "Inside PopuletVector", false,
         "Code:0  Error:0  MSG:Inside PopuletVector\r\n"},
        {"empty message ends right after MSG:", 0, 0, "", true, "Code:0  Error:0  MSG:\r\n"},
        {"numbers in decimal, negative too", 17, -2147483647 - 1, "x", true,
         "Code:17  Error:-2147483648  MSG:x\r\n"},
        {"a line break in the message stays inside its line", 0, 0,
         "Create table query failed.. \r\nCREATE TABLE [T] ([a] LONG)", true,
         "Code:0  Error:0  MSG:Create table query failed.. \\x0d\\x0aCREATE TABLE [T] ([a] "
         "LONG)\r\n"},
        {"a name cannot forge a line or move the terminal", 0, 0,
         "Export started  : a\nCode:0  Error:0  MSG:forged\x1b[2J\t\x7f\u009b.", false,
         "Code:0  Error:0  MSG:Export started  : a\\x0aCode:0  Error:0  "
         "MSG:forged\\x1b[2J\\x09\\x7f\\xc2\\x9b.\r\n"},
        {"letters beyond ASCII are kept", 0, 0, "Umsätze € ß", false,
         "Code:0  Error:0  MSG:Umsätze € ß\r\n"},
    };
    // Only the folder is made and no ExecutionLog is constructed, so the files hold lines and no
    // header.
    fs::create_directory(m_dir / "Log Files");
    std::string exec, error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ExecutionLog::WriteLog(c.code, c.error, c.message, c.toErrorLog));
        (c.toErrorLog ? error : exec) += c.line;
        EXPECT_EQ(ReadAll(ExecLog()), exec);
        EXPECT_EQ(ReadAll(ErrorLog()), error);
    }
}

// 8 threads each write 400 lines of over 3000 bytes, 3200 in all, with odd i going to the error
// log and even i to the execution log. Each line is parsed, rebuilt in full and compared, and
// every (thread, index) pair must appear exactly once, in the right log.
TEST_F(LogTest, LinesFromManyThreadsLandWholeAndNoneIsLost) {
    fs::create_directory(m_dir / "Log Files");
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    // Long lines make a split write likely to show if lines were written in pieces.
    const std::string filler(3000, '.');
    {
        // The vector is scoped so that leaving the block joins every writer before the files are
        // read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    const std::string msg =
                        "t" + std::to_string(t) + " n" + std::to_string(i) + " " + filler;
                    ASSERT_TRUE(ExecutionLog::WriteLog(t, i, msg, (i % 2) == 1));
                }
            });
    }
    std::set<std::pair<int, int>> seen;
    for (const fs::path& file : {ExecLog(), ErrorLog()}) {
        const std::string text = ReadAll(file);
        ASSERT_TRUE(text.ends_with("\r\n"));
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            ASSERT_NE(end, std::string::npos);
            const std::string line = text.substr(pos, end - pos);
            pos = end + 2;
            int t = -1, i = -1, mt = -2, mi = -2;
            char rest[16] = {};
            // Five fields are expected: both numbers twice and the first 15 filler characters. The
            // copies taken from Code and Error must agree with those in the message.
            ASSERT_EQ(std::sscanf(line.c_str(), "Code:%d  Error:%d  MSG:t%d n%d %15s", &t, &i, &mt,
                                  &mi, rest),
                      5)
                << "not a log line: " << line.substr(0, 120);
            EXPECT_EQ(t, mt);
            EXPECT_EQ(i, mi);
            const std::string whole = "Code:" + std::to_string(t) + "  Error:" + std::to_string(i) +
                                      "  MSG:t" + std::to_string(t) + " n" + std::to_string(i) +
                                      " " + filler;
            ASSERT_TRUE(line == whole) << "split or mixed line: " << line.substr(0, 120);
            // A line is in the error log exactly when its index is odd.
            EXPECT_EQ(file == ErrorLog(), (i % 2) == 1);
            EXPECT_TRUE(seen.emplace(t, i).second) << "line written twice";
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// WriteLog never creates the folder: with no Log Files folder, a missing program folder or an
// empty path, both logs return false and no folder appears.
TEST_F(LogTest, MissingFolderLosesTheLineQuietly) {
    struct Case {
        const char* name;
        std::string appPath;
    };
    const std::vector<Case> cases = {
        {"no Log Files folder", m_dir.string()},
        {"program folder gone", (m_dir / "gone").string()},
        {"no program folder recorded", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutionLog::SetAppPathForTesting(c.appPath);
        EXPECT_FALSE(ExecutionLog::WriteLog(0, 0, "lost", false));
        EXPECT_FALSE(ExecutionLog::WriteLog(0, 0, "lost", true));
    }
    EXPECT_FALSE(fs::exists(m_dir / "Log Files"));
}

// Once the folder is deleted, WriteLog fails without recreating the folder or the file.
TEST_F(LogTest, FolderDeletedWhileRunning) {
    { ExecutionLog log; }
    EXPECT_TRUE(ExecutionLog::WriteLog(0, 0, "before", false));
    fs::remove_all(m_dir / "Log Files");
    EXPECT_FALSE(ExecutionLog::WriteLog(0, 0, "after", false));
    EXPECT_FALSE(fs::exists(ExecLog()));
}

// A program path naming a plain file leaves the logs unwritable, and the file keeps its content
// "x".
TEST_F(LogTest, ProgramFolderThatIsNoFolderStartsWithoutLogs) {
    const fs::path notAFolder = m_dir / "plain-file";
    std::ofstream(notAFolder) << "x";
    ExecutionLog::SetAppPathForTesting(notAFolder.string());
    { ExecutionLog log; }
    EXPECT_FALSE(ExecutionLog::WriteLog(0, 0, "lost", true));
    EXPECT_EQ(ReadAll(notAFolder), "x");
}

// A link planted where a log goes never leads the header or a line into another file: the line
// is lost rather than written through the link, and the link stays as it was.
TEST_F(LogTest, LinkInPlaceOfALogIsNotFollowed) {
    struct Case {
        const char* name;
        bool targetExists;
    };
    const std::vector<Case> cases = {
        {"link to a file of the user's", true},
        {"link to a file that does not exist yet", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "Log Files");
        fs::remove_all(m_dir / "elsewhere");
        fs::create_directory(m_dir / "Log Files");
        fs::create_directory(m_dir / "elsewhere");
        const fs::path execTarget = m_dir / "elsewhere" / "exec";
        const fs::path errorTarget = m_dir / "elsewhere" / "error";
        if (c.targetExists) {
            std::ofstream(execTarget) << "keep exec";
            std::ofstream(errorTarget) << "keep error";
        }
        // Both log names are links into elsewhere before the constructor runs, so its header write
        // meets the links as well.
        fs::create_symlink(execTarget, ExecLog());
        fs::create_symlink(errorTarget, ErrorLog());

        { ExecutionLog log; }
        EXPECT_FALSE(ExecutionLog::WriteLog(0, 0, "through the link", false));
        EXPECT_FALSE(ExecutionLog::WriteLog(0, 0, "through the link", true));

        // Existing targets keep their bytes and absent ones are never created, so nothing went
        // through either link.
        if (c.targetExists) {
            EXPECT_EQ(ReadAll(execTarget), "keep exec");
            EXPECT_EQ(ReadAll(errorTarget), "keep error");
        } else {
            EXPECT_FALSE(fs::exists(execTarget));
            EXPECT_FALSE(fs::exists(errorTarget));
        }
        EXPECT_TRUE(fs::is_symlink(ExecLog()));
        EXPECT_TRUE(fs::is_symlink(ErrorLog()));
    }
}

// The logs and the temporary files go to the user's folders of the desktop conventions, never
// beside the program, whose folder is read-only once the program is installed.
TEST(ExecutionLogPath, LogsAndTemporaryFilesGoToTheUsersStateAndCacheFolders) {
    // HOME and both XDG variables are saved here and restored after the cases, since InitAppPath
    // reads the process environment.
    std::string pattern = (fs::temp_directory_path() / "twhome-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const char* names[] = {"HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = ::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    auto set = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const std::string home = (root / "home").string();
    const std::string state = (root / "state dir ü").string();
    const std::string cache = (root / "cache").string();
    struct Case {
        const char* proves;
        std::optional<std::string> home, stateHome, cacheHome;
        std::string logs, temporary;  // empty: none can be had
    };
    // An absolute XDG variable serves as the base, with the program's subfolder and a trailing
    // slash added. An unset, relative or empty one falls back to .local/state or .cache under
    // HOME, and with no HOME as well both results are empty. The state path holds a space and a
    // non-ASCII letter.
    const Case cases[] = {
        {"the variables name the base folders", home, state, cache,
         state + "/kelvora-tablewright/", cache + "/kelvora-tablewright/"},
        {"unset variables fall back to the home folder", home, std::nullopt, std::nullopt,
         home + "/.local/state/kelvora-tablewright/", home + "/.cache/kelvora-tablewright/"},
        {"relative paths in the variables are ignored", home, "rel/state", "",
         home + "/.local/state/kelvora-tablewright/", home + "/.cache/kelvora-tablewright/"},
        {"no home and no variables: no folder", std::nullopt, std::nullopt, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        // The home folder is removed in each case, so the is_directory checks show that
        // InitAppPath made the folders.
        fs::remove_all(root / "home");
        set("HOME", c.home);
        set("XDG_STATE_HOME", c.stateHome);
        set("XDG_CACHE_HOME", c.cacheHome);
        // InitAppPath sets g_szAppPath to the log base, and TempFilesFolder returns the temporary
        // folder.
        ExecutionLog::InitAppPath();
        EXPECT_EQ(std::string(g_szAppPath), c.logs);
        EXPECT_EQ(TempFilesFolder(), c.temporary);
        // Made when missing, so that the first log line and the first temporary file land.
        if (!c.logs.empty()) {
            EXPECT_TRUE(fs::is_directory(c.logs));
            EXPECT_TRUE(fs::is_directory(c.temporary));
            { ExecutionLog log; }
            // A header and a line written after InitAppPath land in Log Files under the new log
            // base.
            EXPECT_TRUE(ExecutionLog::WriteLog(0, 0, "here", false));
            EXPECT_NE(ReadAll(fs::path(c.logs) / "Log Files" / "ExecLog.log").find("MSG:here"),
                      std::string::npos);
        }
    }
    // Restoring the environment and clearing the path keeps later tests from using this root,
    // which is then removed.
    for (std::size_t i = 0; i < std::size(names); ++i) set(names[i], saved[i]);
    ExecutionLog::SetAppPathForTesting("");
    fs::remove_all(root);
}

}  // namespace
