// The open database: its file, its tables and their writers, the catalog, and the final write
// of definitions, usage maps and catalog when it is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dao/catalog.h"
#include "dao/data_page.h"
#include "dao/field_codec.h"
#include "dao/long_value.h"
#include "dao/page_file.h"
#include "dao/row_format.h"
#include "dao/table_definition.h"

namespace tw::dao {

class Engine;

// Appends rows to one table, a page at a time.
class TableWriter {
public:
    TableWriter(Engine& engine, std::size_t tableIndex);
    void AddRow(const Bytes& row);
    // Stores a long value for a row about to be written.
    Bytes StoreLongValue(std::span<const std::uint8_t> value, bool allowInline) {
        return m_longValues.Store(value, allowInline);
    }
    // Writes the partly filled pages so that readers see every row; appending continues.
    void Flush();

private:
    Engine& m_engine;
    std::size_t m_table;
    DataPageBuilder m_page;
    std::uint32_t m_pageNumber = 0;
    bool m_dirty = false;
    LongValueWriter m_longValues;
};

struct TableState {
    TableDef def;
    std::vector<std::uint32_t> definitionPages;
    std::vector<std::uint32_t> ownedPages;  // data pages
    TableCounters counters;
    std::unique_ptr<TableWriter> writer;
    bool isSystem = false;
};

class Engine {
public:
    static std::unique_ptr<Engine> Create(const std::string& path);
    static std::unique_ptr<Engine> Open(const std::string& path, bool exclusive, bool readOnly,
                                        std::u16string_view password);
    ~Engine();

    // Writes everything still in memory and closes the file.
    void Close();
    // Whether Close() waits for the disk to hold the file (it does unless told otherwise).
    void SetSyncOnClose(bool sync) { m_syncOnClose = sync; }

    void CreateTable(const TableDef& def);
    std::size_t FindTable(std::string_view name) const;  // npos when missing
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    TableState& Table(std::size_t index) { return *m_tables[index]; }
    const TableState& Table(std::size_t index) const { return *m_tables[index]; }
    std::size_t TableCount() const { return m_tables.size(); }

    // Converts the pending fields of a new record into a row and appends it. A record of the
    // catalog becomes one of its entries, which closing writes; it may set only the columns an
    // entry keeps (Id, ParentId, Name, Type, DateCreate, DateUpdate, Flags).
    void AppendRecord(std::size_t table, std::vector<PendingField>& fields);
    // Makes every row written so far readable from the file.
    void FlushWriters();

    std::uint32_t AllocatePage();
    PageFile& File() { return m_file; }
    const PageFile& File() const { return m_file; }
    bool ReadOnly() const { return m_file.ReadOnly(); }
    bool Exclusive() const { return m_exclusive; }

    long ChangePassword(std::u16string_view oldPassword, std::u16string_view newPassword);

private:
    Engine() = default;
    friend class TableWriter;
    void LoadExisting();
    void AppendCatalogEntry(const std::vector<PendingField>& fields);
    void Commit();
    void WriteCatalog();
    void WriteUsageMapsAndDefinitions();
    void WriteGlobalUsageMap(std::vector<std::uint32_t> freePages);
    std::uint32_t TakeSystemPage();

    PageFile m_file;
    bool m_exclusive = true;
    bool m_closed = true;  // until creation or opening succeeds
    bool m_syncOnClose = true;
    double m_creationDate = 0;
    std::vector<std::unique_ptr<TableState>> m_tables;  // the four system tables first
    std::vector<CatalogEntry> m_catalog;
    // Pages that hold catalog rows and usage maps: rewritten by every commit.
    std::vector<std::uint32_t> m_systemPages;
    std::vector<std::uint32_t> m_systemPagePool;
};

double OleDateNow();

}  // namespace tw::dao
