/*
 * Keeps an open database's state in memory, the page file, one TableState per table and the
 * catalog entries, and writes the file's structure back in one pass. Appended rows go through each
 * table's TableWriter into data pages straight away. The catalog rows, usage maps and table
 * definitions are rebuilt only by Commit, which Create and Close run. Commit reuses the pages its
 * previous run filled, handing them out through TakeSystemPage and blanking the leftovers.
 * m_tables[0] is always MSysObjects, because Create and LoadExisting add the system tables first.
 */
#include "dao/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dao/dao.h"
#include "dao/header_page.h"
#include "dao/text_codec.h"
#include "dao/usage_map.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

// Returns the local time as an OLE date: whole days since 30 December 1899 plus the fraction of
// the day elapsed. For 1 January 1900 at 12:00:00 the day part is 2 and the fraction 43200/86400 =
// 0.5, giving 2.5.
double OleDateNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Converts a civil date to a day number. January and February count as the last months of the
    // previous year, so leap days fall at year end, and era is the 400-year cycle of 146097 days.
    // Only the difference of two calls is used, so the origin cancels out.
    const auto days = [](int y, unsigned m, unsigned d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        return era * 146097 + static_cast<int>(yoe * 365 + yoe / 4 - yoe / 100 + doy) - 719468;
    };
    const int day = days(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday)) -
                    days(1899, 12, 30);
    return day + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

// ---- TableWriter ----

TableWriter::TableWriter(Engine& engine, std::size_t tableIndex)
    : m_engine(engine),
      m_table(tableIndex),
      m_page(engine.Table(tableIndex).definitionPages.front()),
      // Long-value pages carry their own owner mark and stay out of the table's usage map.
      m_longValues(engine.File(), [&engine] { return engine.AllocatePage(); }) {}

// A page already holding rows is written out only when the new row does not fit. Each fresh page
// is owned by the table's first definition page and recorded in ownedPages, so the next commit
// lists it in the table's usage map.
void TableWriter::AddRow(const Bytes& row) {
    TableState& table = m_engine.Table(m_table);
    if (m_dirty && !m_page.CanHold(row.size())) {
        m_engine.File().Write(m_pageNumber, m_page.Bytes());
        m_dirty = false;
    }
    if (!m_dirty) {
        m_page.Reset(table.definitionPages.front());
        m_pageNumber = m_engine.AllocatePage();
        table.ownedPages.push_back(m_pageNumber);
        m_dirty = true;
    }
    if (!m_page.TryAdd(row)) throw DaoException("The record is too large");
}

// m_dirty stays set, so the half-filled page keeps receiving rows after a flush and is written
// again later.
void TableWriter::Flush() {
    if (m_dirty) m_engine.File().Write(m_pageNumber, m_page.Bytes());
    m_longValues.Flush();
}

// ---- Engine: creation and opening ----

std::unique_ptr<Engine> Engine::Create(const std::string& path) {
    std::unique_ptr<Engine> e(new Engine());
    e->m_file.Create(path);
    try {
        e->m_creationDate = OleDateNow();
        // Pages 0 to kFirstFreePage−1 are reserved first, so the header, the global usage map at
        // page 1 and the four system definitions get their fixed places; the header starts with no
        // password.
        for (int i = 0; i < static_cast<int>(kFirstFreePage); ++i) e->m_file.Allocate();
        e->m_file.Write(0, BuildHeaderPage(e->m_creationDate, {}));
        const TableDef systemTables[] = {CatalogTableDef(), AcesTableDef(), QueriesTableDef(),
                                         RelationshipsTableDef()};
        std::uint32_t page = kCatalogPage;
        for (const TableDef& def : systemTables) {
            auto t = std::make_unique<TableState>();
            t->def = def;
            t->definitionPages = {page++};
            t->isSystem = true;
            e->m_tables.push_back(std::move(t));
        }
        e->m_catalog = StandardCatalogEntries(e->m_creationDate);
        // The first commit writes the catalog rows, usage maps and system definitions; the engine
        // is marked open only after it succeeds.
        e->Commit();
        e->m_closed = false;
    } catch (...) {
        // Any failure removes the half-made file, so a failed Create leaves no file behind.
        e->m_file.Close();
        std::remove(path.c_str());
        throw;
    }
    return e;
}

