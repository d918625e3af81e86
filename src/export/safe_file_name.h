#pragma once
// File names made from names found in a database. A damaged file can carry any bytes in a table
// or query name, so such a name reaches the file system only in a form that stays inside its
// folder and never replaces a file written earlier.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Longest file name (in bytes) that the file systems we write to accept.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// name + "." + extension as a plain file name: "/" and control characters become "_", a leading
// "." becomes "_" (no hidden file, no "." or ".."), and the name is cut on a character boundary
// so that the whole file name, with room for `suffix`, fits kMaxFileNameBytes.
std::string SafeFileName(std::string_view name, std::string_view extension,
                         std::string_view suffix = {});

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

struct CreatedFile {
    UniqueFile file;   // open for writing, binary
    std::string path;  // folder + "/" + the file name used
};

// Creates a new file in `folder` for `name`: the safe file name, or, when a file of that name is
// already there, the first free of "name (2).ext", "name (3).ext", ... An existing file is never
// opened. Empty when the file cannot be created (folder missing or not writable).
std::optional<CreatedFile> CreateUniqueFile(const std::string& folder, std::string_view name,
                                            std::string_view extension);

// The same, except that an existing plain file (never a link) for whose path `mayReplace` is
// true is emptied and used: a file left from earlier is replaced, one written for another name
// in this run is kept.
std::optional<CreatedFile> CreateUniqueFile(
    const std::string& folder, std::string_view name, std::string_view extension,
    const std::function<bool(const std::string& path)>& mayReplace);

}  // namespace tw
