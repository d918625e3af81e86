#include "export/safe_file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tw {
namespace {

// Longest prefix of `text` of at most `limit` bytes that does not split a UTF-8 sequence.
std::string_view CutOnCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string SafeFileName(std::string_view name, std::string_view extension,
                         std::string_view suffix) {
    std::string base;
    base.reserve(name.size() + 1);
    for (char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        base += (ch == '/' || byte < 0x20 || byte == 0x7F) ? '_' : ch;
    }
    // A leading "." would hide the file (and "." and ".." name folders).
    if (!base.empty() && base.front() == '.') base.front() = '_';

    std::string tail(suffix);
    if (!extension.empty()) {
        tail += '.';
        tail += extension;
    }
    const std::size_t room = tail.size() < kMaxFileNameBytes ? kMaxFileNameBytes - tail.size() : 0;
    std::string result(CutOnCharacter(base, room));
    result += tail;
    return result;
}

std::optional<CreatedFile> CreateUniqueFile(const std::string& folder, std::string_view name,
                                            std::string_view extension) {
    return CreateUniqueFile(folder, name, extension, [](const std::string&) { return false; });
}

std::optional<CreatedFile> CreateUniqueFile(
    const std::string& folder, std::string_view name, std::string_view extension,
    const std::function<bool(const std::string& path)>& mayReplace) {
    // Enough for any real clash; a damaged catalog cannot make us loop for long.
    constexpr int kMaxAttempts = 10000;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string suffix =
            attempt == 1 ? std::string() : " (" + std::to_string(attempt) + ")";
        std::string path = folder + "/" + SafeFileName(name, extension, suffix);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST && mayReplace(path)) {
            // O_NOFOLLOW: a link put in the folder must not lead the write elsewhere.
            fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ELOOP) errno = EEXIST;
        }
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) {
            ::close(fd);
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return CreatedFile{UniqueFile(file), std::move(path)};
    }
    return std::nullopt;
}

}  // namespace tw
