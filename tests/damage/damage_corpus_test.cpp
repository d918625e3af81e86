// Every damaged variant of every test database goes through the headless driver in a child process
// of its own: the scan, the rows of every table, the CSV export and the Access export. Each run
// must end by itself (success, or a failure with its reason), without a sanitizer report, and
// without writing anywhere but the program's folders and the given output folder. Damage confined
// to one data page must leave every row of the other pages recovered.
//
// TABLEWRIGHT_DAMAGE_EVERY=k (the sanitizer build sets it) runs a fixed share of the corpus: of
// each database's files of one kind of damage, every k-th from a seeded start, so that every kind
// of damage and every database still runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "damage/child_process.h"
#include "reader/oracle_support.h"
#include "support/damage_corpus.h"

namespace fs = std::filesystem;
using damage::ChildResult;
using damage::DamagedFile;

namespace {

constexpr std::uint32_t kCorpusSeed = 20261214;

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The kind of damage of a damaged file: its name with the number of the page it damaged left out.
std::string DamageKind(const std::string& name)
{
    constexpr std::string_view kPage = "page-";
    std::string kind;
    for (std::size_t i = 0; i < name.size(); ++i) {
        kind += name[i];
        if (!kind.ends_with(kPage))
            continue;
        std::size_t end = i + 1;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
            ++end;
        if (end > i + 1) {
            kind += '#';
            i = end - 1;
        }
    }
    return kind;
}

std::uint32_t NameHash(const std::string& text)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

// 1 unless TABLEWRIGHT_DAMAGE_EVERY asks for a share of the corpus.
int SampleEvery()
{
    const char* every = std::getenv("TABLEWRIGHT_DAMAGE_EVERY");
    const int k = every != nullptr ? std::atoi(every) : 1;
    return std::max(k, 1);
}

// Which files of one database's corpus run when every `every`-th file is asked for. The j-th file
// of a kind in the database numbered `fixture` runs when (seeded hash of the kind + fixture + j)
// is a multiple of `every`: each kind runs on every `every`-th database, and each database runs
// the kinds whose hash falls in its turn, so every kind and every database keep files.
std::vector<bool> SampledFiles(const std::vector<DamagedFile>& corpus, int fixture, int every)
{
    std::map<std::string, std::uint32_t> seen;  // files of each kind so far
    std::vector<bool> chosen(corpus.size(), false);
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::string kind = DamageKind(corpus[i].name);
        const std::uint32_t turn = (NameHash(kind) ^ kCorpusSeed) % static_cast<std::uint32_t>(every);
        const std::uint32_t j = seen[kind]++;
        chosen[i] = (turn + static_cast<std::uint32_t>(fixture) + j) % static_cast<std::uint32_t>(every) == 0;
    }
    return chosen;
}

std::vector<std::string> FixtureFiles()
{
    std::vector<std::string> files;
    for (const char* folder : {"jet3", "jet4", "accdb"}) {
        const fs::path dir = fs::path(TABLEWRIGHT_FIXTURES) / folder;
        if (fs::is_directory(dir))
            for (const auto& entry : fs::directory_iterator(dir))
                files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Far above what any test database needs under the sanitizers: only a hang reaches it.
constexpr std::chrono::seconds kChildTimeout{120};

// Far above what any test database needs: only a runaway allocation reaches it. The sanitizers
// reserve terabytes of shadow address space, so their builds run the children without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kChildAddressSpace = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint64_t kChildAddressSpace = 0;
#else
constexpr std::uint64_t kChildAddressSpace = std::uint64_t{2} << 30;
#endif
#else
constexpr std::uint64_t kChildAddressSpace = std::uint64_t{2} << 30;
#endif

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads one JSON string at `at` (on its opening quote) back into bytes; \u00XX gives byte XX,
// other \u escapes their UTF-8 form.
bool ParseJsonString(const std::string& json, std::size_t& at, std::string& out)
{
    if (at >= json.size() || json[at] != '"')
        return false;
    out.clear();
    for (++at; at < json.size(); ++at) {
        char c = json[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= json.size())
            return false;
        c = json[at];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            if (at + 4 >= json.size())
                return false;
            const unsigned long cp = std::stoul(json.substr(at + 1, 4), nullptr, 16);
            at += 4;
            if (cp < 0x100 && cp >= 0x80)
                out += static_cast<char>(cp);  // a byte that began no valid UTF-8 sequence
            else if (cp < 0x80)
                out += static_cast<char>(cp);
            else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
            break;
        }
        default: out += c;
        }
    }
    return false;
}

