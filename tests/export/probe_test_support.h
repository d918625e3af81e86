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
        std::string command = "TABLEWRIGHT_PROBE_HOME=" + oracle::ShellQuoted(m_dir.string()) +
                              " " + oracle::ShellQuoted(TABLEWRIGHT_PROBE);
        for (const std::string& arg : args) command += " " + oracle::ShellQuoted(arg);
        return oracle::RunTool(command);
    }
};

}  // namespace test_export
