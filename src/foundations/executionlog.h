#pragma once
// The execution log and the error log: "Log Files/ExecLog.log" and "Log Files/ErrorLog.log" in
// the user's state folder for the program (platform_paths.h). Lines end with CR LF; the files
// are only ever appended to.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t kAppPathSize = 4096;
// The folder that holds "Log Files", with its trailing "/": the user's state folder for the
// program; empty until ExecutionLog::InitAppPath runs.
extern char g_szAppPath[kAppPathSize];

// The folder of the program's temporary files (the temporary query database, extracted OLE
// objects), with its trailing "/": the user's cache folder for the program, or the folder a
// test chose; empty when neither can be had.
std::string TempFilesFolder();

// `text` as a log line may hold it: every control character (C0, DEL and, in UTF-8, C1) is
// written as "\xNN" per byte, so that a name from a file cannot end the line, forge another or
// send commands to a terminal that shows the log.
std::string EscapeForLog(std::string_view text);

class ExecutionLog {
public:
    // Makes "Log Files" in the log folder and appends the start-up header to both logs.
    ExecutionLog();
    virtual ~ExecutionLog();

    // g_szAppPath = the user's state folder for the program, and the temporary files go to the
    // user's cache folder for it; both are made when missing.
    static void InitAppPath();

    // Appends "Code:<code>  Error:<error>  MSG:<message>" to the error log when `toErrorLog`,
    // else to the execution log, the message escaped (EscapeForLog). False when the line could
    // not be written.
    static bool WriteLog(int code, int error, std::string_view message, bool toErrorLog);

    // Test hooks: put the logs and the temporary files under another folder (a trailing "/" is
    // added when missing) and
    // fix the clock the header reads (std::nullopt gives the system clock back).
    static void SetAppPathForTesting(std::string_view folder);
    static void SetClockForTesting(std::optional<std::chrono::system_clock::time_point> now);
};
