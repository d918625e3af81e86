#include "foundations/platform_paths.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

constexpr std::string_view kProgramFolderName = "kelvora-tablewright";

// The base folder named by `variable`, or `homeFallback` under the home folder. The conventions
// say a relative path in the variable is to be ignored.
std::string UserFolder(const char* variable, std::string_view homeFallback) {
    std::filesystem::path base;
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        base = value;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::filesystem::path(home) / homeFallback;
    } else {
        return {};
    }
    const std::filesystem::path folder = base / kProgramFolderName;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return {};
    return folder.string() + "/";
}

}  // namespace

std::string UserStateFolder() { return UserFolder("XDG_STATE_HOME", ".local/state"); }

std::string UserCacheFolder() { return UserFolder("XDG_CACHE_HOME", ".cache"); }

}  // namespace platform
