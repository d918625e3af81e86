#pragma once
// The recovery engine. Its reading half lives in src/reader, its export and query half in
// src/export; both are methods of this one class. Each group of methods below is implemented
// in the file named beside it. The reading half includes nothing of the export half: what this
// declaration needs from there and from the database engine is only declared here.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/bounded_read.h"
#include "reader/message_sink.h"
#include "reader/page_buffer.h"
#include "reader/rows.h"
#include "reader/table.h"

class CProgressInfo;
class ExportSettings;
class QueryFileWriter;
struct Queries;
namespace tw {
struct AccessTable;
struct CreatedFile;
struct DecimalDigits;
namespace dao {
class Database;
class Recordset;
}  // namespace dao
}  // namespace tw

class CMdbRecovery {
public:
    CMdbRecovery();
    ~CMdbRecovery();
    CMdbRecovery(const CMdbRecovery&) = delete;
    CMdbRecovery& operator=(const CMdbRecovery&) = delete;

    // --- file access and format recognition (mdbrecovery.cpp); the scan driver (src/export:
    // scan.cpp, with the engine's construction: the scan's last step is the query recovery) ---
    // The whole analysis of a file. False when it could not be run (the run-status object's
    // m_bFailed is then set and its status line says why) or was stopped.
    bool ScanMDB(const std::string& path);
    bool OpenFile(const std::string& path);
    void CloseFile();
    bool SeekToStart();
    int ReadBytes(std::uint8_t* buffer, int count);
    int ReadPageAtOffset(PageBuffer& buffer, std::int64_t offset);
    int ReadPageByIndex(PageBuffer& buffer, std::int64_t index);
    bool CheckPageSignatures(int pageSize);
    bool IsJet3();
    bool IsJet4();
    int DetectFormat();
    void SetJet4Constants();
    // Page size and every format constant of version 3 or 4 (anything else is taken as 3).
    void SetFormatConstants(int version);
    // File offset of page n: n times the page size, shifted when the file's pages were found
    // away from their usual place (see DetectFormat).
    std::int64_t PageOffset(std::int64_t pageNo) const;

    // --- page list (page_list.cpp) ---
    // Lists every page of the file; the result is the number of pages read from it (those
    // wholly before the file's first byte are listed but not read), -1 without a file.
    int BuildPageList();
    int ReadPage(PageBuffer& buffer, int pageNo);

    // --- table definitions (table_def.cpp) ---
    // `definition` is the table's whole definition as ReadTableDefinition gives it.
    int ParseTableDef(ByteSpan definition, Table& table);
    // Row count, type and column counts from a definition page's header; returns its real-index
    // count.
    int ReadTableHeader(ByteSpan definition, Table& table) const;
    void ParseColumn(ByteSpan definition, Table& table, int position);
    // The definition pages of the table defined on firstPage: that page, then the chain of
    // definition pages linked from it, up to a link that is 0, that leads to a page of another
    // type or outside the file, or that comes back to a page already in the chain.
    std::vector<std::int32_t> DefinitionChain(std::int32_t firstPage) const;
    // The definition's bytes as one run: its first page whole, then each page of the chain
    // after that page's header.
    void ReadTableDefinition(std::int32_t firstPage, std::vector<std::uint8_t>& definition);
    void SortAllTableColumns();
    // One table's columns into the order of their numbers, the order its rows are shown in.
    static void SortTableColumns(Table& table);
    static void SortColumns(Table& table, int lo, int hi);
    static void SwapColumns(Column& a, Column& b);

    // --- calculated columns (calculated_columns.cpp) ---
    // Sets the type of each calculated column to the result type that the table's properties
    // give it (`names` holds the columns' stored names, in the order of m_vColumns); a column
    // whose result type cannot be read keeps the type of its descriptor.
    void ReadCalculatedResultTypes(Table& table, const std::vector<std::u32string>& names);
    // The property blob (LvProp) of the live catalog row of the table defined on tdefPage.
    std::optional<std::vector<std::uint8_t>> CatalogPropertiesOf(std::int32_t tdefPage);
    // A calculated column's value, unwrapped and decoded by the column's (result) type.
    int CalculatedValueToString(ByteSpan page, const Column& column, int offset,
                                DecodedValue& value, int length);

