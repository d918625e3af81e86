// Writes a database of 1,000,000 rows (and a few multi-megabyte OLE values) through the database
// engine's interface, the way an export does, and reports rows per second and peak memory.
// Usage: dao_write_bench [rows] [folder]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dao/dao.h"

namespace {
// ru_maxrss is the process's peak resident set size so far, which Linux reports in kilobytes; the
// result is divided by 1024 below to give megabytes.
long PeakRssKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace tw::dao;
    const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;
    const std::filesystem::path folder =
        argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const std::filesystem::path file = folder / "dao_write_bench.mdb";
    // A file left by an earlier run is deleted first, so Create starts with no file at that path.
    // remove does nothing when there is none.
    std::filesystem::remove(file);

    try {
        // The clock starts before DaoInit, so the rows-per-second figure also counts engine
        // start-up, file creation and table creation.
        const auto start = std::chrono::steady_clock::now();
        DaoInit();
        Database db;
        db.Create(file.string());
        db.Execute(
            "CREATE TABLE [Orders] \r\n(\r\n\t[ID] COUNTER, \r\n\t[Customer] TEXT(50), "
            "\r\n\t[Quantity] LONG, "
            "\r\n\t[Price] CURRENCY, \r\n\t[Weight] DOUBLE, \r\n\t[Ordered] DATE, \r\n\t[Paid] "
            "BIT, "
            "\r\n\t[Note] MEMO\r\n);");
        Recordset rs(&db);
        // The condition 1=-1 is never true, so the recordset opens on no rows and only appends new
        // ones through AddNew and Update.
        rs.Open(kDefaultRecordsetType, "select * from [Orders] where 1=-1");
        char buf[64];
        for (long i = 0; i < rows; ++i) {
            rs.AddNew();
            rs.SetFieldValue("Customer", "Customer number " + std::to_string(i % 5000));
            rs.SetFieldValue("Quantity", std::to_string(i % 1000));
            // Every value is passed as text. For i = 123456 the price is "23456.3456".
            std::snprintf(buf, sizeof buf, "%ld.%04ld", i % 100000, i % 10000);
            rs.SetFieldValue("Price", buf);
            rs.SetFieldValue("Weight", std::to_string(static_cast<double>(i) / 7.0));
            // Month runs 1..12, day 1..28 and year 1990..2019. For i = 13 this gives "02/14/2003
            // 12:30:00".
            std::snprintf(buf, sizeof buf, "%02ld/%02ld/%04ld 12:30:00", 1 + i % 12, 1 + i % 28,
                          1990 + i % 30);
            rs.SetFieldValue("Ordered", buf);
            rs.SetFieldValue("Paid", i % 2 ? "1" : "0");
            // Only every tenth row sets Note. The other rows leave it unset.
            if (i % 10 == 0) rs.SetFieldValue("Note", "A short note for row " + std::to_string(i));
            rs.Update();
        }
        rs.Close();
        const auto rowsDone = std::chrono::steady_clock::now();

        db.Execute("CREATE TABLE [Objects] ([ID] COUNTER, [Content] OLEOBJECT)");
        rs.Open(kDefaultRecordsetType, "select * from [Objects] where 1=-1");
        // The 12 MiB buffer holds i * 31 cut to eight bits, and the same buffer is stored in each
        // of the eight rows.
        std::vector<std::uint8_t> object(12 * 1024 * 1024);
        for (size_t i = 0; i < object.size(); ++i) object[i] = static_cast<std::uint8_t>(i * 31);
        for (int i = 0; i < 8; ++i) {
            rs.AddNew();
            rs.SetFieldValue("Content", object);
            rs.Update();
        }
        rs.Close();
        db.Close();
        DaoTerm();
        const auto end = std::chrono::steady_clock::now();

        // Row time runs from start to the last row. OLE time runs from there to after DaoTerm, so
        // closing and shutdown are counted with the OLE values.
        const double rowSeconds = std::chrono::duration<double>(rowsDone - start).count();
        const double totalSeconds = std::chrono::duration<double>(end - start).count();
        std::printf("rows written        : %ld\n", rows);
        std::printf("rows per second     : %.0f\n", rows / rowSeconds);
        std::printf("8 x 12 MB OLE values: %.2f s\n",
                    std::chrono::duration<double>(end - rowsDone).count());
        std::printf("total time          : %.2f s\n", totalSeconds);
        std::printf("file size           : %.1f MB\n",
                    std::filesystem::file_size(file) / 1048576.0);
        std::printf("peak memory (RSS)   : %.1f MB\n", PeakRssKb() / 1024.0);
    } catch (const DaoException& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    // The file is deleted only after a successful run. When a DaoException is caught, main returns
    // first and the file stays.
    std::filesystem::remove(file);
    return 0;
}
