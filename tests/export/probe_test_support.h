#pragma once
// Runs the headless driver from a test, with the driver's program folder (logs, OLE files, the
// temporary query database) in the test's scratch folder.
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
        const oracle::ToolRun run = oracle::RunToolWithStatus(
            ProbeCommand(args) + " 2>" + oracle::ShellQuoted(errFile.string()));
        return {run.exitCode, run.out, ReadWholeFile(errFile)};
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
