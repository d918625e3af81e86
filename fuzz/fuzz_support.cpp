/*
 * Supplies the fuzz targets with an input file they can open by path, a once-per-process scratch
 * program folder with its progress threads, removal of extracted objects, and first pages that
 * format detection accepts. MemoryFile keeps one memfd whose /proc/self/fd path stays fixed while
 * Write replaces its contents for each input. The targets call StartProgress on every input, but
 * only the first call does any work. Its static Threads object removes the scratch folder at exit.
 */
#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <system_error>
#include <thread>

#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"
#include "support/headless_progress.h"

namespace fuzz {

MemoryFile::MemoryFile() : m_fd(::memfd_create("tablewright-fuzz", 0))
{
    if (m_fd < 0)
        std::abort();
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

MemoryFile::~MemoryFile()
{
    ::close(m_fd);
}

void MemoryFile::Write(std::span<const std::uint8_t> bytes)
{
    // The file is emptied first, so a shorter input keeps none of the previous input's bytes. Any
    // failed truncate or write aborts the process.
    if (::ftruncate(m_fd, 0) != 0)
        std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may write fewer bytes than asked, so the loop continues from the offset already
        // reached.
        const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(done));
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
}

namespace {
std::string g_folder;

}  // namespace

void StartProgress()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    std::string templ = (std::filesystem::temp_directory_path() / "tw-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr)
        std::abort();
    g_folder = templ;
    // No "Log Files" folder is made there, so the logs stay off: they would only grow.
    ExecutionLog::SetAppPathForTesting(g_folder);
    // They serve every input; at exit they are stopped and joined before the run-status object,
    // made earlier, goes away.
    static const struct Threads {
        HeadlessProgress progress{std::chrono::microseconds(20)};
        ~Threads()
        {
            std::error_code ec;
            std::filesystem::remove_all(g_folder, ec);
        }
    } threads;
}

void RemoveExtractedObjects()
{
    std::error_code ec;
    std::filesystem::remove_all(CMdbRecovery::OleFolder(), ec);
}

std::vector<std::uint8_t> SignaturePages(int version)
{
    const jet::JetFormat& f = jet::FormatFor(version);
    std::vector<std::uint8_t> pages(6 * static_cast<std::size_t>(f.pageSize), 0);
    // Signature k is written little-endian at the start of page k. Bytes 2 and 3 stay zero when
    // word2 is kAnyWord.
    for (std::size_t k = 0; k < f.signatures.size(); ++k) {
        std::uint8_t* page = &pages[k * f.pageSize];
        const auto w0 = static_cast<std::uint16_t>(f.signatures[k].word0);
        const auto w2 = static_cast<std::uint16_t>(f.signatures[k].word2);
        page[0] = w0 & 0xFF;
        page[1] = w0 >> 8;
        if (f.signatures[k].word2 != jet::kAnyWord) {
            page[2] = w2 & 0xFF;
            page[3] = w2 >> 8;
        }
    }
    // The header's version byte is 0 for version 3 and 1 for any other version.
    pages[jet::kHeaderVersionOffset] = version == 3 ? 0 : 1;
    return pages;
}

}  // namespace fuzz