    // --- usage maps (usage_map.cpp) ---
    // The pages listed by the usage map whose row the definition names, one flag per entry of
    // the page list; nullopt when the map cannot be read (its row's page missing, damaged or of
    // another type, or a map of an unknown kind or with a bitmap page that cannot be read).
    std::optional<std::vector<bool>> ReadUsedPagesMap(ByteSpan definition);
    // The table's freed data pages: those of its data pages that its usage map does not list.
    // A map that cannot be read, or that lists none of them, frees none. Then the rows of those
    // pages that do not fit the table's definition (m_vForeignFreedRows).
    void MarkFreedDataPages(ByteSpan definition, Table& table);
    static bool IsFreedDataPage(const Table& table, std::int32_t pageNo);
    static bool IsForeignFreedRow(const Table& table, std::int32_t pageNo, int slot);
    // True when the row from rowStart to rowEnd (inclusive) of page reads as a row of the table
    // (RowLayout::FitsColumns).
    bool RowFitsDefinition(const Table& table, const PageBuffer& page, int rowStart,
                           int rowEnd) const;

    // --- table discovery and catalog (table_discovery.cpp, catalog.cpp) ---
    int AnalyzeTables();
    int mapCatlogWithTbl();
    // One row of the catalog as the catalog mapping reads it.
    struct CatalogRow {
        std::int32_t id = 0;
        std::int32_t type = 0;
        std::string name;
    };
    // False when the row in `slot` of a catalog data page fails one of the row rules.
    bool ReadCatalogRow(const PageBuffer& page, int slot, CatalogRow& row) const;

    // --- type names and CREATE TABLE texts (table_scripts.cpp) ---
    static std::string GetColTypeName(const Column& column);
    // The type word, with a text column's length in characters: "TEXT(50)".
    static std::string GetColTypeText(const Column& column);
    // The column's type in a CREATE TABLE text: the type text, a numeric column as DECIMAL(p,s).
    static std::string GetColCreateType(const Column& column);
    int BuildTableScripts();

    // --- byte-range helper (bounded_read.cpp) ---
    static std::string BytesToHexString(const std::uint8_t* bytes, int length);

    // --- value decoders (fixed_values.cpp, text_values.cpp, long_values.cpp, ole_objects.cpp) ---
    // Every decoder writes the value's text (UTF-8), or makes the value null when it cannot be
    // decoded; a zero-length text, memo, binary or OLE value is a value. The integer results are
    // informational only.
    int GetColValue(ByteSpan page, const Column& column, int offset, DecodedValue& value,
                    int length);
    int GetFixedColValue(ByteSpan page, const Column& column, int offset, DecodedValue& value);
    // False for a type code that no decoder reads (the newer formats' complex columns and any
    // unknown code): such a column's value is only the text that names its type.
    static bool HasValueDecoder(std::int32_t type);
    int ByteToString(ByteSpan page, int offset, DecodedValue& value);
    int IntToString(ByteSpan page, int offset, DecodedValue& value);
    int LongIntToString(ByteSpan page, int offset, DecodedValue& value);
    int MoneyToString(ByteSpan page, int offset, DecodedValue& value);
    int FloatToString(ByteSpan page, int offset, DecodedValue& value);
    int DoubleToString(ByteSpan page, int offset, DecodedValue& value);
    int DateTimeToString(ByteSpan page, int offset, DecodedValue& value);
    int GUIDToString(ByteSpan page, int offset, DecodedValue& value);
    int NumericToString(ByteSpan page, int offset, DecodedValue& value, int precision, int scale);
    int BinaryToString(ByteSpan page, int offset, DecodedValue& value, int length);
    int TextToString(ByteSpan page, int offset, DecodedValue& value, int length);
    int MemoToString(ByteSpan page, int offset, DecodedValue& value, int length);
    int OLEObjectToString(ByteSpan page, int offset, DecodedValue& value, int length);
    // The OLE value's bytes exactly as the file stores them, wrapper included, with nothing
    // extracted: 1, or -1 with the value null.
    int ReadStoredOLEValue(ByteSpan page, int offset, DecodedValue& bytes, int length);
    // Strips the OLE wrapper from the object in place and names the extension it deserves;
    // 1 when the wrapper was recognised, -1 otherwise (object and extension unchanged).
    static int GetOLEObjectType(std::vector<std::uint8_t>& object, std::string& extension);
    // Text and memo bytes to UTF-8, appended to text (a row's field keeps its buffer from row to
    // row): the stored text rule, and in Jet 4 the compressed form that starts with FF FE. A zero
    // character is part of the value and kept.
    void AppendTextValue(ByteSpan bytes, std::string& text) const;
    // Folder that receives extracted OLE objects.
    static std::string OleFolder();
    // Empties it: a scan starts with it empty (the objects of the one before are no longer
    // shown), and the program empties it when it ends.
    static void ClearOleFolder();

