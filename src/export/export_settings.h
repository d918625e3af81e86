#pragma once
// The export settings as the engine reads them. The main window fills them from its export
// dialog; the headless driver and the tests fill an ExportSettingsValues.
#include <string>

// Content options of an export.
inline constexpr int kExportOnlySchema = 10;
inline constexpr int kExportSchemaAndData = 11;

// The forms of ExportTable.
inline constexpr int kExportModeAccess = 1;
inline constexpr int kExportModeCsv = 2;

class ExportSettings {
public:
    virtual ~ExportSettings() = default;
    // The export root: for CSV the dated folder that holds "Tables" and "Queries".
    virtual std::string GetDestFolder() const = 0;
    // kExportOnlySchema, kExportSchemaAndData, or 0 before the first export.
    virtual int GetExportOption() const = 0;
    // The chosen database file's name without folder and extension.
    virtual std::string GetDbFileName() const = 0;
    // True while rows marked deleted are to be exported too.
    virtual bool GetExportDeletedRecords() const = 0;
};

struct ExportSettingsValues final : ExportSettings {
    std::string m_strDestFolder;
    int m_nExportOption = 0;
    std::string m_strDbFileName;
    bool m_bExportDeletedRecords = false;

    std::string GetDestFolder() const override { return m_strDestFolder; }
    int GetExportOption() const override { return m_nExportOption; }
    std::string GetDbFileName() const override { return m_strDbFileName; }
    bool GetExportDeletedRecords() const override { return m_bExportDeletedRecords; }
};
