// The reader's program-wide objects: the last scan's format version, its page list and its table
// list.
#include "reader/mdbrecovery.h"

int g_nJetVersion = 0;
std::vector<Table> g_vTables;
std::vector<PageMetaData> g_vPageMetaData;
