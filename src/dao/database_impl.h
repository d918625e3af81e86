// What the public Database object holds; shared with Recordset.
#pragma once

#include <memory>
#include <string>

#include "dao/dao.h"
#include "dao/engine.h"

namespace tw::dao {

struct Database::Impl {
    std::unique_ptr<Engine> engine;
    std::string path;
    Engine& Require();
};

}  // namespace tw::dao
