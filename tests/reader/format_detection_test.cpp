// Opening a file, recognising its format (also when its first pages are damaged), listing its
// pages, and refusing what is not a database.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundations/executionlog.h"
#include "reader/mdbrecovery.h"
#include "reader/oracle_rows.h"
#include "reader/progress_window_stub.h"
#include "support/page_builder.h"

namespace fs = std::filesystem;
using test_bytes::PageBuilder;
using test_bytes::ScratchDir;

namespace {

const std::string kFixtures = TABLEWRIGHT_FIXTURES;
constexpr char kCorrupted[] = "This file is highly corrupted and cannot be recovered.";

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects the names from the global g_vTables left by the last scan; as a set, order is ignored
// and duplicate names count once. Each caller must take it before the next scan replaces the
// globals.
std::set<std::string> TableNames() {
    std::set<std::string> names;
    for (const Table& t : g_vTables) names.insert(t.m_strName);
    return names;
}

// Keeps every message the engine would show, so a test can check that none was shown.
class RecordingSink : public IMessageSink {
public:
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

class FormatDetection : public ::testing::Test {
protected:
    // The log is sent to a scratch folder, and its "Log Files" subfolder is made beforehand so
    // ExecLog.log can be written there. g_objProgressInfo is global and outlives each test, so its
    // stop, failure and status are cleared first.
    void SetUp() override {
        ExecutionLog::SetAppPathForTesting(m_logs.Path().string());
        fs::create_directories(m_logs.Path() / "Log Files");
        g_objProgressInfo.ResetRunStatus();
    }
    ScratchDir m_logs;
    ScratchDir m_dir;
};

TEST_F(FormatDetection, SignatureBoundarySizes) {
    struct Case {
        const char* proves;
        int version;
        std::size_t size;
        bool jet3;
        bool jet4;
    };
    // Each size cuts the joined signature pages short. 10244 = 5 * 2048 + 4 keeps pages 0 to 4
    // whole and four bytes of page 5. 20484 = 5 * 4096 + 4 does the same for Jet 4. Each "one byte
    // less" case shows that those four bytes are the least the recognition needs.
    const Case cases[] = {
        {"Jet 3: only the first four bytes of page 5 count", 3, 10244, true, false},
        {"Jet 3: one byte less leaves page 5 without its second word", 3, 10243, false, false},
        {"Jet 4: the least recognised size", 4, 20484, false, true},
        {"Jet 4: one byte less", 4, 20483, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = test_bytes::Join(test_bytes::SignaturePages(c.version));
        bytes.resize(c.size);
        CMdbRecovery engine;
        // OpenFile alone is enough for IsJet3 and IsJet4. DetectFormat is called after them, on
        // the same open file.
        ASSERT_TRUE(engine.OpenFile(m_dir.Write("f.mdb", bytes))) << c.proves;
        EXPECT_EQ(engine.IsJet3(), c.jet3) << c.proves;
        EXPECT_EQ(engine.IsJet4(), c.jet4) << c.proves;
        // Past the signature tables the typed pages still tell the page size.
        EXPECT_EQ(engine.DetectFormat(), c.version) << c.proves;
        EXPECT_EQ(engine.m_nPageSize, c.version == 3 ? 2048 : 4096) << c.proves;
    }
}

TEST_F(FormatDetection, PageListEntries) {
    // Jet 4: the six signature pages, then pages of every kind, then 1000 bytes of a last page.
    std::vector<PageBuilder> pages = test_bytes::SignaturePages(4);
    // Page 2 is a definition page, so the page list must show 9 as its owner/next-page field.
    pages[2].U32(4, 9);  // definition continued on page 9
    // Pages 6 to 19 start as blank 4096-byte pages. Only a few are given a type byte, owner and
    // row count, so the rest show how an all-zero page is listed.
    pages.resize(20, PageBuilder(4096));
    pages[6].Bytes(0, {0x01, 0x01}).Text(4, "LVAL").U16(12, 3);
    pages[7].U8(0, 0x81).U32(4, 2);
    pages[8].Bytes(0, {0x01, 0x01}).U32(4, 5).U16(12, 0x8002);  // row count above 32767
    pages[9].Bytes(0, {0x02, 0x01}).U32(4, 0);
    // The slot table has room for (4096 - 12 - 2) / 2 = 2041 slot words.
    pages[11].Bytes(0, {0x01, 0x01}).U32(4, 5).U16(12, 2041);
    pages[12].Bytes(0, {0x01, 0x01}).U32(4, 5).U16(12, 2042);
    std::vector<std::uint8_t> bytes = test_bytes::Join(pages);
    // The 1000 trailing bytes of 0x01 make a partial page 20. Its type, owner and row fields are
    // read from that filler.
    bytes.resize(bytes.size() + 1000, 0x01);

    test_progress::ProgressWindowStub window;
    CMdbRecovery engine;
    ASSERT_TRUE(engine.ScanMDB(m_dir.Write("pages.accdb", bytes)));
    EXPECT_EQ(engine.m_nVersion, 4);
    // The totals count only the 20 whole pages, though the list has one more entry for the partial
    // page.
    EXPECT_EQ(g_objProgressInfo.m_nTotalPages.load(), 20);
    EXPECT_EQ(g_objProgressInfo.m_nPagesRead.load(), 20);
    ASSERT_EQ(g_vPageMetaData.size(), 21u) << "the partial last page has an entry of its own";

    struct Expect {
        int page;
        int type;
        std::int32_t owner;
        int rows;
    };
    // Rows are the slot counts stored at byte 12. A count above the slot table's room is held at
    // the room, 2041, and so is 0x8002, as its entry shows.
    const Expect expected[] = {
        {0, 0, -1, 0},
        {1, 1, 0, 0},
        {2, 2, 9, 0},
        {6, 1, 0x4C41564C, 3},  // "LVAL" read as a number
        {7, -127, -1, 0},       // unknown type kept as read, nothing else
        {8, 1, 5, 2041},  // more slots than the page has room for: only those it can hold
        {9, 2, 0, 0},
        {10, 0, -1, 0},
        {11, 1, 5, 2041},
        {12, 1, 5, 2041},
        {20, 1, 0x01010101, 0x0101},  // the partial page: its bytes are there up to 1000
    };
    for (const Expect& e : expected) {
        const PageMetaData& m = g_vPageMetaData[static_cast<std::size_t>(e.page)];
        SCOPED_TRACE(e.page);
        EXPECT_EQ(m.m_nPageNo, e.page);
        // File offsets are page number times 4096. For example, page 20 sits at 81920, with
        // nothing to shift the start.
        EXPECT_EQ(m.m_nFileOffset, std::int64_t{e.page} * 4096);
        EXPECT_EQ(m.m_siPageType, e.type);
        EXPECT_EQ(m.m_nNxtPg_OR_TDEFptr, e.owner);
        EXPECT_EQ(m.m_siRows, e.rows);
    }

    PageBuffer buf;
    buf.fill(0xEE);
    // ReadPage returns the number of bytes it got. For the partial page that is 1000, and the 0xEE
    // fill is replaced by zeros past them.
    EXPECT_EQ(engine.ReadPage(buf, 20), 1000);
    EXPECT_EQ(buf[999], 0x01);
    EXPECT_EQ(buf[1000], 0x00) << "bytes beyond the end of the file read as zero";
    buf.fill(0xEE);
    // Page 21 lies past the list. Even on failure the buffer is zeroed, not left holding 0xEE.
    EXPECT_EQ(engine.ReadPage(buf, 21), -1) << "a page number equal to the list's length";
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[4095], 0);
    EXPECT_EQ(engine.ReadPage(buf, -1), -1);
}

TEST_F(FormatDetection, WholePagesOnly) {
    std::vector<PageBuilder> pages = test_bytes::SignaturePages(3);
    // Exactly ten 2048-byte pages with no trailing bytes. Unlike PageListEntries there is no extra
    // entry, so the list ends at page 9.
    pages.resize(10, PageBuilder(2048));
    test_progress::ProgressWindowStub window;
    CMdbRecovery engine;
    ASSERT_TRUE(engine.ScanMDB(m_dir.Write("ten.mdb", test_bytes::Join(pages))));
    EXPECT_EQ(engine.m_nVersion, 3);
    EXPECT_EQ(g_vPageMetaData.size(), 10u);
    EXPECT_EQ(g_vPageMetaData.back().m_nPageNo, 9);
    EXPECT_EQ(g_objProgressInfo.m_nPagesRead.load(), 10);
}

// Real databases with their first pages damaged in the ways the recognition must survive: each
// must still give its version, page size, and the same tables as the undamaged file.
TEST_F(FormatDetection, DamagedStartOfRealFiles) {
    enum class Damage { ZeroPage1, ZeroPage0, ZeroHeaderOnly, CutLeadingBytes, JunkPrepended };
    struct Case {
        const char* proves;
        const char* file;
        int version;
        Damage damage;
        std::int64_t firstPageOffset;
    };
    // firstPageOffset is where the first page was found, relative to the start of the damaged
    // file. Cutting 100 bytes puts it at -100, and 1000 junk bytes in front put it at 1000.
    const Case cases[] = {
        {"header text and version byte decide (Jet 3)", "jet3/testV1997.mdb", 3, Damage::ZeroPage1,
         0},
        {"header text and version byte decide (Jet 4)", "jet4/testV2000.mdb", 4, Damage::ZeroPage1,
         0},
        {"header text and version byte decide (.accdb)", "accdb/testV2007.accdb", 4,
         Damage::ZeroPage1, 0},
        {"page alignment decides (Jet 3)", "jet3/testV1997.mdb", 3, Damage::ZeroPage0, 0},
        {"page alignment decides (Jet 4)", "jet4/testV2000.mdb", 4, Damage::ZeroPage0, 0},
        {"zeroed header with intact pages", "jet3/nwind.mdb", 3, Damage::ZeroHeaderOnly, 0},
        {"first-page search: leading bytes missing", "jet4/testV2000.mdb", 4,
         Damage::CutLeadingBytes, -100},
        {"first-page search: junk before the file", "jet4/testV2000.mdb", 4, Damage::JunkPrepended,
         1000},
        {"first-page search: leading bytes of a Jet 3 file missing", "jet3/testV1997.mdb", 3,
         Damage::CutLeadingBytes, -100},
        {"first-page search: junk before a Jet 3 file", "jet3/nwind.mdb", 3, Damage::JunkPrepended,
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        const std::string original = kFixtures + "/" + c.file;
        std::set<std::string> expectedTables;
        {
            // The undamaged file is scanned in its own scope first. Its table names are taken
            // before the damaged copy's scan replaces g_vTables.
            test_progress::ProgressWindowStub window;
            CMdbRecovery engine;
            ASSERT_TRUE(engine.ScanMDB(original));
            expectedTables = TableNames();
        }
        std::vector<std::uint8_t> bytes = ReadAll(original);
        const std::size_t pageSize = c.version == 3 ? 2048 : 4096;
        switch (c.damage) {
            case Damage::ZeroPage1:
                // Zeroes bytes pageSize up to 2 * pageSize, which is the whole of page 1, and
                // leaves page 0 intact.
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(pageSize), pageSize, 0);
                break;
            case Damage::ZeroPage0:
                std::fill_n(bytes.begin(), pageSize, 0);
                break;
            case Damage::ZeroHeaderOnly:
                // Only the first 0x80 bytes are zeroed, so the rest of page 0 and every later page
                // stay as they were.
                std::fill_n(bytes.begin(), 0x80, 0);
                break;
            case Damage::CutLeadingBytes:
                bytes.erase(bytes.begin(), bytes.begin() + 100);
                break;
            case Damage::JunkPrepended:
                bytes.insert(bytes.begin(), 1000, 0x01);
                break;
        }
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        // The damaged copy keeps the original's file name, so any check that goes by the name
        // meets the same name both times.
        ASSERT_TRUE(engine.ScanMDB(m_dir.Write(fs::path(c.file).filename().string(), bytes)));
        EXPECT_EQ(engine.m_nVersion, c.version);
        EXPECT_EQ(engine.m_nPageSize, static_cast<int>(pageSize));
        EXPECT_EQ(engine.m_nFirstPageOffset, c.firstPageOffset);
        EXPECT_EQ(TableNames(), expectedTables);
        // Recovering from damage at the start must not leave a message behind.
        EXPECT_TRUE(engine.LastMessage().empty());
    }
}

// A Jet 3 file behind bytes that are no part of it (carved from a disk image, a header written in
// front) reads as the file itself: the same pages, tables, columns, rows and saved queries.
TEST_F(FormatDetection, ShiftedJet3FilesReadLikeTheOriginal) {
    const oracle::Probe probe;
    // A fixed seed makes the random filler bytes the same on every run.
    std::mt19937 random(512);
    for (const fs::path& original : oracle::FixtureFiles()) {
        if (oracle::FixtureName(original).rfind("jet3/", 0) != 0) continue;
        const std::vector<std::uint8_t> bytes = ReadAll(original.string());
        // The probe's scan of the original and its rows per table are the reference. Each shifted
        // copy must reproduce them exactly.
        const std::string expected = probe.Run("scan " + oracle::ShellQuoted(original.string()));
        const std::vector<oracle::ProbeTable> tables = probe.Tables(original);
        std::vector<std::vector<std::vector<std::string>>> expectedRows;
        for (const oracle::ProbeTable& table : tables)
            expectedRows.push_back(oracle::RowsWithObjectBytes(probe, original, table.name));
        // Neither 512 nor 3000 is a multiple of the 2048-byte Jet 3 page, so pages never fall on
        // their usual boundaries.
        for (const std::size_t shift : {512u, 3000u}) {
            SCOPED_TRACE(oracle::FixtureName(original) + " behind " + std::to_string(shift) +
                         " bytes");
            std::vector<std::uint8_t> shifted(shift);
            // The filler is random rather than zero, so the search for the first page has to skip
            // bytes that look like data.
            for (std::uint8_t& b : shifted) b = static_cast<std::uint8_t>(random());
            shifted.insert(shifted.end(), bytes.begin(), bytes.end());
            const fs::path copy = m_dir.Write(original.filename().string(), shifted);
            EXPECT_EQ(probe.Run("scan " + oracle::ShellQuoted(copy.string())), expected);
            for (std::size_t t = 0; t < tables.size(); ++t) {
                SCOPED_TRACE(tables[t].name);
                EXPECT_EQ(oracle::RowsWithObjectBytes(probe, copy, tables[t].name),
                          expectedRows[t]);
            }
        }
    }
}

// What a scan makes of a file: each table with its columns and the text of every row of every
// slot of its data pages, OLE objects as stored (extracted files would be named anew).
std::vector<std::string> ScanSummary(CMdbRecovery& engine) {
    std::vector<std::string> summary;
    // Each table gives one head line of its columns as name/type, then one entry per non-empty row
    // text.
    for (Table& table : g_vTables) {
        std::string head = table.m_strName + ":";
        for (const Column& c : table.m_vColumns)
            head += std::string(" ") + c.m_szName + "/" + std::to_string(c.m_nType);
        summary.push_back(head);
        RowReadContext context;
        context.ResetFields(table);
        context.m_bStoredOleValues = true;
        for (std::size_t i = 0; i < table.m_vDataPages.size(); ++i) {
            // m_nCurDataPage and m_ucPageBuffer are set before any ReadRowAt call for the slots of
            // that page. Every row read uses the page just loaded into the table's buffer.
            table.m_nCurDataPage = static_cast<int>(i);
            engine.ReadPage(table.m_ucPageBuffer, table.m_vDataPages[i]);
            // The slot count comes from the page list. It is the stored count, held to the slot
            // table's room as in PageListEntries.
            const int slots =
                g_vPageMetaData[static_cast<std::size_t>(table.m_vDataPages[i])].m_siRows;
            for (int slot = 0; slot < slots; ++slot) {
                std::string text;
                // Only a result of 1 with some text counts. Empty or failed slots add nothing, so
                // both scans are compared only on the rows they recover.
                if (engine.ReadRowAt(&table, slot, &text, context) == 1 && !text.empty())
                    summary.push_back(std::move(text));
            }
        }
    }
    return summary;
}

// A file carved one page late has lost its first page: the pages after it are where the search
// for the first page puts them, and every table and row comes back as from the whole file.
TEST_F(FormatDetection, FilesWithoutTheirFirstPageReadLikeTheOriginal) {
    for (const fs::path& original : oracle::FixtureFiles()) {
        SCOPED_TRACE(oracle::FixtureName(original));
        std::vector<std::string> expected;
        std::size_t pageSize = 0;
        {
            test_progress::ProgressWindowStub window;
            CMdbRecovery engine;
            ASSERT_TRUE(engine.ScanMDB(original.string()));
            expected = ScanSummary(engine);
            // The page size found in the whole file decides how many bytes are cut. That is one
            // page for either version.
            pageSize = static_cast<std::size_t>(engine.m_nPageSize);
        }
        // More than one entry means at least one row or second table was found, so an empty scan
        // cannot pass by matching another empty scan.
        ASSERT_GT(expected.size(), 1u);
        std::vector<std::uint8_t> bytes = ReadAll(original.string());
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pageSize));
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB(m_dir.Write(original.filename().string(), bytes)));
        // With page 0 removed, the first surviving page sits at offset zero. The search therefore
        // places the start one page before the file, at -pageSize.
        EXPECT_EQ(engine.m_nFirstPageOffset, -static_cast<std::int64_t>(pageSize));
        const std::vector<std::string> got = ScanSummary(engine);
        EXPECT_EQ(got.size(), expected.size());
        // std::mismatch over both full ranges finds the first entry that differs. The message then
        // names its index rather than dumping both lists.
        const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        EXPECT_TRUE(differ.first == got.end() && differ.second == expected.end())
            << "first difference at entry " << (differ.first - got.begin());
    }
}

