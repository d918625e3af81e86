#pragma once
// Small helpers that build database bytes in a test: a page with values written at chosen
// offsets, and a scratch folder for synthetic files. Each test shows exactly the bytes that
// matter; everything else stays zero.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/page_buffer.h"

namespace test_bytes {

class PageBuilder {
public:
    explicit PageBuilder(int pageSize = kPageBufferSize) : m_bytes(static_cast<std::size_t>(pageSize), 0) {}

    PageBuilder& U8(int pos, std::uint8_t v) { return Put(pos, v, 1); }
    PageBuilder& U16(int pos, std::uint32_t v) { return Put(pos, v, 2); }
    PageBuilder& U24(int pos, std::uint32_t v) { return Put(pos, v, 3); }
    PageBuilder& U32(int pos, std::uint32_t v) { return Put(pos, v, 4); }
    PageBuilder& Bytes(int pos, std::initializer_list<std::uint8_t> bytes)
    {
        return Bytes(pos, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
    }
    PageBuilder& Bytes(int pos, std::span<const std::uint8_t> bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m_bytes.at(static_cast<std::size_t>(pos) + i) = bytes[i];
        return *this;
    }
    PageBuilder& Text(int pos, std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            m_bytes.at(static_cast<std::size_t>(pos) + i) = static_cast<std::uint8_t>(text[i]);
        return *this;
    }
    // UTF-16LE code units, as Jet 4 stores names.
    PageBuilder& Utf16(int pos, std::u16string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            Put(pos + static_cast<int>(2 * i), text[i], 2);
        return *this;
    }

    int Size() const { return static_cast<int>(m_bytes.size()); }
    const std::vector<std::uint8_t>& Raw() const { return m_bytes; }
    // The page in a 4096-byte buffer, as the engine holds every page.
    PageBuffer Buffer() const
    {
        PageBuffer buf{};
        for (std::size_t i = 0; i < m_bytes.size() && i < buf.size(); ++i)
            buf[i] = m_bytes[i];
        return buf;
    }

private:
    PageBuilder& Put(int pos, std::uint32_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            m_bytes.at(static_cast<std::size_t>(pos + i)) = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    std::vector<std::uint8_t> m_bytes;
};

// A file made of pages, each page's bytes followed by the next.
inline std::vector<std::uint8_t> Concat(std::initializer_list<const PageBuilder*> pages)
{
    std::vector<std::uint8_t> out;
    for (const PageBuilder* p : pages)
        out.insert(out.end(), p->Raw().begin(), p->Raw().end());
    return out;
}

// A scratch folder removed with its contents when the object goes.
class ScratchDir {
public:
    ScratchDir()
    {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("tw_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const
    {
        const auto file = m_path / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    std::string Copy(const std::filesystem::path& from, const std::string& name) const
    {
        const auto file = m_path / name;
        std::filesystem::copy_file(from, file, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        return file.string();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace test_bytes