    // Long values (long_values.cpp). A long-value page is a page of the list tagged "LVAL".
    bool IsLongValuePage(std::int64_t pageNo) const;
    // Row `row` of long-value page `pageNo`, read into `work` unless `loadedPage` says it holds
    // that page already. False when the row cannot be read.
    bool ReadLongValueRow(std::int32_t pageNo, std::int32_t row, PageBuffer& work,
                          std::int32_t& loadedPage, ByteSpan& bytes);
    struct LongValueData {
        std::vector<std::uint8_t> bytes;
        std::vector<std::int32_t> pages;  // chain pages in the order visited
        int rowsRead = 0;
        bool failed = false;
    };
    // Follows a chain of long-value rows, gathering at most `limit` bytes; a chain that comes
    // back to a row already read ends there. Strict (OLE objects): a row that cannot be read
    // fails the value. Otherwise (memo) the chain ends there, keeping what it gathered, and a
    // row number beyond the page's row count ends it too.
    LongValueData GatherLongValueChain(std::int32_t pageNo, std::int32_t row, std::size_t limit,
                                       bool strict);
    // The bytes of the memo or OLE value at offset (its 12-byte header, then inline bytes or
    // long-value rows), read as memo values are read; nothing when the value cannot be read or
    // its header names none of the three forms.
    std::optional<std::vector<std::uint8_t>> ReadLongValueBytes(ByteSpan page, int offset,
                                                                int length);

    // --- rows: finding, decoding and paging (rows.cpp; layout in row_layout.cpp) ---
    // Every row reader passes its own RowReadContext (its current row and moved-row page).
    // Finds where the row of a slot of the table's page buffer lies, following a moved row to
    // its place; false when the slot has nothing of its own to show.
    bool LocateRow(Table& table, int slot, RowReadContext& context, RowLocation& location);
    // Decodes the row of a slot into context.m_vFields and *text: 1 when decoded or skipped
    // (text then as passed), 0 when it claims no column or the format is unknown, -1 on a stop.
    int ReadRowAt(Table* table, int slot, std::string* text, RowReadContext& context);
    // Decodes a located row with the reader of the file's format: its column count, or -1 when
    // it is rejected or a stop came; 0 when the format is unknown.
    int DecodeLocatedRow(Table& table, const RowLocation& location, std::string* text,
                         RowReadContext& context);
    // Decode one row: its column count (0 or more), or -1 when it is rejected or a stop came.
    // A non-zero marker (the slot word of a deleted row) marks the text as deleted. A null text
    // decodes the values into the context alone, as the exports read them.
    int CrackJet4Row(Table* table, const PageBuffer& page, int rowStart, int rowEnd,
                     std::string* text, int marker, RowReadContext& context);
    int CrackJet3Row(Table* table, const PageBuffer& page, int rowStart, int rowEnd,
                     std::string* text, int marker, RowReadContext& context);
    // Fills rows with the next record-list page (at most 100 rows) from the table's read
    // position, slot after slot whatever the definition's row count says, and advances it: 1
    // when slots are left after the page, 0 when it reached the last slot of the table's last
    // data page, -1 without data pages or on a stop.
    int ReadNextRecords(Table* table, std::vector<RecordPageRow>& rows, RowReadContext& context);
    // Decodes the row of a slot of the table's page buffer into a record-list row; false when
    // the slot has no row to show. The headless driver's rows come from here too.
    bool ReadRecordAt(Table& table, int slot, RowReadContext& context, RecordPageRow& row);
    // Slot word of a data page and the last byte of its row.
    int SlotWord(const PageBuffer& page, int slot) const;
    int RowEndOf(const PageBuffer& page, int slot) const;

    // --- saved queries (temp_query_db.cpp, saved_queries.cpp, query_export.cpp) ---
    // The last step of a scan: the system tables go into TempDb.mdb in TempFilesFolder(),
    // the queries are read back from there, and the file is removed.
    void RecoverQueries();
    int CreateTempQueryDB();
    void ExportSysTablesToTempDB();
    void DeleteTempQueryDB();
    void ReadSavedQueries();
    std::string RebuildQuery(int id);
    // Writes the query's .sql file into the "Queries" folder of the export root; always true.
    bool ExportQueryToFile(Queries* query);

    // --- messages for the user (mdbrecovery.cpp) ---
    // The windows install a sink; without one a message is logged and kept in LastMessage().
    void SetMessageSink(IMessageSink* sink) { m_pMessageSink = sink; }
    const std::string& LastMessage() const { return m_strLastMessage; }
    void ReportMessage(const std::string& text);
    // Ends a scan that cannot be run: the reason becomes the last status line and message.
    bool FailScan(const std::string& reason);

