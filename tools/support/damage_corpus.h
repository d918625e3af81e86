#pragma once
// A deterministic corpus of damaged database files made from undamaged ones: cut files, zeroed and
// overwritten pages, flipped bytes, header fields and slot tables set to extreme values, cyclic
// chains and huge long-value lengths. The same original and seed always give the same files.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/format.h"

namespace damage {

// What the damage generator knows of an undamaged file's pages, read with the format tables.
struct PageInfo {
    int type = 0;                 // byte 0
    std::uint32_t owner = 0;      // the 32-bit field at offset 4
    int rows = 0;                 // a data page's row count
    bool longValues = false;      // a data page tagged "LVAL"
};

struct FileLayout {
    const jet::JetFormat* format = nullptr;
    std::vector<PageInfo> pages;  // whole pages only
    std::vector<int> definitionPages;
    std::vector<int> catalogDataPages;  // data pages of the catalog (defined on page 2)
    std::vector<int> longValuePages;
    // Data pages with rows whose owner is a definition page other than the catalog's.
    std::vector<int> tableDataPages;

    int PageSize() const { return format->pageSize; }
};

FileLayout ReadLayout(std::span<const std::uint8_t> file);

struct DamagedFile {
    std::string name;  // the kind of damage and where, usable as a file name suffix
    std::vector<std::uint8_t> bytes;
    // The one table data page the damage touched, or -1 when the damage is not confined to one.
    int localPage = -1;
    // For a file in which every table data page but `keptPage` was zeroed: the rows such a file
    // gives are the rows that live on that page.
    int keptPage = -1;
    // Damage to the catalog's data pages alone: every table's definition and data pages are
    // intact, so every user table must come back with all its rows, named or not.
    bool tablePagesIntact = false;
};

// Every damaged variant of one undamaged file. The seed picks the pages, bytes and positions.
std::vector<DamagedFile> MakeDamagedFiles(std::span<const std::uint8_t> original, std::uint32_t seed);

// File offsets of what look like the 12-byte long-value headers of memo and OLE values in the rows
// of table data pages: a length, the flags of a value kept on long-value pages, and the row and
// page of an existing long-value row.
std::vector<std::size_t> LongValueHeaders(std::span<const std::uint8_t> file, const FileLayout& layout);

// Row slots of data page `page` whose offset word carries the lookup flag (the row moved to
// another page) and whose pointer leads to `target` (any page when target is -1).
int MovedRowSlots(std::span<const std::uint8_t> file, const FileLayout& layout, int page,
                  int target);

}  // namespace damage