// The tables of a scan's JSON, in its order: each name and definition page.
std::vector<std::pair<std::string, int>> TableNames(const std::string& json)
{
    std::vector<std::pair<std::string, int>> tables;
    const std::string key = "{\"name\": ";
    const std::string page = ", \"tdef_page\":";
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at)) {
        at += key.size();
        std::string name;
        if (!ParseJsonString(json, at, name))
            break;
        if (json.compare(at, page.size(), page) == 0)
            tables.emplace_back(name, std::atoi(json.c_str() + at + page.size()));
    }
    return tables;
}

// Row lines with the number of each extracted OLE file taken out: it counts the objects the
// process extracted before, which differs between runs.
std::multiset<std::string> RowLines(const std::string& out)
{
    std::multiset<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::string normal;
        for (std::size_t i = 0; i < line.size(); ++i) {
            normal += line[i];
            if (line.compare(i, 3, "Ole") == 0 && i + 3 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 3]))) {
                normal += "le#";
                i += 3;
                while (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))
                    ++i;
            }
        }
        lines.insert(normal);
    }
    return lines;
}

using TableRows = std::map<std::string, std::multiset<std::string>>;

// What the driver showed of one file: the rows by table name, and each table's definition page.
struct FileRows {
    TableRows rows;
    std::map<std::string, int> definitionPage;
    // The calculated columns of each table, by their place in a row.
    std::map<std::string, std::set<std::size_t>> calculatedColumns;
};

// The places of each table's calculated columns in the driver's scan output.
std::map<std::string, std::set<std::size_t>> CalculatedColumns(const std::string& scanOut)
{
    std::map<std::string, std::set<std::size_t>> found;
    try {
        const oracle::Json scan = oracle::ParseJson(scanOut);
        for (const oracle::Json& table : scan["tables"].items) {
            const auto& columns = table["columns"].items;
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (columns[c]["calculated"].boolean)
                    found[table["name"].text].insert(c);
        }
    } catch (const std::exception&) {
        // A damaged file's scan may end before its JSON does: no table then has such columns.
    }
    return found;
}

// Row lines without the values of the given columns (a row line is a JSON array: the row's
// state, then one value a column).
std::multiset<std::string> WithoutColumns(const std::multiset<std::string>& lines,
                                          const std::set<std::size_t>& columns)
{
    std::multiset<std::string> out;
    for (const std::string& line : lines) {
        const oracle::Json row = oracle::ParseJson(line);
        std::string kept;
        for (std::size_t i = 0; i < row.items.size(); ++i)
            if (i == 0 || columns.count(i - 1) == 0)
                kept += (row.items[i].kind == oracle::Json::Kind::Null ? "\x1e(null)"
                                                                        : row.items[i].text) +
                        '\x1f';
        out.insert(kept);
    }
    return out;
}

bool HasSanitizerReport(const std::string& err)
{
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                             "runtime error:", "ThreadSanitizer"})
        if (err.find(mark) != std::string::npos)
            return true;
    return false;
}

