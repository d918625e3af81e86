#pragma once
// Runs a program in a child process under a watchdog, with its output in files.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace damage {

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;  // when it ended normally
    int signal = 0;     // when a signal ended it
    std::string out;
    std::string err;
};

struct ChildSpec {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::filesystem::path workingFolder;
    std::vector<std::string> environment;  // "NAME=value" entries added to or replacing ours
    std::chrono::milliseconds timeout{60000};
    // The child's address-space limit in bytes (0: none), so that a runaway allocation fails
    // fast inside the child instead of taking the machine's memory from every other test.
    std::uint64_t addressSpaceLimit = 0;
    std::filesystem::path outFile;  // where stdout and stderr go while it runs
    std::filesystem::path errFile;
};

// Starts the child in a process group of its own and kills the whole group when the watchdog
// fires, so that no grandchild outlives it.
ChildResult RunChild(const ChildSpec& spec);

// How the child ended, in words, for a failure message.
std::string Describe(const ChildResult& result);

}  // namespace damage
