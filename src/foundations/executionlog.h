#pragma once
// The execution log and the error log: "Log Files/ExecLog.log" and "Log Files/ErrorLog.log" in
// the program's folder. Lines end with CR LF; the files are only ever appended to.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

constexpr std::size_t kAppPathSize = 4096;
// The program's folder with its trailing "/"; empty until ExecutionLog::InitAppPath runs.
extern char g_szAppPath[kAppPathSize];

class ExecutionLog {
public:
    // Makes "Log Files" in the program's folder and appends the start-up header to both logs.
    ExecutionLog();
    virtual ~ExecutionLog();

    // g_szAppPath = the folder of the running program file.
    static void InitAppPath();

    // Appends "Code:<code>  Error:<error>  MSG:<message>" to the error log when `toErrorLog`,
    // else to the execution log. False when the line could not be written.
    static bool WriteLog(int code, int error, std::string_view message, bool toErrorLog);

    // Test hooks: put the logs under another folder (a trailing "/" is added when missing) and
    // fix the clock the header reads (std::nullopt gives the system clock back).
    static void SetAppPathForTesting(std::string_view folder);
    static void SetClockForTesting(std::optional<std::chrono::system_clock::time_point> now);
};
