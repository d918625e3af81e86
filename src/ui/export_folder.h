#pragma once
// The dated output folder of a CSV export, with its "Tables" and "Queries" sub-folders.
#include <ctime>
#include <optional>
#include <string>

// "Kelvora_Tablewright_(DATE=m-d-yyyy)_(TIME=<h>hr.<m>m.<s>s)": the month, day and year of
// `utcDate` and the hour, minute and second of `localTime`, all without leading zeros.
std::string DatedCsvFolderName(const std::tm& utcDate, const std::tm& localTime);

struct DatedCsvFolder {
    std::string m_strPath;
    // The folder, or the sub-folder, that could not be made, quoted, and the system's reason.
    std::optional<std::string> m_strFailure;
};

// Makes the dated folder under `destination` from the clock read now. An earlier folder of the
// same name is deleted with its contents and made again; when it cannot be deleted, the files
// directly inside it are.
DatedCsvFolder MakeDatedCsvFolder(const std::string& destination);

// The same with the clock given, so that two calls can name the same folder.
DatedCsvFolder MakeDatedCsvFolder(const std::string& destination, const std::tm& utcDate,
                                  const std::tm& localTime);
