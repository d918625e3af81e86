#pragma once
// Runs the headless driver from a test, with the driver's program folder (logs, OLE files, the
// temporary query database) in the test's scratch folder.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "reader/oracle_support.h"

namespace test_export {

class ProbeTest : public ScratchTest {
protected:
    // The driver's standard output for the given arguments.
    std::string Probe(const std::vector<std::string>& args) const {
        return oracle::RunTool(ProbeCommand(args));
    }

    struct ProbeResult {
        int exitCode = -1;
        std::string out;
        std::string err;
    };
    // The driver's exit code, standard output and standard error for the given arguments.
    ProbeResult ProbeWithStatus(const std::vector<std::string>& args) const {
        const fs::path errFile = m_dir / "probe-stderr.txt";
        ProbeResult result;
        FILE* pipe = ::popen(
            (ProbeCommand(args) + " 2>" + oracle::ShellQuoted(errFile.string())).c_str(), "r");
        if (!pipe) return result;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            result.out.append(buf, n);
        const int status = ::pclose(pipe);
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        result.err = ReadWholeFile(errFile);
        return result;
    }

private:
    std::string ProbeCommand(const std::vector<std::string>& args) const {
        std::string command = "TABLEWRIGHT_PROBE_HOME=" + oracle::ShellQuoted(m_dir.string()) +
                              " " + oracle::ShellQuoted(TABLEWRIGHT_PROBE);
        for (const std::string& arg : args) command += " " + oracle::ShellQuoted(arg);
        return command;
    }
};

}  // namespace test_export
