// The engine's life and its whole scan. They live in this half, above the reading half, because
// the scan ends with the query recovery and the engine owns the output database: the reading
// half then needs nothing from here.
#include <cctype>
#include <filesystem>
#include <string_view>

#include "dao/dao.h"
#include "export/query_export.h"
#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"
#include "reader/text_encoding.h"

namespace {
constexpr char kCorruptedMessage[] = "This file is highly corrupted and cannot be recovered.";
constexpr char kNoPageMessage[] = "No page of this file could be read: nothing can be recovered.";

// The Access version the user knows the file by: Jet 3 files come from Access 97; a Jet 4 file
// is told by its extension, since .accdb files are read as Jet 4 too.
std::string StorageFormatText(int version, std::string_view path) {
    if (version == 3) return "MS-Access 97";
    std::string extension(std::filesystem::path(path).extension().string());
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".accdb" ? "MS-Access 2007 or later" : "MS-Access 2000-2003";
}
}  // namespace

CMdbRecovery::CMdbRecovery()
    : m_pProgInfo(g_objProgressInfo.GetProgressInfo()),
      m_pDaoDatabase(std::make_unique<tw::dao::Database>()),
      m_Obj_DAO_Database(*m_pDaoDatabase),
      m_pQueryFiles(std::make_unique<QueryFileWriter>()) {}

CMdbRecovery::~CMdbRecovery() {
    close_Export_To_MSAccessDB();
    CloseFile();
}

bool CMdbRecovery::ScanMDB(const std::string& path) {
    m_pProgInfo = g_objProgressInfo.GetProgressInfo();
    m_strLastMessage.clear();
    // The record list and the exports of this scan extract its objects anew.
    ClearOleFolder();
    if (path.empty() || !OpenFile(path)) return FailScan("Opening file failed...");

    const int format = DetectFormat();
    // Nothing in the file is recognisably a Jet page: refuse rather than read garbage.
    if (format == -1) return FailScan(kCorruptedMessage);
    m_nVersion = format == 4 ? 4 : 3;
    if (m_nVersion == 4) SetJet4Constants();
    m_nCodePage = m_nVersion == 3 ? ReadCodePage() : kCodePageWindows1252;
    g_nJetVersion = m_nVersion;

    m_pProgInfo->m_strDBVersion.store(StorageFormatText(m_nVersion, path));
    m_pProgInfo->m_strStatus.store("Analyzing started");
    m_pProgInfo->ResetReadPageEvent();
    if (m_pProgInfo->m_bStop.load()) return false;

    // A file none of whose pages could be read has nothing to recover: that is no success.
    if (BuildPageList() <= 0 && !m_pProgInfo->m_bStop.load()) return FailScan(kNoPageMessage);
    AnalyzeTables();
    SortAllTableColumns();
    BuildTableScripts();
    // A stopped scan keeps the tables it found; its queries are not rebuilt, since the system
    // tables they come from may not have been read.
    if (m_pProgInfo->m_bStop.load()) return false;
    RecoverQueries();
    if (m_pProgInfo->m_bStop.load()) return false;

    m_pProgInfo->m_strStatus.store("Initializing Tables.....");
    return true;
}