TEST_F(FormatDetection, NotADatabaseIsRefused) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> encrypted = ReadAll(kFixtures + "/accdb/testV2007.accdb");
    // Only the first 4096 bytes, page 0 with the header, are kept. Every later byte becomes
    // random, like an encrypted file.
    for (std::size_t i = 4096; i < encrypted.size(); ++i)
        encrypted[i] = static_cast<std::uint8_t>(random());
    const std::string text = "Name,Amount\r\nAlice,12\r\nBob,7\r\n";
    struct Case {
        const char* proves;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"text file", std::vector<std::uint8_t>(text.begin(), text.end())},
        {"header kept, every other page unreadable (encrypted)", encrypted},
        {"zeros", std::vector<std::uint8_t>(64 * 1024, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        // The globals are cleared for each case. The failure flag and status from one refusal must
        // not carry into the next.
        g_objProgressInfo.ResetRunStatus();
        RecordingSink sink;
        CMdbRecovery engine;
        // With a sink attached, any message box would land in sink.messages. The check below
        // expects none.
        engine.SetMessageSink(&sink);
        EXPECT_FALSE(engine.ScanMDB(m_dir.Write("x.accdb", c.bytes)));
        // One account of the failure: the progress window's last status line, no message box.
        EXPECT_EQ(sink.messages, std::vector<std::string>{});
        EXPECT_EQ(g_objProgressInfo.m_strStatus.load(), kCorrupted);
        EXPECT_TRUE(g_objProgressInfo.m_bFailed.load()) << "the progress threads end their phase";
        EXPECT_FALSE(g_objProgressInfo.m_bStop.load()) << "a failure is no stop";
        EXPECT_EQ(engine.LastMessage(), kCorrupted);
        // A refused file must leave no page list and no tables from the attempt.
        EXPECT_TRUE(g_vPageMetaData.empty());
        EXPECT_TRUE(g_vTables.empty());
    }

    // Without windows the message is logged and kept for the caller.
    g_objProgressInfo.ResetRunStatus();
    CMdbRecovery engine;
    EXPECT_FALSE(
        engine.ScanMDB(m_dir.Write("t.mdb", std::vector<std::uint8_t>(text.begin(), text.end()))));
    EXPECT_EQ(engine.LastMessage(), kCorrupted);
    std::ifstream log(m_logs.Path() / "Log Files" / "ExecLog.log");
    const std::string logged((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find(std::string("MSG:") + kCorrupted), std::string::npos);
}

TEST_F(FormatDetection, StorageFormatText) {
    // Labelled by the version found; a Jet 4 file by its extension, as .accdb files are read as
    // Jet 4 too.
    const std::vector<std::uint8_t> jet3 = ReadAll(kFixtures + "/jet3/testV1997.mdb");
    const std::vector<std::uint8_t> jet4 = ReadAll(kFixtures + "/jet4/delTestV2000.mdb");
    // The folder name has ".mdb" in it, so the case below shows that the folder's name does not
    // decide the label, only the file's own extension.
    fs::create_directories(m_dir.Path() / "old.mdb.d");
    struct Case {
        const char* proves;
        std::string name;
        const std::vector<std::uint8_t>* bytes;
        int version;
        const char* text;
    };
    const Case cases[] = {
        {"a Jet 3 file", "x.mdb", &jet3, 3, "MS-Access 97"},
        {"a Jet 3 file whatever its name", "x.accdb", &jet3, 3, "MS-Access 97"},
        {"a Jet 4 file named .mdb", "y.mdb", &jet4, 4, "MS-Access 2000-2003"},
        {"an .accdb file", "y.accdb", &jet4, 4, "MS-Access 2007 or later"},
        {"upper case counts", "Y.ACCDB", &jet4, 4, "MS-Access 2007 or later"},
        {"only the file's own extension counts", "old.mdb.d/z.accdb", &jet4, 4,
         "MS-Access 2007 or later"},
        {"a Jet 4 file of another name", "z.bak", &jet4, 4, "MS-Access 2000-2003"},
    };
    for (const Case& c : cases) {
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB(m_dir.Write(c.name, *c.bytes))) << c.proves;
        EXPECT_EQ(engine.m_nVersion, c.version) << c.proves;
        EXPECT_EQ(g_objProgressInfo.m_strDBVersion.load(), c.text) << c.proves;
    }
}

