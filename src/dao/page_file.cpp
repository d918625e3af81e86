/*
 * Implements PageFile on a POSIX descriptor: Create and Open each close any earlier file, open the
 * new one and take a non-blocking flock, exclusive on creation and shared or exclusive on open,
 * held until Close. Page n is read and written at byte n * page size with pread and pwrite,
 * retried after EINTR and short transfers. The page count comes from the file size at open and
 * grows as writes go past the end.
 */
#include "dao/page_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dao/dao.h"
#include "jet/format.h"

namespace tw::dao {

namespace {
std::string SystemError(const std::string& what, const std::string& path, int err) {
    return what + " \"" + path + "\": " + std::strerror(err);
}
}  // namespace

PageFile::~PageFile() { Close(); }

void PageFile::Create(const std::string& path) {
    Close();
    // O_EXCL makes creation fail rather than reuse an existing file; the EEXIST case gets its own
    // message.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            throw DaoException("Cannot create database \"" + path + "\": the file already exists");
        throw DaoException(SystemError("Cannot create database", path, err));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw DaoException("Cannot create database \"" + path + "\": the file is in use");
    }
    m_fd = fd;
    m_readOnly = false;
    m_pageCount = 0;
    m_path = path;
}

void PageFile::Open(const std::string& path, bool readOnly, Lock lock) {
    Close();
    const int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) throw DaoException(SystemError("Cannot open database", path, errno));
    if (::flock(fd, (lock == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        throw DaoException("Cannot open database \"" + path +
                           "\": it is opened exclusively elsewhere");
    }
    struct stat st {};
    // The file must hold at least one page and whole pages only: 12288 bytes is 3 pages, 12289 is
    // refused.
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(jet::jet4::kPageSize) ||
        st.st_size % static_cast<off_t>(jet::jet4::kPageSize) != 0) {
        ::close(fd);
        throw DaoException("Cannot open database \"" + path +
                           "\": not a database file of this engine");
    }
    m_fd = fd;
    m_readOnly = readOnly;
    m_pageCount = static_cast<std::uint32_t>(st.st_size / static_cast<off_t>(jet::jet4::kPageSize));
    m_path = path;
}

void PageFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);  // also releases the lock
        m_fd = -1;
    }
}

void PageFile::Read(std::uint32_t page, std::span<std::uint8_t> out) const {
    // Zeroing first means a read that stops at end of file leaves the rest of the page as zeros.
    std::memset(out.data(), 0, out.size());
    const off_t offset = static_cast<off_t>(page) * static_cast<off_t>(jet::jet4::kPageSize);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(m_fd, out.data() + done, out.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw DaoException(SystemError("Cannot read", m_path, errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void PageFile::Write(std::uint32_t page, std::span<const std::uint8_t> data) {
    if (m_readOnly) throw DaoException("The database is open read-only");
    const off_t offset = static_cast<off_t>(page) * static_cast<off_t>(jet::jet4::kPageSize);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(m_fd, data.data() + done, data.size() - done,
                                   offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes is reported as EIO so the loop cannot spin without progress.
        if (n <= 0) throw DaoException(SystemError("Cannot write", m_path, n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
    // Writing page 5 in a 3-page file makes the count 6; pages 3 and 4 then read as zeros.
    if (page >= m_pageCount) m_pageCount = page + 1;
}

void PageFile::Sync() {
    if (m_fd >= 0 && !m_readOnly) ::fsync(m_fd);
}

}  // namespace tw::dao
