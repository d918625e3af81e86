// The database file as an array of pages, with the advisory lock that keeps an exclusive open
// exclusive across processes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dao/bytes.h"

namespace tw::dao {

class PageFile {
public:
    enum class Lock { Shared, Exclusive };

    PageFile() = default;
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Creates a new file (fails when it exists); locked exclusively.
    void Create(const std::string& path);
    // Opens an existing file; fails when the lock cannot be taken at once.
    void Open(const std::string& path, bool readOnly, Lock lock);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool ReadOnly() const { return m_readOnly; }

    std::uint32_t PageCount() const { return m_pageCount; }
    // Reserves the next page number at the end of the file.
    std::uint32_t Allocate() { return m_pageCount++; }

    // Reads a page; a page beyond the end of the file reads as zeros.
    void Read(std::uint32_t page, std::span<std::uint8_t> out) const;
    void Write(std::uint32_t page, std::span<const std::uint8_t> data);
    void Sync();

private:
    int m_fd = -1;
    bool m_readOnly = false;
    std::uint32_t m_pageCount = 0;
    std::string m_path;
};

}  // namespace tw::dao
