#include "foundations/executionlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>

#include "foundations/platform_paths.h"

char g_szAppPath[kAppPathSize];

namespace {
char g_szTempFilesPath[kAppPathSize];
}  // namespace

namespace {

constexpr std::string_view kLogFolder = "Log Files";
constexpr std::string_view kExecLogName = "ExecLog.log";
constexpr std::string_view kErrorLogName = "ErrorLog.log";
constexpr std::string_view kLineEnd = "\r\n";

// Seconds since the epoch of the fixed test clock; kNoFixedClock when the system clock rules.
constexpr long long kNoFixedClock = -1LL << 62;
std::atomic<long long> g_fixedClock{kNoFixedClock};

std::time_t Now() {
    long long fixed = g_fixedClock.load();
    if (fixed != kNoFixedClock) return static_cast<std::time_t>(fixed);
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

void StoreFolder(char (&buffer)[kAppPathSize], std::string_view folder) {
    if (folder.size() >= kAppPathSize) folder = {};  // cannot hold it: leave the folder off
    std::memcpy(buffer, folder.data(), folder.size());
    buffer[folder.size()] = '\0';
}

bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

// One write() on a descriptor opened for appending: the kernel places the whole line at the
// end of the file, so lines written at the same moment by other threads never interleave.
bool AppendWhole(const std::string& path, std::string_view text) {
    // O_NOFOLLOW: a link put in the log folder must not lead the lines into another file.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
    return written == static_cast<ssize_t>(text.size());
}

std::string HeaderBlock(std::time_t now) {
    std::tm utc{};
    std::tm local{};
    ::gmtime_r(&now, &utc);
    ::localtime_r(&now, &local);
    const std::string rule(79, '=');
    std::string header;
    header += rule;
    header += kLineEnd;
    header += "Last Log On";
    header += kLineEnd;
    header += "Date : " + std::to_string(utc.tm_mday) + "/" + std::to_string(utc.tm_mon + 1) + "/" +
              std::to_string(utc.tm_year + 1900);
    header += kLineEnd;
    header += "Time : " + std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
              std::to_string(local.tm_sec);
    header += kLineEnd;
    header += rule;
    header += kLineEnd;
    return header;
}

}  // namespace

ExecutionLog::ExecutionLog() {
    try {
        std::string folder =
            g_szAppPath[0] != '\0' ? std::string(g_szAppPath) : platform::UserStateFolder();
        if (folder.empty()) return;
        folder += kLogFolder;
        ::mkdir(folder.c_str(), 0755);  // an existing folder or a failure is passed over

        // Taken once so that both files get the same header.
        const std::string header = HeaderBlock(Now());
        AppendWhole(folder + "/" + std::string(kErrorLogName), header);
        AppendWhole(folder + "/" + std::string(kExecLogName), header);
    } catch (...) {
        // A header that cannot be written is not reported.
    }
}

ExecutionLog::~ExecutionLog() = default;

void ExecutionLog::InitAppPath() {
    StoreFolder(g_szAppPath, platform::UserStateFolder());
    StoreFolder(g_szTempFilesPath, platform::UserCacheFolder());
}

std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // a C1 control in UTF-8
            AppendEscaped(out, byte);
            AppendEscaped(out, next);
            ++i;
        } else if (IsControlByte(byte)) {
            AppendEscaped(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string TempFilesFolder() {
    if (g_szTempFilesPath[0] != '\0') return g_szTempFilesPath;
    return platform::UserCacheFolder();
}

bool ExecutionLog::WriteLog(int code, int error, std::string_view message, bool toErrorLog) {
    try {
        // Without a log folder a relative path would land in whatever the working folder is.
        if (g_szAppPath[0] == '\0') return false;
        std::string path(g_szAppPath);
        path += kLogFolder;
        path += '/';
        path += toErrorLog ? kErrorLogName : kExecLogName;

        std::string line =
            "Code:" + std::to_string(code) + "  Error:" + std::to_string(error) + "  MSG:";
        line += EscapeForLog(message);
        line += kLineEnd;
        return AppendWhole(path, line);
    } catch (...) {
        return false;
    }
}

void ExecutionLog::SetAppPathForTesting(std::string_view folder) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    StoreFolder(g_szAppPath, path);
    StoreFolder(g_szTempFilesPath, path);
}

void ExecutionLog::SetClockForTesting(std::optional<std::chrono::system_clock::time_point> now) {
    g_fixedClock.store(now ? static_cast<long long>(std::chrono::system_clock::to_time_t(*now))
                           : kNoFixedClock);
}
