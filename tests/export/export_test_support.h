#pragma once
// Shared set-up of the export tests: a scratch folder, the error log redirected into it, a
// message sink that records what the user would see, and small file helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundations/executionlog.h"
#include "reader/message_sink.h"

namespace test_export {

namespace fs = std::filesystem;

class RecordingSink final : public IMessageSink {
public:
    void ShowMessage(std::string_view text) override { m_vMessages.emplace_back(text); }
    std::vector<std::string> m_vMessages;
};

inline std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A text as a query's .sql file stores it: every line feed preceded by a carriage return.
inline std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// A path of exactly `length` characters under `base`, which is at least two shorter; its folders
// are left to be made, each named with at most 200 characters.
inline fs::path PathOfLength(const fs::path& base, std::size_t length) {
    fs::path path = base;
    for (std::size_t left; (left = length - path.string().size()) > 0;) {
        // One character goes to the separator, and a name never leaves room for a separator alone.
        std::size_t name = std::min<std::size_t>(left - 1, 200);
        if (left - 1 - name == 1) --name;
        path /= std::string(name, 'd');
    }
    return path;
}

// The messages of the error-log lines written since the log was last cleared.
inline std::vector<std::string> ErrorLogMessages(const fs::path& logFolder) {
    const std::string text = ReadWholeFile(logFolder / "Log Files" / "ErrorLog.log");
    std::vector<std::string> messages;
    const std::string head = "Code:0  Error:0  MSG:";
    std::size_t pos = 0;
    while ((pos = text.find(head, pos)) != std::string::npos) {
        pos += head.size();
        std::size_t end = text.find("\r\nCode:", pos);
        if (end == std::string::npos) end = text.size() - 2;  // the last line's CR LF
        messages.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return messages;
}

// A scratch folder per test, with the program's logs redirected into it.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("tw_export_" + std::to_string(::getpid()) + "_" +
                                             info->test_suite_name() + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "Log Files");
        ExecutionLog::SetAppPathForTesting(m_dir.string());
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(m_dir);
    }
    void ClearErrorLog() { fs::remove(m_dir / "Log Files" / "ErrorLog.log"); }
    std::vector<std::string> ErrorLog() const { return ErrorLogMessages(m_dir); }

    fs::path m_dir;
};

}  // namespace test_export
