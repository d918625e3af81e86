// Time of a whole scan (format, page list, tables, catalog, scripts) of each database given on
// the command line, with stand-ins for the progress window's two threads.
//   scan_bench [-n rounds] file...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"
#include "support/headless_progress.h"

int main(int argc, char** argv) {
    int rounds = 20;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-n" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            files.emplace_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: scan_bench [-n rounds] file...\n");
        return 2;
    }
    HeadlessProgress progress;
    CMdbRecovery engine;
    for (const std::string& file : files) {
        const auto bytes = std::filesystem::file_size(file);
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        for (int r = 0; r < rounds; ++r) ok = engine.ScanMDB(file) && ok;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double perScan = took.count() / rounds;
        std::printf("%-40s %s %8zu pages %4zu tables %9.3f ms/scan %8.1f MB/s\n",
                    std::filesystem::path(file).filename().c_str(), ok ? "ok " : "BAD",
                    g_vPageMetaData.size(), g_vTables.size(), perScan * 1e3,
                    static_cast<double>(bytes) / perScan / 1e6);
    }
    return 0;
}