std::unique_ptr<Engine> Engine::Open(const std::string& path, bool exclusive, bool readOnly,
                                     std::u16string_view password) {
    std::unique_ptr<Engine> e(new Engine());
    // Without page locking a writer must be alone with the file.
    e->m_exclusive = exclusive || !readOnly;
    e->m_file.Open(path, readOnly,
                   e->m_exclusive ? PageFile::Lock::Exclusive : PageFile::Lock::Shared);
    Bytes page(kPageSize);
    e->m_file.Read(0, page);
    const auto header = ParseHeaderPage(page);
    if (!header) throw DaoException("\"" + path + "\" is not an Access database");
    if (header->version != kHeaderVersionJet4)
        throw DaoException("\"" + path + "\" is not in the Jet 4 format");
    // The password is compared exactly with the header's, and only after the signature and version
    // checks pass.
    if (header->password != password) throw DaoException("Not a valid password");
    e->m_creationDate = header->creationDate;
    e->LoadExisting();
    e->m_closed = false;
    return e;
}

namespace {
CatalogEntry EntryFromRow(const PageFile& file, const TableDef& def, const DecodedRow& row) {
    CatalogEntry e;
    // A column the definition lacks, or a null value, yields an empty Variant, which reads as 0 or
    // empty text.
    const auto get = [&](const char* name) -> Variant {
        const int i = def.IndexOf(name);
        if (i < 0 || !row[static_cast<std::size_t>(i)]) return {};
        return DecodeField(file, def.columns[static_cast<std::size_t>(i)],
                           *row[static_cast<std::size_t>(i)]);
    };
    e.id = static_cast<std::int32_t>(get("Id").AsInt64());
    e.parentId = static_cast<std::int32_t>(get("ParentId").AsInt64());
    e.name = get("Name").AsText();
    e.type = static_cast<std::int16_t>(get("Type").AsInt64());
    e.dateCreate = get("DateCreate").AsDouble();
    e.dateUpdate = get("DateUpdate").AsDouble();
    e.flags = static_cast<std::int32_t>(get("Flags").AsInt64());
    return e;
}
}  // namespace