// One folder for a whole run: the driver's own copy (its folder is the program's folder, where the
// logs, extracted objects and the temporary query database go), the damaged files, the output
// folder of the exports, and empty working, home and temporary folders that must stay empty.
class Workspace {
public:
    Workspace()
    {
        std::string templ = (fs::temp_directory_path() / "tw-damage-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_root = templ;
        for (const char* sub : {"program", "corpus", "output", "work", "home", "tmp", "capture"})
            fs::create_directories(m_root / sub);
        m_probe = m_root / "program" / "tablewright_probe";
        std::error_code ec;
        fs::create_hard_link(TABLEWRIGHT_PROBE, m_probe, ec);
        if (ec)
            fs::copy_file(TABLEWRIGHT_PROBE, m_probe);
        m_before = Listing();
    }
    ~Workspace()
    {
        std::error_code ec;
        fs::permissions(m_root / "corpus", fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }

    fs::path Root() const { return m_root; }
    fs::path Probe() const { return m_probe; }
    fs::path Output() const { return m_root / "output"; }

    fs::path AddFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const fs::path path = m_root / "corpus" / name;
        WriteAll(path, bytes);
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        m_before = Listing();
        return path;
    }

    // Everything under the root except the folders a run may write to, with sizes and times.
    std::set<std::string> Listing() const
    {
        std::set<std::string> entries;
        for (auto it = fs::recursive_directory_iterator(m_root); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = fs::relative(it->path(), m_root).string();
            if (IsWritable(rel)) {
                if (it->is_directory() && !it->is_symlink())
                    it.disable_recursion_pending();
                continue;
            }
            struct stat st {};
            ::lstat(it->path().c_str(), &st);
            // A folder's own time changes with the writable entries inside it: only files have
            // their size and time compared.
            std::string entry = rel + " mode " + std::to_string(st.st_mode);
            if (!S_ISDIR(st.st_mode))
                entry += " size " + std::to_string(st.st_size) + " time " + std::to_string(st.st_mtim.tv_sec) +
                         "." + std::to_string(st.st_mtim.tv_nsec);
            entries.insert(entry);
        }
        return entries;
    }

    // What appeared, vanished or changed outside the writable folders since the last check; the
    // writable folders are emptied for the next run.
    std::string ChangesOutside()
    {
        const std::set<std::string> now = Listing();
        std::string changes;
        for (const std::string& e : now)
            if (!m_before.count(e))
                changes += "  new or changed: " + e + "\n";
        for (const std::string& e : m_before)
            if (!now.count(e))
                changes += "  gone or changed: " + e + "\n";
        std::error_code ec;
        for (const char* sub : {"program/Log Files", "program/TempOLeFiles", "program/TempDb.mdb"})
            fs::remove_all(m_root / sub, ec);
        for (const auto& entry : fs::directory_iterator(Output()))
            fs::remove_all(entry.path(), ec);
        m_before = Listing();
        return changes;
    }

private:
    static bool IsWritable(const std::string& rel)
    {
        for (const char* allowed : {"program/Log Files", "program/TempOLeFiles", "program/TempDb.mdb", "output/",
                                    "capture/"})
            if (rel.rfind(allowed, 0) == 0)
                return true;
        return false;
    }

    fs::path m_root;
    fs::path m_probe;
    std::set<std::string> m_before;
};

// The commands the driver offers, from its usage text.
std::set<std::string> ProbeCommands(Workspace& ws)
{
    damage::ChildSpec spec;
    spec.argv = {ws.Probe().string()};
    spec.workingFolder = ws.Root() / "work";
    spec.outFile = ws.Root() / "capture" / "usage.out";
    spec.errFile = ws.Root() / "capture" / "usage.err";
    const ChildResult r = damage::RunChild(spec);
    std::set<std::string> commands;
    for (const char* c : {"scan", "rows", "csv", "access"})
        if (r.err.find(std::string(c) + " FILE") != std::string::npos)
            commands.insert(c);
    fs::remove(spec.outFile);
    fs::remove(spec.errFile);
    return commands;
}

class ProbeRuns : public ::testing::Test {
protected:
    // Runs one driver command and checks how it ended and what it wrote.
    ChildResult Run(const std::string& file, std::vector<std::string> args)
    {
        damage::ChildSpec spec;
        spec.argv = {m_ws.Probe().string()};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        spec.workingFolder = m_ws.Root() / "work";
        spec.outFile = m_ws.Root() / "capture" / "child.out";
        spec.errFile = m_ws.Root() / "capture" / "child.err";
        spec.timeout = kChildTimeout;
        spec.addressSpaceLimit = kChildAddressSpace;
        const std::string tmp = (m_ws.Root() / "tmp").string();
        spec.environment = {"HOME=" + (m_ws.Root() / "home").string(), "TMPDIR=" + tmp + "/x",
                            "ASAN_OPTIONS=exitcode=86:abort_on_error=0:detect_leaks=1",
                            "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87"};
        const ChildResult r = damage::RunChild(spec);
        fs::remove(spec.outFile);
        fs::remove(spec.errFile);

        std::string command;
        for (const std::string& a : args)
            command += " " + a;
        const bool cleanEnd = r.started && !r.timedOut && r.signal == 0 &&
                              (r.exitCode == 0 || (r.exitCode == 1 && !r.err.empty()));
        std::string problems;
        if (!cleanEnd)
            problems += "ended badly: " + Describe(r) + "\n";
        if (HasSanitizerReport(r.err))
            problems += "sanitizer report\n";
        const std::string outside = m_ws.ChangesOutside();
        if (!outside.empty())
            problems += "wrote outside its folders:\n" + outside;
        if (!problems.empty() && ++m_failures <= 25)
            ADD_FAILURE() << file << ":" << command << "\n"
                          << problems << r.err.substr(0, 4000);
        else if (!problems.empty())
            ADD_FAILURE() << file << ":" << command << ": " << problems.substr(0, problems.find('\n'));
        return r;
    }

