#include "export/query_export.h"

#include <sys/stat.h>

#include <filesystem>

#include "export/export_settings.h"
#include "export/safe_file_name.h"
#include "foundations/executionlog.h"
#include "reader/mdbrecovery.h"

void QueryFileWriter::Write(const std::string& exportRoot, const Queries& query) {
    if (exportRoot.empty()) return;
    // A root that had to be made now cannot hold the "Queries" folder the export dialog makes.
    if (::mkdir(exportRoot.c_str(), 0777) == 0) return;

    const std::string folder = exportRoot + "/" + std::string(kQueriesFolder);
    auto created =
        tw::CreateUniqueFile(folder, query.m_strName, "sql", [&](const std::string& path) {
            auto written = m_mapWrittenFor.find(path);
            return written == m_mapWrittenFor.end() || written->second == &query;
        });
    if (!created) return;
    m_mapWrittenFor[created->path] = &query;
    // A name that had to change, or that another query's name met, is in a file of another name.
    const std::string fileName = std::filesystem::path(created->path).filename().string();
    if (fileName != query.m_strName + ".sql") {
        ExecutionLog::WriteLog(0, 0, "Query [" + query.m_strName + "] is in Queries/" + fileName,
                               false);
    }

    std::string content = "\r\n\r\n";
    content.reserve(content.size() + query.m_strQuery.size() + 16);
    for (char ch : query.m_strQuery) {
        if (ch == '\n') content += '\r';
        content += ch;
    }
    std::fwrite(content.data(), 1, content.size(), created->file.get());
}

bool CMdbRecovery::ExportQueryToFile(Queries* query) {
    if (query != nullptr && m_pExportSettings != nullptr) {
        m_pQueryFiles->Write(m_pExportSettings->GetDestFolder(), *query);
    }
    return true;
}