void Engine::LoadExisting() {
    Bytes page(kPageSize);
    std::vector<std::uint32_t> systemPages;
    const auto loadTable = [&](std::uint32_t tdefPage, const std::string& name, bool isSystem) {
        LoadedTableDefinition loaded = ReadTableDefinition(m_file, tdefPage);
        auto t = std::make_unique<TableState>();
        t->def = std::move(loaded.table);
        t->def.name = name;
        t->definitionPages = std::move(loaded.pages);
        t->counters = loaded.counters;
        t->isSystem = isSystem;
        // The usage maps live in rows of their own pages, rewritten at every commit.
        for (std::uint32_t pointer : {t->counters.usedPagesMap, t->counters.freePagesMap}) {
            // Map pointers are packed as by PackRowPointer: the page above the low byte, the row
            // in it. Map pages join systemPages for reuse by the next commit; only the used-pages
            // map becomes ownedPages.
            const std::uint32_t mapPage = pointer >> 8;
            if (mapPage == 0 || mapPage >= m_file.PageCount()) continue;
            m_file.Read(mapPage, page);
            systemPages.push_back(mapPage);
            const auto row = FindRow(page, pointer & 0xFF);
            if (!row) continue;
            Bytes rowCopy(row->begin(), row->end());
            auto pages = ReadUsageMap(m_file, rowCopy, &systemPages);
            if (pointer == t->counters.usedPagesMap) t->ownedPages = std::move(pages);
        }
        m_tables.push_back(std::move(t));
    };
    if (!m_file.ReadOnly()) {
        // Rewriting the catalog of a file made by another engine would drop its indexes and
        // properties: such files are read only.
        Bytes tdef(kPageSize);
        m_file.Read(kCatalogPage, tdef);
        // Files this engine writes never have indexes, so a catalog definition that is not a
        // table-definition page, or that counts an index, is refused for writing.
        if (tdef[0] != kPageTableDef || Get32(tdef, kJet4Format.tdefRealIdxCountOffset) != 0 ||
            Get32(tdef, kTdefIndexCountOffset) != 0)
            throw DaoException(
                "The database was not written by this engine; it can only be opened read-only");
    }
    // Free pages inside the file and the global map's own pages are reused by the next commit.
    m_file.Read(kGlobalUsageMapPage, page);
    // Row 0 of page 1 holds the free-page map; its free pages past the reserved ones join the
    // system pages, so the next commit fills them first.
    if (const auto row = FindRow(page, 0); row && !row->empty()) {
        const Bytes rowCopy(row->begin(), row->end());
        for (std::uint32_t p : ReadUsageMap(m_file, rowCopy, &systemPages))
            if (p >= kFirstFreePage && p < m_file.PageCount()) systemPages.push_back(p);
    }
    loadTable(kCatalogPage, "MSysObjects", true);
    loadTable(kAcesPage, "MSysACEs", true);
    loadTable(kQueriesPage, "MSysQueries", true);
    loadTable(kRelationshipsPage, "MSysRelationships", true);

    // Catalog rows are read only from data pages whose owner field names the catalog's definition
    // page. These pages are recycled too, since every commit rewrites the catalog; rows not found
    // or not decodable are skipped.
    const TableDef& catalogDef = m_tables[0]->def;
    for (std::uint32_t p : m_tables[0]->ownedPages) {
        m_file.Read(p, page);
        if (page[0] != kPageData || Get32(page, kPageLinkOffset) != kCatalogPage) continue;
        systemPages.push_back(p);
        for (std::size_t r = 0; r < RowCountOf(page); ++r) {
            const auto row = FindRow(page, r);
            if (!row) continue;
            const auto decoded = DecodeRow(catalogDef, *row);
            if (decoded) m_catalog.push_back(EntryFromRow(m_file, catalogDef, *decoded));
        }
    }
    // Only table entries under the tables container load, and the four system tables are already
    // loaded. A user table's id names the first page of its definition, so it must lie inside the
    // file; id 7 loads the definition starting at page 7.
    for (const CatalogEntry& e : m_catalog) {
        if (e.type != kObjectTypeTable || e.parentId != kTablesContainerId) continue;
        if (e.id >= static_cast<std::int32_t>(kCatalogPage) &&
            e.id <= static_cast<std::int32_t>(kRelationshipsPage))
            continue;
        if (e.id <= 0 || static_cast<std::uint32_t>(e.id) >= m_file.PageCount())
            throw DaoException("Damaged catalog entry for table \"" + e.name + "\"");
        loadTable(static_cast<std::uint32_t>(e.id), e.name,
                  (e.flags & (kObjectFlagSystem | kObjectFlagHidden)) != 0);
    }
    // Sorted and made unique, so TakeSystemPage hands out each page once, lowest first.
    std::sort(systemPages.begin(), systemPages.end());
    systemPages.erase(std::unique(systemPages.begin(), systemPages.end()), systemPages.end());
    m_systemPages = std::move(systemPages);
}

Engine::~Engine() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; Close() is where failures are seen.
    }
}

void Engine::Close() {
    if (m_closed) return;
    // The flag is set before Commit, so the destructor does not retry a commit that threw. A
    // read-only file closes without writing, and the sync is skipped only after SkipSyncOnClose.
    m_closed = true;
    if (!m_file.ReadOnly()) {
        Commit();
        if (m_syncOnClose) m_file.Sync();
    }
    m_file.Close();
}

// ---- Tables and rows ----

std::size_t Engine::FindTable(std::string_view name) const {
    for (std::size_t i = 0; i < m_tables.size(); ++i)
        if (NamesEqual(m_tables[i]->def.name, name)) return i;
    return npos;
}

void Engine::CreateTable(const TableDef& def) {
    if (m_file.ReadOnly()) throw DaoException("The database is open read-only");
    if (FindTable(def.name) != npos)
        throw DaoException("Table \"" + def.name + "\" already exists");
    auto t = std::make_unique<TableState>();
    t->def = def;
    // The definition is built from fresh counters, may span several pages and is written at once.
    // Its first page becomes the catalog id, and flags 0 make it a user table on reopening; the
    // catalog row reaches the file only at the next commit.
    const Bytes logical = BuildTableDefinition(t->def, t->counters);
    const std::size_t pageCount = TableDefinitionPageCount(logical.size());
    for (std::size_t i = 0; i < pageCount; ++i) t->definitionPages.push_back(AllocatePage());
    WriteTableDefinition(m_file, t->definitionPages, logical);
    const double now = OleDateNow();
    m_catalog.push_back(CatalogEntry{static_cast<std::int32_t>(t->definitionPages.front()),
                                     kTablesContainerId, def.name, kObjectTypeTable, now, now, 0});
    m_tables.push_back(std::move(t));
}

