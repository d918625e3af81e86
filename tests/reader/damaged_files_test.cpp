// Real databases with bytes of their definition pages, catalog pages and header overwritten at
// random: every scan must end, and what it yields must stay within its own bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundations/executionlog.h"
#include "reader/mdbrecovery.h"
#include "reader/progress_window_stub.h"
#include "support/page_builder.h"

namespace fs = std::filesystem;

namespace {

// Checks only the lead-byte patterns and the 10xxxxxx continuation bytes. For example, C3 A9
// passes as one two-byte sequence, while a lone 0x80 has no valid lead pattern and fails. Overlong
// forms are not checked.
bool IsUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80         ? 1
                                : (c >> 5) == 6  ? 2
                                : (c >> 4) == 14 ? 3
                                : (c >> 3) == 30 ? 4
                                                 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// UTF-8 without a control character.
bool IsCleanColumnName(const std::string& s) {
    return IsUtf8(s) && std::none_of(s.begin(), s.end(), [](char ch) {
               const unsigned char c = static_cast<unsigned char>(ch);
               // Also rejects tab, CR and LF, since they are below 0x20.
               return c < 0x20 || c == 0x7F;
           });
}

TEST(DamagedFiles, ScansEndAndStayInBounds) {
    // Logs go to their own scratch directory, away from the damaged copies written to dir.
    test_bytes::ScratchDir logs;
    test_bytes::ScratchDir dir;
    ExecutionLog::SetAppPathForTesting(logs.Path().string());
    const std::pair<const char*, int> files[] = {
        {"jet3/testV1997.mdb", 2048},    {"jet3/delColTestV1997.mdb", 2048},
        {"jet4/testV2000.mdb", 4096},    {"jet4/fixedNumericTestV2000.mdb", 4096},
        {"accdb/testV2007.accdb", 4096},
    };
    // The fixed seed makes the same bytes get overwritten on every run, so a failing round can be
    // repeated.
    std::mt19937 random(20261214);
    for (const auto& [file, pageSize] : files) {
        std::ifstream in(std::string(TABLEWRIGHT_FIXTURES) + "/" + file, std::ios::binary);
        const std::vector<std::uint8_t> original((std::istreambuf_iterator<char>(in)),
                                                 std::istreambuf_iterator<char>());
        // Pages the parsers read field by field: definition pages and catalog data pages.
        std::vector<std::size_t> targets;
        // Each page's type byte is at its start. Type 2 pages and type 1 pages whose bytes 4 and 5
        // are 2 and 0 become targets.
        for (std::size_t p = 0; p * pageSize < original.size(); ++p) {
            const std::uint8_t type = original[p * pageSize];
            const std::uint8_t owner = original[p * pageSize + 4];
            if (type == 2 || (type == 1 && owner == 2 && original[p * pageSize + 5] == 0))
                targets.push_back(p);
        }
        // In rounds 0, 4 and 8 every hit lands on page 0, the header. The other rounds spread
        // their hits over the target pages.
        for (int round = 0; round < 12; ++round) {
            std::vector<std::uint8_t> bytes = original;
            // Each round overwrites between 1 and 200 bytes. Hits may land on the same byte more
            // than once.
            const int hits = 1 + static_cast<int>(random() % 200);
            for (int h = 0; h < hits; ++h) {
                const std::size_t page = round % 4 == 0 ? 0 : targets[random() % targets.size()];
                const std::size_t at = page * pageSize + random() % pageSize;
                bytes[at] = static_cast<std::uint8_t>(random());
            }
            SCOPED_TRACE(std::string(file) + " round " + std::to_string(round));
            test_progress::ProgressWindowStub window;
            CMdbRecovery engine;
            // Each round starts from a fresh copy of the file's bytes, so damage never builds up
            // across rounds.
            engine.ScanMDB(dir.Write("damaged.mdb", bytes));
            for (const Table& t : g_vTables) {
                EXPECT_TRUE(IsUtf8(t.m_strName)) << t.m_strName;
                // A table either has no columns or exactly as many columns as its header count.
                EXPECT_EQ(t.m_vColumns.size(),
                          static_cast<std::size_t>(t.m_vColumns.empty() ? 0 : t.m_nNumCols));
                for (const Column& c : t.m_vColumns)
                    EXPECT_TRUE(IsCleanColumnName(c.m_szName)) << c.m_szName;
                // The cast to size_t turns a negative page number into a huge value, so a negative
                // page also fails this check.
                for (std::int32_t page : t.m_vDataPages)
                    EXPECT_LT(static_cast<std::size_t>(page), g_vPageMetaData.size());
                EXPECT_TRUE(IsUtf8(t.m_strCreateTable));
            }
            // Every table left in the list after the scan must have been handed to the window.
            EXPECT_EQ(window.TakenTables().size(), g_vTables.size());
        }
    }
}

}  // namespace
