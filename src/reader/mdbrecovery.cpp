// The engine object: the open file and reads by position, format recognition and the scan.
#include "reader/mdbrecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "jet/format.h"
#include "reader/text_encoding.h"

namespace {
// How far the recognition of a damaged file looks: the first 32 Jet 4 pages.
constexpr std::int64_t kRecognitionWindow = 32 * 4096;
// The latest start of page 1 that the first-page search accepts.
constexpr std::int64_t kLatestFirstPageStart = 24576;

// The first two bytes of a data page or a table-definition page.
bool IsTypedPageStart(std::uint8_t b0, std::uint8_t b1) {
    return (b0 == jet::kPageData || b0 == jet::kPageTableDef) && b1 == jet::kPageMarker;
}

bool IsKnownCodePage(int cp) {
    static constexpr int kCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                         1252, 1253, 1254, 1255, 1256, 1257, 1258};
    return std::find(std::begin(kCodePages), std::end(kCodePages), cp) != std::end(kCodePages);
}
}  // namespace

void CMdbRecovery::ReportMessage(const std::string& text) {
    m_strLastMessage = text;
    if (m_pMessageSink != nullptr)
        m_pMessageSink->ShowMessage(text);
    else
        ExecutionLog::WriteLog(0, 0, text, false);
}

// ---------------------------------------------------------------------------------------------
// File access

bool CMdbRecovery::OpenFile(const std::string& path) {
    CloseFile();
    g_vPageMetaData.clear();
    g_vTables.clear();
    g_vQueries.clear();
    if (path.empty()) return false;
    m_hFile = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_hFile < 0) {
        m_pProgInfo->m_strStatus.store("Opening file failed...");
        return false;
    }
    m_nFilePos = 0;
    m_pProgInfo->m_strStatus.store("Opened file successfully...");
    return true;
}

void CMdbRecovery::CloseFile() {
    {
        const std::lock_guard lock(m_mtxLongValuePage);
        m_nLongValuePageNo = -1;
    }
    if (m_hFile >= 0) ::close(m_hFile);
    m_hFile = -1;
    m_nFilePos = 0;
}

bool CMdbRecovery::SeekToStart() {
    if (m_hFile < 0) return false;
    m_nFilePos = 0;
    return true;
}