    // Text of the database's names in UTF-8: Jet 4 stores UTF-16LE, Jet 3 bytes in the
    // database's code page (m_nCodePage). Zero characters are dropped.
    std::string DecodeStoredText(ByteSpan bytes) const;

    // Format of the file being analysed and the constants that locate fields inside its pages.
    std::int32_t m_nVersion = 0;
    int m_hFile = -1;  // POSIX descriptor; reads go by position (pread)
    std::int32_t m_nOLECount = 0;
    std::int32_t m_nPageSize = 0;
    std::int32_t m_nRowCountOffset = 0;
    std::int32_t m_nTdefRowCountOffset = 0;
    std::int32_t m_nTdefTypeOffset = 0;
    std::int32_t m_nTdefMaxColsOffset = 0;
    std::int32_t m_nTdefVarColsOffset = 0;
    std::int32_t m_nTdefNumColsOffset = 0;
    std::int32_t m_nTdefRealIdxCountOffset = 0;
    std::int32_t m_nTdefFreeMapRowOffset = 0;
    std::int32_t m_nRealIdxEntrySize = 0;
    std::int32_t m_nColDescSize = 0;
    std::string m_strTempDbPath;
    CProgressInfo* m_pProgInfo = nullptr;
    // Code page of a Jet 3 file's text, from its header; 1252 when the header gives none.
    std::int32_t m_nCodePage = 1252;

    // --- export (src/export: output_database.cpp, table_export.cpp, row_export.cpp) ---
    int CreateExportMDB(std::string destination);
    int CreateExportACCDB(std::string destination);
    int close_Export_To_MSAccessDB();
    // mode: kExportModeAccess or kExportModeCsv (export/export_settings.h). systemCopy: the copy
    // of the system tables into the temporary query database, which always takes the rows
    // whatever the content option.
    int ExportTable(Table* table, int mode, bool systemCopy = false);
    int ExportTableToMSAccess(Table* table);
    int ExportTableToCSV(Table* table);
    // The rows go into the fields that `form` names for the table's columns.
    int ExportTableRows(Table* table, tw::dao::Recordset& recordset, const tw::AccessTable& form);
    // The row of `slot` in the table's page buffer (a moved row followed to its place) into the
    // recordset's new record. 1 read, 0 nothing to export here, -1 stop.
    int ExportRowAt(Table* table, int slot, tw::dao::Recordset& recordset,
                    const tw::AccessTable& form, RowReadContext& context);
    // Set the new record's fields from the row: the number set, 1 when the row holds no value,
    // -1 when the row is rejected or a stop is seen.
    int CrackJet4RowForExport(Table* table, const RowLocation& location,
                              tw::dao::Recordset& recordset, const tw::AccessTable& form,
                              RowReadContext& context);
    int CrackJet3RowForExport(Table* table, const RowLocation& location,
                              tw::dao::Recordset& recordset, const tw::AccessTable& form,
                              RowReadContext& context);

    // The main window installs its export settings; the headless driver and the tests their own.
    void SetExportSettings(const ExportSettings* settings) { m_pExportSettings = settings; }
    // Called on the exporting thread after each data page of a table export, with the table
    // whose m_nExportedRows has grown; none by default.
    void SetExportProgressObserver(std::function<void(const Table&)> observer) {
        m_fnExportProgress = std::move(observer);
    }
    // Path of the output database that the last CreateExportMDB or CreateExportACCDB made;
    // empty when it could not be made.
    const std::string& ExportDatabasePath() const { return m_strExportDbPath; }
    // Why the last creation of an output database failed; empty when it did not.
    const std::string& ExportDatabaseFailure() const { return m_strExportDbFailure; }
    // Test hook: a fixed clock for the output database's time stamp (nullopt: the system clock).
    void SetExportClockForTesting(std::optional<std::chrono::system_clock::time_point> when) {
        m_tpExportClock = when;
    }

private:
    // Owns m_Obj_DAO_Database, so that this declaration needs only the database's name.
    std::unique_ptr<tw::dao::Database> m_pDaoDatabase;

public:
    // The output database of an export, or the temporary query database during a recovery.
    tw::dao::Database& m_Obj_DAO_Database;

