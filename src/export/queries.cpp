#include "export/queries.h"

#include <deque>
#include <memory>

namespace {
// Owns every record ever made; the query list and the windows hold plain pointers into it.
std::deque<std::unique_ptr<Queries>>& QueryRecordStore() {
    static std::deque<std::unique_ptr<Queries>> store;
    return store;
}
}  // namespace

Queries* NewQueryRecord() {
    return QueryRecordStore().emplace_back(std::make_unique<Queries>()).get();
}