TEST_F(FormatDetection, OpeningAndRescanning) {
    const std::string file = kFixtures + "/jet3/testV1997.mdb";
    std::set<std::string> first;
    std::size_t pages = 0;
    {
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        // The counter starts at 5. The checks then show that a scan adds to it and never resets
        // it.
        engine.m_nOLECount = 5;
        ASSERT_TRUE(engine.ScanMDB(file));
        first = TableNames();
        pages = g_vPageMetaData.size();
        // The copy of the system tables for the saved queries extracts their OLE values too.
        const int olesAfterFirst = engine.m_nOLECount;
        EXPECT_GE(olesAfterFirst, 5);
        // A second scan with the same engine must rebuild the same tables and page list, not add
        // to them.
        ASSERT_TRUE(engine.ScanMDB(file)) << "the same file twice";
        EXPECT_EQ(TableNames(), first);
        EXPECT_EQ(g_vPageMetaData.size(), pages);
        EXPECT_GE(engine.m_nOLECount, olesAfterFirst) << "the OLE counter runs on";

        // An empty path is refused before anything is touched. The last scan's tables and its open
        // file stay in use.
        EXPECT_FALSE(engine.ScanMDB("")) << "empty path";
        EXPECT_EQ(TableNames(), first) << "an empty path leaves the last scan alone";
        PageBuffer buf;
        EXPECT_GT(engine.ReadPage(buf, 1), 0) << "and its file stays open";

        // A path that cannot be opened clears the globals and drops the file that was open. Every
        // low-level read after it fails with -1 or false.
        EXPECT_FALSE(engine.ScanMDB((m_dir.Path() / "missing.mdb").string()));
        EXPECT_EQ(g_objProgressInfo.m_strStatus.load(), "Opening file failed...");
        EXPECT_TRUE(g_vTables.empty());
        EXPECT_TRUE(g_vPageMetaData.empty());
        EXPECT_EQ(engine.ReadPage(buf, 1), -1) << "no file is held";
        EXPECT_EQ(engine.ReadPageByIndex(buf, 1), -1);
        EXPECT_EQ(engine.ReadPageAtOffset(buf, 0), -1);
        EXPECT_EQ(engine.ReadBytes(buf.data(), 4), -1);
        EXPECT_FALSE(engine.SeekToStart());
        EXPECT_EQ(engine.BuildPageList(), -1);
    }
}

