#include "foundations/program_globals.h"

// Same file, so this order holds: the query list first, then the run-status object.
std::vector<Queries*> g_vQueries;
CProgressInfo g_objProgressInfo;

std::atomic<int> g_bExportDeletedRecords{0};
std::atomic<int> g_bSelLock{0};