    // The scan, the rows of every table found and the exports.
    FileRows RunAll(const fs::path& path)
    {
        const std::string file = path.string();
        FileRows found;
        const ChildResult scan = Run(path.filename().string(), {"scan", file});
        if (scan.exitCode == 0)
            found.calculatedColumns = CalculatedColumns(scan.out);
        for (const auto& [name, page] : TableNames(scan.exitCode == 0 ? scan.out : std::string())) {
            if (name.find('\0') != std::string::npos || found.rows.count(name))
                continue;
            found.rows[name] = RowLines(Run(path.filename().string(), {"rows", file, name}).out);
            found.definitionPage[name] = page;
        }
        // The exports scan the file again themselves, so they run even where the scan failed.
        const std::string out = m_ws.Output().string();
        Run(path.filename().string(), {"csv", file, out, "--deleted"});
        const bool accdb = path.string().find(".accdb") != std::string::npos;
        Run(path.filename().string(), {"access", file, out, accdb ? "accdb" : "mdb", "--deleted"});
        ++m_files;
        return found;
    }

    Workspace m_ws;
    std::set<std::string> m_commands = ProbeCommands(m_ws);
    int m_failures = 0;
    int m_files = 0;
};

// One share of one database's corpus: large databases are split so that their shares run side by
// side. A damaged page's variants and its reference stay in one share.
struct CorpusShare {
    std::string path;
    int fixture = 0;  // its place among the test databases
    int share = 0;
    int shares = 1;
};

std::vector<CorpusShare> CorpusShares()
{
    constexpr std::uintmax_t kBytesPerShare = 384 * 1024;
    std::vector<CorpusShare> shares;
    const std::vector<std::string> fixtures = FixtureFiles();
    for (std::size_t f = 0; f < fixtures.size(); ++f) {
        const int count = static_cast<int>(1 + fs::file_size(fixtures[f]) / kBytesPerShare);
        for (int i = 0; i < count; ++i)
            shares.push_back({fixtures[f], static_cast<int>(f), i, count});
    }
    return shares;
}

void PrintTo(const CorpusShare& share, std::ostream* out)
{
    *out << fs::path(share.path).filename().string() << " " << share.share + 1 << "/" << share.shares;
}

class DamageCorpus : public ProbeRuns, public ::testing::WithParamInterface<CorpusShare> {};

// Every user table of the undamaged file, found by its definition page whatever its name now,
// with all its rows.
void ExpectEveryUserTable(const FileRows& undamaged, const FileRows& damaged, const std::string& file)
{
    for (const auto& [name, rows] : undamaged.rows) {
        if (name.starts_with("ASys"))
            continue;
        const int page = undamaged.definitionPage.at(name);
        const auto same = std::find_if(damaged.definitionPage.begin(), damaged.definitionPage.end(),
                                       [&](const auto& entry) { return entry.second == page; });
        if (same == damaged.definitionPage.end()) {
            ADD_FAILURE() << file << ": table " << name << " (definition page " << page << ") is gone";
            continue;
        }
        // A calculated column's result type is a property kept in the catalog: a table that
        // lost its catalog row reads those values by the type its definition gives.
        const auto calculated = undamaged.calculatedColumns.find(name);
        if (same->first != name && calculated != undamaged.calculatedColumns.end()) {
            EXPECT_TRUE(WithoutColumns(damaged.rows.at(same->first), calculated->second) ==
                        WithoutColumns(rows, calculated->second))
                << file << ": table " << name << " comes back as " << same->first
                << " with other values in its columns that are not calculated";
            continue;
        }
        EXPECT_TRUE(damaged.rows.at(same->first) == rows)
            << file << ": table " << name << " comes back as " << same->first << " with "
            << damaged.rows.at(same->first).size() << " of its " << rows.size() << " rows";
    }
}

// Inputs that once crashed or hung the engine, kept whole.
TEST_F(ProbeRuns, FilesThatOnceFailedEndCleanly)
{
    const fs::path folder = fs::path(TABLEWRIGHT_REGRESSIONS) / "discovery";
    ASSERT_EQ(m_commands.size(), 4u) << "the driver must offer scan, rows, csv and access";
    for (const auto& entry : fs::directory_iterator(folder))
        RunAll(m_ws.AddFile(entry.path().filename().string(), ReadAll(entry.path())));
    EXPECT_GT(m_files, 0);
}

TEST_P(DamageCorpus, EveryDamagedFileEndsCleanlyInsideItsFoldersAndKeepsUntouchedRows)
{
    ASSERT_EQ(m_commands.size(), 4u) << "the driver must offer scan, rows, csv and access";
    CorpusShare share = GetParam();
    // A part of the corpus needs fewer shares: the others have nothing to do. The tests keep
    // their names, which are listed when the tests are built.
    const int every = SampleEvery();
    share.shares = std::max(1, share.shares / every);
    if (share.share >= share.shares)
        GTEST_SKIP() << "this share's files run in the first " << share.shares << " shares";
    const fs::path original = share.path;
    const auto bytes = ReadAll(original);
    const std::string base = original.filename().string();

    const fs::path undamagedPath = m_ws.AddFile(base, bytes);
    const FileRows undamagedFile = RunAll(undamagedPath);
    const TableRows& undamaged = undamagedFile.rows;
    ASSERT_EQ(m_failures, 0) << "the undamaged file must read cleanly first";

    const auto corpus = damage::MakeDamagedFiles(bytes, kCorpusSeed ^ NameHash(base));
    const std::vector<bool> chosen = SampledFiles(corpus, share.fixture, every);
    std::map<int, TableRows> keptRows;   // by page: the rows of that page alone
    std::map<std::string, std::pair<int, TableRows>> localRows;  // by file: its page and rows
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const DamagedFile& d = corpus[i];
        const int group = d.localPage >= 0 ? d.localPage : d.keptPage >= 0 ? d.keptPage : static_cast<int>(i);
        if (group % share.shares != share.share || !chosen[i])
            continue;
        const fs::path path = m_ws.AddFile(base + "." + d.name, d.bytes);
        FileRows found = RunAll(path);
        if (d.tablePagesIntact)
            ExpectEveryUserTable(undamagedFile, found, base + "." + d.name);
        TableRows& rows = found.rows;
        if (d.keptPage >= 0)
            keptRows[d.keptPage] = std::move(rows);
        else if (d.localPage >= 0)
            localRows[d.name] = {d.localPage, std::move(rows)};
        fs::permissions(path, fs::perms::owner_all);
        fs::remove(path);
    }
    std::cout << "[ damage   ] " << base << " share " << share.share + 1 << " of " << share.shares
              << ": " << m_files - 1 << " damaged files\n";