std::uint32_t Engine::AllocatePage() {
    // Some pages stay free for the catalog and usage maps that closing writes.
    if (m_file.PageCount() + 64 >= kMaxPages)
        throw DaoException("The database has reached its size limit of 2 GB");
    return m_file.Allocate();
}

void Engine::AppendRecord(std::size_t tableIndex, std::vector<PendingField>& fields) {
    if (m_file.ReadOnly()) throw DaoException("The database is open read-only");
    // Index 0 is always MSysObjects, whose rows live only as catalog entries.
    if (tableIndex == 0) {
        AppendCatalogEntry(fields);
        return;
    }
    TableState& table = Table(tableIndex);
    const TableDef& def = table.def;
    if (table.counters.rowCount == UINT32_MAX) throw DaoException("The table is full");

    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (!c.IsAutoNumber()) continue;
        // A null counter gets the next number, and a given positive value above the last raises
        // it. With the last at 5, setting 10 makes the next null counter 11; setting 3 leaves it
        // at 5.
        if (fields[i].isNull) {
            if (table.counters.lastAutoNumber >= static_cast<std::uint32_t>(INT32_MAX))
                throw DaoException("The counter of table \"" + def.name + "\" is exhausted");
            const std::int32_t next = static_cast<std::int32_t>(++table.counters.lastAutoNumber);
            fields[i].isNull = false;
            fields[i].bytes.assign(4, 0);
            Put32(fields[i].bytes, 0, static_cast<std::uint32_t>(next));
        } else {
            const auto given = static_cast<std::int32_t>(Get32(fields[i].bytes, 0));
            if (given > 0 && static_cast<std::uint32_t>(given) > table.counters.lastAutoNumber)
                table.counters.lastAutoNumber = static_cast<std::uint32_t>(given);
        }
    }

    std::vector<StoredField> stored(def.columns.size());
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        // Yes/no values are carried by the present flag alone and hold no bytes. Long values first
        // hold a zero descriptor, so the row can be measured before any value is stored.
        stored[i].present =
            c.type == kTypeYesNo ? (!fields[i].isNull && fields[i].yes) : !fields[i].isNull;
        if (stored[i].present && c.type != kTypeYesNo) {
            if (c.IsLongValue())
                stored[i].bytes.assign(kLongValueDescriptorSize, 0);
            else
                stored[i].bytes = fields[i].bytes;
        }
    }
    std::size_t size = EncodedRowSize(def, stored);
    if (size > kMaxRowSize)
        throw DaoException("The record is too large (" + std::to_string(size) + " bytes)");

    if (!table.writer) table.writer = std::make_unique<TableWriter>(*this, tableIndex);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (!def.columns[i].IsLongValue() || !stored[i].present) continue;
        const Bytes& value = fields[i].bytes;
        // StoreLongValue is told whether the row, grown by the whole value, still fits
        // kMaxRowSize. size then grows by the excess over the descriptor, so each later value is
        // judged against the row as it now stands.
        const bool inlineFits = size + value.size() <= kMaxRowSize;
        stored[i].bytes = table.writer->StoreLongValue(value, inlineFits);
        size += stored[i].bytes.size() - kLongValueDescriptorSize;
    }
    table.writer->AddRow(EncodeRow(def, stored));
    ++table.counters.rowCount;
}

