/*
 * Builds a dated export folder under a destination and its "Tables" and "Queries" sub-folders,
 * recording the first path that could not be made. MakeDatedCsvFolder names the folder from the
 * clock or given times, clears any folder already of that name, then creates the sub-folders in
 * order.
 */
#include "ui/export_folder.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string DatedCsvFolderName(const std::tm& utcDate, const std::tm& localTime)
{
    // tm_mon counts from 0 and tm_year from 1900, so both are shifted (tm_mon 0 gives month 1).
    return "Kelvora_Tablewright_(DATE=" + std::to_string(utcDate.tm_mon + 1) + "-" +
           std::to_string(utcDate.tm_mday) + "-" + std::to_string(utcDate.tm_year + 1900) +
           ")_(TIME=" + std::to_string(localTime.tm_hour) + "hr." +
           std::to_string(localTime.tm_min) + "m." + std::to_string(localTime.tm_sec) + "s)";
}

namespace {

void DeleteFilesDirectlyInside(const fs::path& folder)
{
    std::error_code ec;
    // Increment with an error code, so an unreadable entry ends the loop rather than throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        // Sub-folders are left in place; only files and links directly inside are removed.
        if (it->is_regular_file(fileEc) || it->is_symlink(fileEc))
            fs::remove(it->path(), fileEc);
    }
}

}  // namespace

DatedCsvFolder MakeDatedCsvFolder(const std::string& destination, const std::tm& utcDate,
                                  const std::tm& localTime)
{
    DatedCsvFolder made{destination + "/" + DatedCsvFolderName(utcDate, localTime), {}};
    const std::string& folder = made.m_strPath;
    std::error_code ec;
    if (!fs::create_directory(folder, ec)) {
        // A folder of that name exists from an export in the same second: start it afresh.
        std::error_code removeEc;
        fs::remove_all(folder, removeEc);
        if (removeEc)
            DeleteFilesDirectlyInside(folder);
        fs::create_directory(folder, ec);
    }
    // Starts as the top folder, so a failure there names that path.
    std::string failed = folder;
    // Stops at the first error, so `failed` names the path whose creation failed.
    for (const char* sub : {"/Tables", "/Queries"}) {
        if (ec)
            break;
        failed = folder + sub;
        fs::create_directory(failed, ec);
    }
    if (ec)
        made.m_strFailure = "\"" + failed + "\": " + ec.message();
    return made;
}

DatedCsvFolder MakeDatedCsvFolder(const std::string& destination)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    std::tm local{};
    // Both times come from the same `now`, so the date and time in the name belong to one instant.
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    return MakeDatedCsvFolder(destination, utc, local);
}