    const damage::FileLayout layout = damage::ReadLayout(bytes);
    for (const auto& [name, local] : localRows) {
        const auto& [page, rows] = local;
        if (!keptRows.count(page))
            continue;  // the file's only table data page: no other page to keep
        const TableRows& onPage = keptRows[page];
        // Rows moved to or from the damaged page may go with it.
        int moved = damage::MovedRowSlots(bytes, layout, page, -1);
        for (int other : layout.tableDataPages)
            if (layout.pages[other].owner == layout.pages[page].owner && other != page)
                moved += damage::MovedRowSlots(bytes, layout, other, page);
        for (const auto& [table, all] : undamaged) {
            std::multiset<std::string> missing;
            const auto found = rows.find(table);
            const std::multiset<std::string> none;
            const auto& got = found == rows.end() ? none : found->second;
            std::set_difference(all.begin(), all.end(), got.begin(), got.end(),
                                std::inserter(missing, missing.end()));
            const auto kept = onPage.find(table);
            std::multiset<std::string> lost;
            if (kept == onPage.end())
                lost = missing;
            else
                std::set_difference(missing.begin(), missing.end(), kept->second.begin(),
                                    kept->second.end(), std::inserter(lost, lost.end()));
            EXPECT_LE(static_cast<int>(lost.size()), moved)
                << base << "." << name << ": table " << table << " lost " << lost.size()
                << " rows that do not live on page " << page << ", for example "
                << *lost.begin();
        }
    }
}