// The catalog's rows are rewritten from its entries by every commit, so a row written to its
// pages would be lost; a column no entry keeps is refused rather than dropped.
void Engine::AppendCatalogEntry(const std::vector<PendingField>& fields) {
    const TableDef& def = Table(0).def;
    const double now = OleDateNow();
    CatalogEntry e{0, 0, {}, 0, now, now, 0};
    // Null fields are skipped, so omitted dates keep now and other members keep 0 or empty; values
    // are decoded with the catalog's own column types.
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (fields[i].isNull) continue;
        const ColumnDef& c = def.columns[i];
        const Variant value = DecodeField(m_file, c, fields[i].bytes);
        if (c.name == "Id") {
            e.id = static_cast<std::int32_t>(value.AsInt64());
        } else if (c.name == "ParentId") {
            e.parentId = static_cast<std::int32_t>(value.AsInt64());
        } else if (c.name == "Name") {
            e.name = value.AsText();
        } else if (c.name == "Type") {
            e.type = static_cast<std::int16_t>(value.AsInt64());
        } else if (c.name == "DateCreate") {
            e.dateCreate = value.AsDouble();
        } else if (c.name == "DateUpdate") {
            e.dateUpdate = value.AsDouble();
        } else if (c.name == "Flags") {
            e.flags = static_cast<std::int32_t>(value.AsInt64());
        } else {
            throw DaoException("The catalog keeps no value in its column \"" + c.name + "\"");
        }
    }
    m_catalog.push_back(std::move(e));
}

void Engine::FlushWriters() {
    for (auto& t : m_tables)
        if (t->writer) t->writer->Flush();
}

// ---- Commit: catalog, usage maps, definitions ----

std::uint32_t Engine::TakeSystemPage() {
    // Pool pages are taken from the front before the file grows; each page handed out joins
    // m_systemPages, the set the next commit reuses.
    std::uint32_t page;
    if (!m_systemPagePool.empty()) {
        page = m_systemPagePool.front();
        m_systemPagePool.erase(m_systemPagePool.begin());
    } else {
        page = AllocatePage();
    }
    m_systemPages.push_back(page);
    return page;
}

void Engine::Commit() {
    // Writers are flushed first, so every ownedPages list is final. The catalog goes before the
    // maps because it rebuilds its own ownedPages. Definitions come after the maps, since they
    // store the maps' pointers and row counts.
    FlushWriters();
    m_systemPagePool = std::move(m_systemPages);
    m_systemPages.clear();
    WriteCatalog();
    WriteUsageMapsAndDefinitions();
    // Pages that held catalog rows or maps last time and are not needed now become empty pages.
    DataPageBuilder empty(0);
    // Pool pages left unused are blanked, stay system pages for the following commit, and are
    // listed as free in the global map.
    std::vector<std::uint32_t> freePages = std::move(m_systemPagePool);
    m_systemPagePool.clear();
    for (std::uint32_t p : freePages) {
        m_file.Write(p, empty.Bytes());
        m_systemPages.push_back(p);
    }
    WriteGlobalUsageMap(std::move(freePages));
}

