// Rows of a table appended to the open recordset of its new table in the output database: one
// record per row, each value set exactly as decoded, OLE objects exactly as stored.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "export/access_form.h"
#include "export/error_log.h"
#include "export/export_settings.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"
#include "reader/rows.h"

namespace {

// Data pages per read while a table is exported (256 KB with 4 KB pages).
constexpr int kDataPagesPerRead = 64;

}  // namespace

int CMdbRecovery::ForEachDataSlot(Table& table, const std::function<void(int slot)>& visit) {
    // A table's data pages lie close together in the file, between pages of other kinds: a
    // stretch of the file that holds several of them is read at once, as a system call per page
    // costs more than decoding the page's rows. A page with no other data page near it, or in a
    // stretch that could not be read whole, is read on its own.
    const int size = std::clamp(m_nPageSize, 0, kPageBufferSize);
    const std::vector<std::int32_t>& pages = table.m_vDataPages;
    std::vector<std::uint8_t> run;
    int runFirst = 0;
    int runPages = 0;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        table.m_nCurDataPage = static_cast<int>(index);
        if (IsStopRequested()) return -1;
        const int pageNo = pages[index];
        if (pageNo < runFirst || pageNo >= runFirst + runPages) {
            // The stretch ends with the last of the following data pages that fit in it.
            std::size_t next = index + 1;
            while (next < pages.size() && pages[next] > pages[next - 1] &&
                   std::int64_t{pages[next]} - pageNo < kDataPagesPerRead)
                ++next;
            const int count = pages[next - 1] - pageNo + 1;
            runFirst = pageNo;
            runPages = next > index + 1 && ReadPageRun(run, pageNo, count) ? count : 0;
        }
        if (runPages > 0) {
            const auto from = run.begin() + static_cast<std::ptrdiff_t>(pageNo - runFirst) * size;
            std::copy(from, from + size, table.m_ucPageBuffer.begin());
        } else {
            ReadPage(table.m_ucPageBuffer, pageNo);
        }
        const int slots = pageNo >= 0 && static_cast<std::size_t>(pageNo) < g_vPageMetaData.size()
                              ? g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_siRows
                              : 0;
        for (int slot = 0; slot < slots; ++slot) {
            if (IsStopRequested()) return -1;
            visit(slot);
        }
        if (m_fnExportProgress) m_fnExportProgress(table);
    }
    return IsStopRequested() ? -1 : 1;
}

int CMdbRecovery::LocateExportRow(Table& table, int slot, RowReadContext& context,
                                  RowLocation& location) {
    if (!LocateRow(table, slot, context, location)) return 0;
    const bool withDeleted =
        m_pExportSettings != nullptr && m_pExportSettings->GetExportDeletedRecords();
    if (location.marker != 0 && !withDeleted) return 0;
    if (IsStopRequested()) return -1;
    return 1;
}

int CMdbRecovery::ExportTableRows(Table* table, tw::dao::Recordset& recordset,
                                  const tw::AccessTable& form) {
    table->m_nCurDataPage = 0;
    table->m_nExportedRows = 0;
    table->m_nCurRow = 0;
    table->m_nCurSlot = 0;
    RowReadContext context;
    context.ResetFields(*table);
    context.m_bStoredOleValues = true;
    if (table->m_vDataPages.empty()) return -1;

    bool pending = true;
    return ForEachDataSlot(*table, [&](int slot) {
        if (pending) {
            try {
                recordset.AddNew();
            } catch (...) {
                tw::LogExportLine("Error adding Row=" + std::to_string(slot));
                return;
            }
        }
        const int located = ExportRowAt(table, slot, recordset, form, context);
        // A stop seen inside the row leaves it half read: it is not written, and closing the
        // recordset discards it.
        if (IsStopRequested()) return;
        if (located == 0) {
            // The record stays open for the next slot's row.
            pending = false;
            return;
        }
        pending = true;
        try {
            recordset.Update();
            ++table->m_nExportedRows;
        } catch (const std::exception& e) {
            tw::LogExportLine("Update record failed for Row=" + std::to_string(slot + 1) + ": " +
                              e.what());
        } catch (...) {
            tw::LogExportLine("Update record failed for Row=" + std::to_string(slot + 1));
        }
    });
}

int CMdbRecovery::ExportRowAt(Table* table, int slot, tw::dao::Recordset& recordset,
                              const tw::AccessTable& form, RowReadContext& context) {
    RowLocation location;
    const int located = LocateExportRow(*table, slot, context, location);
    if (located <= 0) return located;
    int result = 0;
    if (m_nVersion == 4)
        result = CrackJet4RowForExport(table, location, recordset, form, context);
    else if (m_nVersion == 3)
        result = CrackJet3RowForExport(table, location, recordset, form, context);
    return result != 0 ? 1 : 0;
}

int CMdbRecovery::CrackJet4RowForExport(Table* table, const RowLocation& location,
                                        tw::dao::Recordset& recordset, const tw::AccessTable& form,
                                        RowReadContext& context) {
    if (CrackJet4Row(table, *location.page, location.rowStart, location.rowEnd, nullptr,
                     location.marker, context) < 0)
        return -1;
    return SetExportRowFields(recordset, form, context);
}

int CMdbRecovery::CrackJet3RowForExport(Table* table, const RowLocation& location,
                                        tw::dao::Recordset& recordset, const tw::AccessTable& form,
                                        RowReadContext& context) {
    if (CrackJet3Row(table, *location.page, location.rowStart, location.rowEnd, nullptr,
                     location.marker, context) < 0)
        return -1;
    return SetExportRowFields(recordset, form, context);
}

int CMdbRecovery::SetExportRowFields(tw::dao::Recordset& recordset, const tw::AccessTable& form,
                                     const RowReadContext& context) {
    bool anyPresent = false;
    for (const Field& field : context.m_vFields) anyPresent = anyPresent || field.m_nPresent == 1;
    if (!anyPresent) return 1;

    int fieldsSet = 0;
    // The new table's fields: a column that no decoder reads has none.
    for (const tw::AccessColumn& field : form.columns) {
        const Column& column = *field.source;
        // A null stays as the new record has it: Null. A zero-length value is set, as such.
        const DecodedValue& value = FieldValue(context, column);
        if (value.null) continue;
        // A value the new field refuses leaves that field unset; the rest of the row goes on.
        try {
            if (column.m_nType == jet::kTypeOleObject) {
                // The stored object's bytes, as the row loop reads OLE values for this export.
                recordset.SetFieldValue(field.name,
                                        std::span(reinterpret_cast<const std::uint8_t*>(
                                                      value.text.data()),
                                                  value.text.size()));
            } else {
                recordset.SetFieldValue(field.name, value.text);
            }
            ++fieldsSet;
        } catch (...) {
        }
    }
    return fieldsSet;
}
