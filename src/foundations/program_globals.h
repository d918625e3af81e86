#pragma once
// The program's global objects. Construction order at start-up (reverse order at exit):
//   (the current row's fields belong to each row reader: reader/rows.h, RowReadContext)
//   g_vTables          table list, by value         reader (reader/mdbrecovery.h)
//   g_vQueries         query list, pointers only    here
//   g_vPageMetaData    page list                    reader (reader/mdbrecovery.h)
//   g_objProgressInfo  run-status object            here
//   theApp             application object           ui
//   g_objCurPageStart  saved read position          ui (tblTraverseInfo)
// Globals of different files are constructed in no fixed order; none of these constructors
// uses another global, and the events they need are made on first use, so the order is safe.
//
// Zero-initialised: g_szAppPath (foundations/executionlog.h), g_nJetVersion (reader),
// g_bExportDeletedRecords and g_bSelLock (here), g_pMainDlg, c_pSplashWnd, g_hLastItem (ui).
#include <atomic>
#include <vector>

#include "foundations/progressinfo.h"

extern std::vector<Queries*> g_vQueries;
extern CProgressInfo g_objProgressInfo;

// The export's deleted-records choice: toggled by the export dialog, cleared by the export worker.
extern std::atomic<int> g_bExportDeletedRecords;
// Set while a record page is being loaded: set on the window's thread, cleared by the loader.
extern std::atomic<int> g_bSelLock;