void Engine::WriteGlobalUsageMap(std::vector<std::uint32_t> freePages) {
    // As in Access's files, the pages past the end of a small file count as free up to the end
    // of the inline map's range.
    for (std::uint32_t p = m_file.PageCount(); p < kInlineMapBitmapBytes * 8; ++p)
        freePages.push_back(p);
    std::sort(freePages.begin(), freePages.end());
    Bytes freeMap = BuildUsageMap(m_file, freePages, [this] { return TakeSystemPage(); });
    // When the map came out inline and every free page lies in the inline range, its bitmap is
    // rebuilt from page 0: byte 5 + p/8, bit p%8, with bytes 1 to 4 zero. Page 10 sets bit 2 of
    // byte 6.
    if (freeMap[0] == kUsageMapInline && !freePages.empty() &&
        freePages.back() < kInlineMapBitmapBytes * 8) {
        freeMap.assign(kInlineMapRowSize, 0);  // anchored at page 0 like Access's
        for (std::uint32_t p : freePages)
            freeMap[5 + p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
    }
    // Page 1 is a data page naming itself as owner; the free map is its row 0, where LoadExisting
    // reads it, followed by a zero-filled row of inline size.
    DataPageBuilder page(kGlobalUsageMapPage);
    page.TryAdd(freeMap);
    page.TryAdd(Bytes(kInlineMapRowSize, 0));
    m_file.Write(kGlobalUsageMapPage, page.Bytes());
}

void Engine::WriteCatalog() {
    TableState& catalog = *m_tables[0];
    const TableDef& def = catalog.def;
    // Rebuilt from m_catalog each time, so the page list and row count restart at zero; only the
    // seven columns CatalogEntry keeps are filled, and the others stay null.
    catalog.ownedPages.clear();
    catalog.counters.rowCount = 0;
    DataPageBuilder page(kCatalogPage);
    std::uint32_t pageNumber = 0;
    const auto flush = [&] {
        if (page.Empty()) return;
        m_file.Write(pageNumber, page.Bytes());
        page.Reset(kCatalogPage);
    };
    for (const CatalogEntry& e : m_catalog) {
        std::vector<StoredField> f(def.columns.size());
        const auto set = [&](const char* name, Bytes bytes) {
            const int i = def.IndexOf(name);
            f[static_cast<std::size_t>(i)].present = true;
            f[static_cast<std::size_t>(i)].bytes = std::move(bytes);
        };
        const auto le = [](std::uint64_t v, std::size_t width) {
            Bytes b;
            Append(b, v, width);
            return b;
        };
        const auto dateBytes = [](double d) {
            Bytes b(8);
            std::memcpy(b.data(), &d, 8);
            return b;
        };
        set("Id", le(static_cast<std::uint32_t>(e.id), 4));
        set("ParentId", le(static_cast<std::uint32_t>(e.parentId), 4));
        set("Name", EncodeText(Utf8ToUtf16(e.name), false));
        set("Type", le(static_cast<std::uint16_t>(e.type), 2));
        set("DateCreate", dateBytes(e.dateCreate));
        set("DateUpdate", dateBytes(e.dateUpdate));
        set("Flags", le(static_cast<std::uint32_t>(e.flags), 4));
        const Bytes row = EncodeRow(def, f);
        // A new page is taken for the first row, and whenever the current page is full (after
        // writing it). With no entries nothing is written and the catalog owns no pages.
        if (page.Empty() || !page.CanHold(row.size())) {
            flush();
            pageNumber = TakeSystemPage();
            catalog.ownedPages.push_back(pageNumber);
        }
        page.TryAdd(row);
        ++catalog.counters.rowCount;
    }
    flush();
}

void Engine::WriteUsageMapsAndDefinitions() {
    DataPageBuilder mapPage(0);
    std::uint32_t mapPageNumber = 0;
    // Map rows of all tables share data pages owned by page 0; place starts a new page when needed
    // and returns the row's packed pointer.
    const auto place = [&](const Bytes& row) {
        if (mapPage.Empty() || !mapPage.CanHold(row.size())) {
            if (!mapPage.Empty()) m_file.Write(mapPageNumber, mapPage.Bytes());
            mapPage.Reset(0);
            mapPageNumber = TakeSystemPage();
        }
        const auto slot = mapPage.TryAdd(row);
        return PackRowPointer(mapPageNumber, *slot);
    };
    const auto takePage = [this] { return TakeSystemPage(); };
    for (auto& t : m_tables) {
        // Each used map lists the owned pages sorted and without duplicates, and each free map is
        // empty; pages BuildUsageMap asks for come from the same pool.
        std::vector<std::uint32_t> owned = t->ownedPages;
        std::sort(owned.begin(), owned.end());
        owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
        const Bytes used = BuildUsageMap(m_file, owned, takePage);
        const Bytes free = BuildUsageMap(m_file, {}, takePage);
        t->counters.usedPagesMap = place(used);
        t->counters.freePagesMap = place(free);
    }
    if (!mapPage.Empty()) m_file.Write(mapPageNumber, mapPage.Bytes());
    // Definitions are rewritten last, once every table's counters hold its new map pointers and
    // row count.
    for (auto& t : m_tables)
        WriteTableDefinition(m_file, t->definitionPages, BuildTableDefinition(t->def, t->counters));
}

long Engine::ChangePassword(std::u16string_view oldPassword, std::u16string_view newPassword) {
    constexpr long kNotValidPassword = 3031;
    constexpr long kCannotChange = 3033;
    // The file must be writable, exclusive and open, and the new password's length is checked
    // before the old one is compared. The header is reread and rewritten at once, not at the next
    // commit.
    if (m_file.ReadOnly() || !m_exclusive || m_closed) return kCannotChange;
    if (newPassword.size() > kMaxPasswordChars) return kNotValidPassword;
    Bytes page(kPageSize);
    m_file.Read(0, page);
    const auto header = ParseHeaderPage(page);
    if (!header) return kCannotChange;
    if (header->password != oldPassword) return kNotValidPassword;
    SetHeaderPassword(page, newPassword);
    m_file.Write(0, page);
    return 0;
}

}  // namespace tw::dao