std::string TestName(const ::testing::TestParamInfo<CorpusShare>& info)
{
    std::string name;
    for (char c : fs::path(info.param.path).filename().string())
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return info.param.shares == 1 ? name : name + "_" + std::to_string(info.param.share + 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamageCorpus, ::testing::ValuesIn(CorpusShares()), TestName);

// The corpus is the same on every run and every variant is really damaged.
TEST(DamageGenerator, SameSeedSameFilesAndEveryFileDamaged)
{
    std::size_t total = 0;
    std::map<std::string, int> perKind;
    for (const std::string& path : FixtureFiles()) {
        SCOPED_TRACE(path);
        const auto bytes = ReadAll(path);
        const auto first = damage::MakeDamagedFiles(bytes, kCorpusSeed);
        const auto second = damage::MakeDamagedFiles(bytes, kCorpusSeed);
        ASSERT_EQ(first.size(), second.size());
        std::set<std::string> names;
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].name, second[i].name);
            EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].name;
            EXPECT_FALSE(first[i].bytes == bytes) << first[i].name << " is not damaged";
            EXPECT_TRUE(names.insert(first[i].name).second) << first[i].name << " twice";
        }
        total += first.size();
        for (const DamagedFile& d : first)
            ++perKind[DamageKind(d.name)];
    }
    std::cout << "[ damage   ] " << total << " damaged files in all, " << perKind.size() << " kinds:";
    for (const auto& [kind, count] : perKind)
        std::cout << " " << kind << "=" << count;
    std::cout << "\n";
}