    // File offset of page 0: 0 unless the first page had to be searched for; then the offset of
    // page 1 less one page (negative when leading bytes of the file are missing).
    std::int64_t m_nFirstPageOffset = 0;

private:
    std::unique_ptr<QueryFileWriter> m_pQueryFiles;
    // Reads by position, never moving m_nFilePos; bytes before offset 0 stay as they are.
    int ReadAt(std::uint8_t* buffer, int count, std::int64_t offset) const;
    // Pages pageNo to pageNo + count - 1 into block in one read, when they lie one after another
    // in the file and are all there; false otherwise, with block's content undefined.
    bool ReadPageRun(std::vector<std::uint8_t>& block, int pageNo, int count);
    std::int64_t FileSize() const;
    int VersionFromHeader();
    int VersionFromPageAlignment();
    std::int64_t FindFirstPage(int version);
    void CountTypedPageStarts(int& at4096, int& atOdd2048);
    int ReadCodePage();
    // An OLE value's stored bytes and, for a chain, its pages: 1, or -1 with `value` null or,
    // for a storage form that no reader knows, its unhandled-form text.
    int AssembleOLEObject(ByteSpan page, int offset, int length, std::vector<std::uint8_t>& object,
                          std::vector<std::int32_t>& chainPages, DecodedValue& value);

    // Rows (rows.cpp).
    int CrackRow(Table& table, const PageBuffer& page, const jet::RowFormat& format, int rowStart,
                 int rowEnd, std::string* text, int marker, RowReadContext& context);
    // An OLE field as stored (RowReadContext::m_bStoredOleValues); absent when unreadable.
    void ReadStoredOleField(const PageBuffer& page, int offset, int length, Field& field);
    // The decoded value of a column in the current row (record list and exports); null when it
    // has none.
    static const DecodedValue& FieldValue(const RowReadContext& context, const Column& column);
    bool FollowMovedRow(const Table& table, RowLocation& location, RowReadContext& context);
    bool IsMovedRowPlace(const Table& table, int pageNo, int slot, RowReadContext& context);
    void LoadDataPage(Table& table, int& slotCount);
    bool MoveToSlot(Table& table, int& slot, int& slotCount);

    // --- export helpers (src/export) ---
    int CreateExportDatabase(std::string destination, std::string_view extension);
    // Reports a creation that failed, with the engine's reason; -1.
    int FailExportDatabase(const std::string& fileName, const std::string& reason);
    // The table's CSV file in "Tables"; its name goes to m_strExportedAs, or the reason it could
    // not be made to m_strExportFailure.
    std::optional<tw::CreatedFile> CreateTableCsvFile(Table& table);
    int ExportTableCsvData(Table& table);
    int ExportTableCsvSchema(Table& table);
    int ExportTableAccess(Table& table, int option, bool systemCopy);
    // The names and types under which a user's export makes the table: legal Jet names, none the
    // output database holds already, and types that hold every value; each change is described.
    tw::AccessTable AccessFormOf(Table& table);
    // The digits the values of each given decimal column need (rows read as the export reads
    // them), in the order given.
    std::vector<tw::DecimalDigits> MeasureDecimalValues(Table& table,
                                                        const std::vector<const Column*>& columns);
    // Walks every slot of every data page of the table, in order, with a stop test before each;
    // -1 when stopped, else 1.
    int ForEachDataSlot(Table& table, const std::function<void(int slot)>& visit);
    // 1 when the slot has a row to export (deleted rows only when the settings ask for them).
    int LocateExportRow(Table& table, int slot, RowReadContext& context, RowLocation& location);
    // The second step of both export row readers: sets the new record's fields from the row
    // decoded into the context; the number set, or 1 when the row holds no value.
    int SetExportRowFields(tw::dao::Recordset& recordset, const tw::AccessTable& form,
                           const RowReadContext& context);
    bool IsStopRequested() const;
    void SetDoneFlag();
    const ExportSettings* m_pExportSettings = nullptr;
    std::function<void(const Table&)> m_fnExportProgress;
    std::string m_strExportDbPath;
    std::string m_strExportDbFailure;
    std::optional<std::chrono::system_clock::time_point> m_tpExportClock;

    std::int64_t m_nFilePos = 0;  // position used by SeekToStart/ReadBytes
    // The long-value page read last: consecutive rows keep their memos on the same page, so
    // most memo reads find it here. Guarded because the record list and an export read from
    // threads of their own; forgotten when another file is opened.
    std::mutex m_mtxLongValuePage;
    PageBuffer m_ucLongValuePage{};
    std::int32_t m_nLongValuePageNo = -1;
    IMessageSink* m_pMessageSink = nullptr;
    std::string m_strLastMessage;
};

// Program-wide copy of the last scan's format version.
extern int g_nJetVersion;
// The page list, indexed by page number, and the table list of the last scan.
extern std::vector<PageMetaData> g_vPageMetaData;
extern std::vector<Table> g_vTables;
