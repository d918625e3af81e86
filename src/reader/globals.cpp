// The reader's program-wide objects: the last scan's format version, its page list, its table
// list and the current row's fields.
#include "reader/mdbrecovery.h"

int g_nJetVersion = 0;
std::vector<Field> g_vFields;
std::vector<Table> g_vTables;
std::vector<PageMetaData> g_vPageMetaData;