TEST(DamageGenerator, KindsLeaveOutPageNumbersOnly)
{
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"cut-in-header-100", "cut-in-header-100"},
        {"flip-16-bytes", "flip-16-bytes"},
        {"random-data-page-12", "random-data-page-#"},
        {"slots-1fff-data-page-7", "slots-1fff-data-page-#"},
        {"slots-0000-data-page-17", "slots-0000-data-page-#"},
        {"column-count-ffff-def-page-2", "column-count-ffff-def-page-#"},
        {"cut-one-byte-short-of-page-3", "cut-one-byte-short-of-page-#"},
        {"rows-ffff-lval-page-40", "rows-ffff-lval-page-#"},
        {"zero-page-", "zero-page-"},
        {"zero-page-0", "zero-page-#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DamageKind(c.name), c.kind) << c.name;
}

// A share of the corpus keeps every kind of damage and every database, takes about one file in k,
// and is the same every time; k = 1 is the whole corpus.
TEST(DamageGenerator, ShareKeepsEveryKindAndEveryDatabase)
{
    const std::vector<std::string> fixtures = FixtureFiles();
    std::vector<std::vector<DamagedFile>> corpora;
    for (const std::string& path : fixtures)
        corpora.push_back(damage::MakeDamagedFiles(
            ReadAll(path), kCorpusSeed ^ NameHash(fs::path(path).filename().string())));
    for (const int every : {1, 4, 8, 12}) {
        SCOPED_TRACE("every " + std::to_string(every));
        std::map<std::string, int> kindsChosen;
        std::size_t total = 0;
        std::size_t chosenInAll = 0;
        for (std::size_t f = 0; f < corpora.size(); ++f) {
            const std::vector<bool> chosen = SampledFiles(corpora[f], static_cast<int>(f), every);
            ASSERT_EQ(chosen.size(), corpora[f].size());
            EXPECT_EQ(chosen, SampledFiles(corpora[f], static_cast<int>(f), every)) << "not the same twice";
            const auto inThis = static_cast<std::size_t>(std::count(chosen.begin(), chosen.end(), true));
            EXPECT_GE(inThis, 1u) << fixtures[f] << " keeps no file";
            for (std::size_t i = 0; i < chosen.size(); ++i)
                kindsChosen[DamageKind(corpora[f][i].name)] += chosen[i] ? 1 : 0;
            total += chosen.size();
            chosenInAll += inThis;
        }
        for (const auto& [kind, count] : kindsChosen)
            EXPECT_GE(count, 1) << kind << " never runs";
        std::cout << "[ damage   ] one file in " << every << ": " << chosenInAll << " of " << total
                  << " damaged files\n";
        const auto k = static_cast<std::size_t>(every);
        EXPECT_GE(chosenInAll * k * 2, total);
        EXPECT_LE(chosenInAll * k, total * 2);
        if (every == 1) {
            EXPECT_EQ(chosenInAll, total);
        }
    }
}

}  // namespace

// The watchdog's address-space limit stops a runaway allocation inside the child, and leaves a
// child that stays under it alone.
TEST(ChildWatchdog, AddressSpaceLimitFailsOnlyTheChildThatExceedsIt)
{
    const fs::path python = "/usr/bin/python3";
    if (!fs::exists(python))
        GTEST_SKIP() << "no python3 to play the child";
    const fs::path work = fs::temp_directory_path() / ("tw-watchdog-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const struct {
        const char* what;
        const char* allocation;
        bool ends;
    } cases[] = {
        {"within the limit", "bytearray(16 << 20)", true},
        {"past the limit", "bytearray(1 << 30)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        damage::ChildSpec spec;
        spec.argv = {python.string(), "-c", c.allocation};
        spec.workingFolder = work;
        spec.outFile = work / "out";
        spec.errFile = work / "err";
        spec.addressSpaceLimit = std::uint64_t{256} << 20;
        const ChildResult r = damage::RunChild(spec);
        ASSERT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode == 0, c.ends) << Describe(r) << "\n" << r.err;
        if (!c.ends) {
            EXPECT_NE(r.err.find("MemoryError"), std::string::npos) << r.err;
        }
    }
    fs::remove_all(work);
}