int CMdbRecovery::ReadAt(std::uint8_t* buffer, int count, std::int64_t offset) const {
    if (m_hFile < 0 || count <= 0) return 0;
    if (offset < 0) {
        // Leading bytes of the file are missing: only the part at or after 0 exists.
        if (-offset >= count) return 0;
        buffer += -offset;
        count -= static_cast<int>(-offset);
        offset = 0;
    }
    int done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_hFile, buffer + done, static_cast<std::size_t>(count - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

int CMdbRecovery::ReadBytes(std::uint8_t* buffer, int count) {
    if (m_hFile < 0) return -1;
    const int n = ReadAt(buffer, count, m_nFilePos);
    m_nFilePos += n;
    return n;
}

int CMdbRecovery::ReadPageAtOffset(PageBuffer& buffer, std::int64_t offset) {
    if (m_hFile < 0) return -1;
    buffer.fill(0);
    if (offset < 0) return 0;
    return ReadAt(buffer.data(), std::clamp(m_nPageSize, 0, kPageBufferSize), offset);
}

std::int64_t CMdbRecovery::PageOffset(std::int64_t pageNo) const {
    return m_nFirstPageOffset + pageNo * m_nPageSize;
}

int CMdbRecovery::ReadPageByIndex(PageBuffer& buffer, std::int64_t index) {
    if (m_hFile < 0) return -1;
    const int size = std::clamp(m_nPageSize, 0, kPageBufferSize);
    std::fill_n(buffer.begin(), size, std::uint8_t{0});
    if (index < 0) return 0;
    return ReadAt(buffer.data(), size, PageOffset(index));
}

std::int64_t CMdbRecovery::FileSize() const {
    struct stat st {};
    if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

// ---------------------------------------------------------------------------------------------
// Format recognition

void CMdbRecovery::SetFormatConstants(int version) {
    const jet::JetFormat& f = jet::FormatFor(version);
    m_nPageSize = f.pageSize;
    m_nRowCountOffset = f.rowCountOffset;
    m_nTdefRowCountOffset = f.tdefRowCountOffset;
    m_nTdefTypeOffset = f.tdefTypeOffset;
    m_nTdefMaxColsOffset = f.tdefMaxColsOffset;
    m_nTdefVarColsOffset = f.tdefVarColsOffset;
    m_nTdefNumColsOffset = f.tdefNumColsOffset;
    m_nTdefRealIdxCountOffset = f.tdefRealIdxCountOffset;
    m_nTdefFreeMapRowOffset = f.tdefFreeMapRowOffset;
    m_nRealIdxEntrySize = f.realIdxEntrySize;
    m_nColDescSize = f.colDescSize;
}

void CMdbRecovery::SetJet4Constants() { SetFormatConstants(4); }

bool CMdbRecovery::CheckPageSignatures(int pageSize) {
    if (!SeekToStart()) return false;
    const jet::JetFormat& f =
        pageSize == jet::kJet3Format.pageSize ? jet::kJet3Format : jet::kJet4Format;
    PageBuffer page;
    bool all = true;
    for (const jet::PageSignature& sig : f.signatures) {
        std::fill_n(page.begin(), f.pageSize, std::uint8_t{0});
        ReadBytes(page.data(), f.pageSize);
        std::int16_t word0 = 0;
        std::int16_t word2 = 0;
        SafeReadShort(page, 0, word0);
        SafeReadShort(page, 2, word2);
        if (word0 != sig.word0 || (sig.word2 != jet::kAnyWord && word2 != sig.word2)) all = false;
    }
    return all;
}

bool CMdbRecovery::IsJet3() { return CheckPageSignatures(jet::kJet3Format.pageSize); }

bool CMdbRecovery::IsJet4() { return CheckPageSignatures(jet::kJet4Format.pageSize); }

void CMdbRecovery::CountTypedPageStarts(int& at4096, int& atOdd2048) {
    at4096 = 0;
    atOdd2048 = 0;
    const std::int64_t end = std::min(FileSize(), kRecognitionWindow);
    for (std::int64_t off = 2048; off + 2 <= end; off += 2048) {
        std::uint8_t b[2] = {};
        if (ReadAt(b, 2, off) != 2 || !IsTypedPageStart(b[0], b[1])) continue;
        (off % 4096 == 0 ? at4096 : atOdd2048) += 1;
    }
}

// The header text and version byte of page 0, when page 0 still has them and the pages of that
// version are where they should be (an encrypted file keeps its header but no readable page).
int CMdbRecovery::VersionFromHeader() {
    std::uint8_t head[jet::kHeaderVersionOffset + 1] = {};
    if (ReadAt(head, sizeof head, 0) != static_cast<int>(sizeof head)) return -1;
    const std::string_view text(
        reinterpret_cast<const char*>(head + jet::kHeaderFormatTextOffset), 15);
    if (text != "Standard Jet DB" && text != "Standard ACE DB") return -1;
    const int version = head[jet::kHeaderVersionOffset] == 0 ? 3 : 4;
    int at4096 = 0;
    int atOdd2048 = 0;
    CountTypedPageStarts(at4096, atOdd2048);
    const bool pagesThere = version == 3 ? (at4096 + atOdd2048 > 0) : at4096 > 0;
    return pagesThere ? version : -1;
}

// Jet 3 pages start at every multiple of 2048, Jet 4 pages only at multiples of 4096: typed pages
// at the odd multiples of 2048 tell a Jet 3 file.
int CMdbRecovery::VersionFromPageAlignment() {
    int at4096 = 0;
    int atOdd2048 = 0;
    CountTypedPageStarts(at4096, atOdd2048);
    if (at4096 + atOdd2048 < 2) return -1;
    return (atOdd2048 > 0 && 4 * atOdd2048 >= at4096) ? 3 : 4;
}

// The start of page 1 of a file of that version whose pages are shifted: the first offset from
// which five consecutive pages match pages 1 to 5 of its signatures; -1 when there is none early
// enough.
std::int64_t CMdbRecovery::FindFirstPage(int version) {
    const jet::JetFormat& f = jet::FormatFor(version);
    std::vector<std::uint8_t> window(
        static_cast<std::size_t>(kLatestFirstPageStart + 5 * f.pageSize));
    const int got = ReadAt(window.data(), static_cast<int>(window.size()), 0);
    const ByteSpan bytes(window.data(), static_cast<std::size_t>(std::max(got, 0)));
    for (int start = 0; start <= kLatestFirstPageStart; ++start) {
        bool match = true;
        for (int k = 1; k <= 5 && match; ++k) {
            const jet::PageSignature& sig = f.signatures[static_cast<std::size_t>(k)];
            const int at = start + (k - 1) * f.pageSize;
            std::int16_t word0 = 0;
            std::int16_t word2 = 0;
            SafeReadShort(bytes, at, word0);
            SafeReadShort(bytes, at + 2, word2);
            match = word0 == sig.word0 && (sig.word2 == jet::kAnyWord || word2 == sig.word2);
        }
        if (match) return start;
    }
    return -1;
}

int CMdbRecovery::DetectFormat() {
    m_nFirstPageOffset = 0;
    if (IsJet3()) {
        SetFormatConstants(3);
        return 3;
    }
    if (IsJet4()) {
        SetFormatConstants(4);
        return 4;
    }
    if (m_hFile < 0) return -1;
    if (const int version = VersionFromHeader(); version != -1) {
        SetFormatConstants(version);
        return version;
    }
    // Five signature pages in a row are firmer evidence than the page alignment, which a shift
    // of the whole file (bytes before its first page) misleads.
    for (const int version : {3, 4}) {
        if (const std::int64_t start = FindFirstPage(version); start >= 0) {
            SetFormatConstants(version);
            m_nFirstPageOffset = start - m_nPageSize;
            return version;
        }
    }
    if (const int version = VersionFromPageAlignment(); version != -1) {
        SetFormatConstants(version);
        return version;
    }
    return -1;
}

int CMdbRecovery::ReadCodePage() {
    // The masked block up to the code page, of which only the code page is read from the file.
    std::array<std::uint8_t, jet::kHeaderCodePageOffset + 2 - jet::kHeaderMaskOffset> block{};
    const int at = jet::kHeaderCodePageOffset - jet::kHeaderMaskOffset;
    if (ReadAt(block.data() + at, 2, m_nFirstPageOffset + jet::kHeaderCodePageOffset) != 2)
        return kCodePageWindows1252;
    jet::ApplyHeaderMask(block);
    const int cp = block[at] | (block[at + 1] << 8);
    return IsKnownCodePage(cp) ? cp : kCodePageWindows1252;
}

bool CMdbRecovery::FailScan(const std::string& reason) {
    // The progress window shows the reason as the run's last status line: a message box besides
    // it would be a second account of the same end.
    m_strLastMessage = reason;
    ExecutionLog::WriteLog(0, 0, reason, false);
    m_pProgInfo->m_strStatus.store(reason);
    m_pProgInfo->m_bFailed = true;
    return false;
}
