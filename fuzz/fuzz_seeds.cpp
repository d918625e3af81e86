// Writes the seed inputs of the fuzz targets, made from the test databases:
//   fuzz_seeds FIXTURES_FOLDER OUTPUT_FOLDER
// discovery/  the first pages of every database;
// long_value/ each of a few long-value headers found in a database's rows, with its pages;
// row/        a definition page and one of its table's data pages.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "support/damage_corpus.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Writes the bytes as the whole file, truncating any earlier file at that path.
void Write(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies page number `page`, pageSize bytes long, out of the file image.
Bytes Page(const Bytes& file, int page, int pageSize)
{
    const auto at = file.begin() + static_cast<std::ptrdiff_t>(page) * pageSize;
    return Bytes(at, at + pageSize);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: fuzz_seeds FIXTURES_FOLDER OUTPUT_FOLDER\n";
        return 1;
    }
    const fs::path out = argv[2];
    for (const char* sub : {"discovery", "long_value", "row"})
        fs::create_directories(out / sub);
    // Discovery seeds keep at most the first 48 pages, or the whole file when it is shorter.
    // Long-value seeds come only from files of at most 300 KiB.
    constexpr std::size_t kDiscoveryPages = 48;
    constexpr std::size_t kLongValueFileLimit = 300 * 1024;
    for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
        const std::string ext = entry.path().extension().string();
        // Only regular files ending in .mdb or .accdb are read, and the extension test is
        // case-sensitive.
        if (!entry.is_regular_file() || (ext != ".mdb" && ext != ".accdb"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const damage::FileLayout layout = damage::ReadLayout(file);
        const int pageSize = layout.PageSize();
        const std::string name = entry.path().filename().string();
        // Databases with fewer than eight pages give no seeds at all.
        if (layout.pages.size() < 8)
            continue;

        Write(out / "discovery" / name,
              Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                      file.size(), kDiscoveryPages * pageSize))));

        // Bit 1 of the flag byte marks Jet 3, the same bit the long-value and row targets read.
        const std::uint8_t jet3 = layout.format->version == 3 ? 2 : 0;
        if (file.size() <= kLongValueFileLimit) {
            const auto headers = damage::LongValueHeaders(file, layout);
            for (std::size_t i = 0; i < std::min<std::size_t>(headers.size(), 2); ++i)
                for (std::uint8_t ole : {0, 1}) {
                    // The long-value target's layout is the flag byte, value length 12, the 12
                    // header bytes, then the file from page 6 on. Two headers with both OLE
                    // settings give up to four seeds per database.
                    Bytes seed = {static_cast<std::uint8_t>(jet3 | ole), 12};
                    seed.insert(seed.end(), file.begin() + static_cast<std::ptrdiff_t>(headers[i]),
                                file.begin() + static_cast<std::ptrdiff_t>(headers[i] + 12));
                    seed.insert(seed.end(), file.begin() + 6 * pageSize, file.end());
                    Write(out / "long_value" / (name + "-" + std::to_string(i) + "-" + std::to_string(ole)), seed);
                }
        }

        int rows = 0;
        for (int page : layout.tableDataPages) {
            // The post-increment lets four data pages through and stops at the fifth.
            if (rows++ == 4)
                break;
            Bytes seed = {jet3};
            // The definition page is the page listed as this data page's owner, so the two pages
            // belong to one table.
            const Bytes def = Page(file, static_cast<int>(layout.pages[page].owner), pageSize);
            const Bytes data = Page(file, page, pageSize);
            seed.insert(seed.end(), def.begin(), def.end());
            seed.insert(seed.end(), data.begin(), data.end());
            Write(out / "row" / (name + "-" + std::to_string(page)), seed);
        }
    }
    return 0;
}
