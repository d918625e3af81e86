#include "foundations/platform_paths.h"

#include <unistd.h>

#include <vector>

namespace platform {

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            auto slash = path.rfind('/');
            if (slash == std::string::npos) return {};
            path.resize(slash + 1);
            return path;
        }
        if (buffer.size() >= (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);  // may have been cut short: try a larger buffer
    }
}

}  // namespace platform