TEST_F(FormatDetection, StopRequests) {
    const std::string file = kFixtures + "/jet3/nwind.mdb";
    {
        // A stop already requested when the scan starts: no page list at all.
        g_objProgressInfo.ResetRunStatus();
        // The stop is set before the scan, so ScanMDB gives up before listing any page. The status
        // stays at its first step.
        g_objProgressInfo.m_bStop = true;
        CMdbRecovery engine;
        EXPECT_FALSE(engine.ScanMDB(file));
        EXPECT_TRUE(g_vPageMetaData.empty());
        EXPECT_EQ(g_objProgressInfo.m_strStatus.load(), "Analyzing started");

        // The listing looks at the stop request after each page.
        EXPECT_EQ(engine.BuildPageList(), 1);
        EXPECT_EQ(g_objProgressInfo.m_nPagesRead.load(), 1);
    }
    {
        // A stop requested once the third page is listed ends the listing there or soon after,
        // with the counter on the pages listed. A large sparse file keeps the listing busy.
        const std::string big =
            m_dir.Write("big.mdb", test_bytes::Join(test_bytes::SignaturePages(3)));
        // Growing the file to 256 MiB without writing makes 131072 pages of 2048 bytes. Listing
        // them all takes long enough for the stop to arrive part way through.
        fs::resize_file(big, std::uintmax_t{256} << 20);
        // Clears the stop left set by the block above before this listing starts.
        g_objProgressInfo.ResetRunStatus();
        CMdbRecovery engine;
        ASSERT_TRUE(engine.OpenFile(big));
        ASSERT_EQ(engine.DetectFormat(), 3);
        // The thread spins until three pages are counted, then sets the stop the listing polls.
        std::jthread stopper([](std::stop_token st) {
            while (!st.stop_requested() && g_objProgressInfo.m_nPagesRead.load() < 3) {
            }
            g_objProgressInfo.m_bStop = true;
        });
        const int listed = engine.BuildPageList();
        // request_stop lets the spinning thread leave its loop even if the listing ended first, so
        // the jthread can be joined at the end of the block.
        stopper.request_stop();
        EXPECT_GE(listed, 3);
        // The upper bound is the file's page count, 131072, so the listing must have stopped
        // before the end.
        EXPECT_LT(listed, (256 << 20) / 2048);
        EXPECT_EQ(static_cast<int>(g_vPageMetaData.size()), listed);
        EXPECT_EQ(g_objProgressInfo.m_nPagesRead.load(), listed);
    }
}

}  // namespace
