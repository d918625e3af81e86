/*
 * Runs a program in a child process and reports how it ended. Argument and environment arrays are
 * built before the fork, since the child may then make only async-signal-safe calls. The child
 * takes a process group of its own, reads /dev/null, writes to the two given files, moves to the
 * working folder, optionally caps its address space, and execs. The parent polls until the child
 * ends or the deadline passes, kills the group, then reads both files back into the result.
 * Describe turns that result into words.
 */
#include "damage/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace damage {
namespace {

std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Entries are keyed by the text before the first '=', so a change such as "HOME=/x" replaces the
// inherited HOME; the result comes out sorted by name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes)
{
    std::map<std::string, std::string> byName;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        byName[entry.substr(0, entry.find('='))] = entry;
    }
    for (const std::string& entry : changes)
        byName[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> out;
    for (auto& [name, entry] : byName)
        out.push_back(entry);
    return out;
}

}  // namespace

ChildResult RunChild(const ChildSpec& spec)
{
    ChildResult result;
    std::vector<std::string> env = MergedEnvironment(spec.environment);
    // These pointers stay valid until execve, because `env` and `spec` outlive the fork.
    std::vector<char*> argv;
    for (const std::string& a : spec.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    // A failed fork leaves `started` false.
    if (pid < 0)
        return result;
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::setpgid(0, 0);
        const int out = ::open(spec.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(spec.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        // Any setup failure ends the child with 127, which the parent reports as exit code 127.
        if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(spec.workingFolder.c_str()) != 0)
            ::_exit(127);
        if (spec.addressSpaceLimit != 0) {
            const rlimit limit{spec.addressSpaceLimit, spec.addressSpaceLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + spec.timeout;
    // The poll interval doubles from 200 µs up to 20 ms (200, 400, ... 12800, then 20000), so
    // short runs end quickly without busy-waiting on long ones.
    auto pause = std::chrono::microseconds(200);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // A waitpid error other than an interrupted call is reported as a child that did not
        // start.
        if (done < 0 && errno != EINTR) {
            result.started = false;
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    ::kill(-pid, SIGKILL);  // leaves no grandchild behind
    // When neither case holds, `exitCode` stays -1 and `signal` stays 0.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = Slurp(spec.outFile);
    result.err = Slurp(spec.errFile);
    return result;
}

std::string Describe(const ChildResult& result)
{
    // A timeout is checked before the signal, because the watchdog's own SIGKILL ends a hung
    // child.
    if (!result.started)
        return "did not start";
    if (result.timedOut)
        return "hung: killed by the watchdog";
    if (result.signal != 0)
        return std::string("ended by signal ") + ::strsignal(result.signal);
    return "exit code " + std::to_string(result.exitCode);
}

}  // namespace damage
