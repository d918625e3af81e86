#pragma once
// Every line of the export and query half goes to the error log, with code and error number 0.
#include <string_view>

#include "foundations/executionlog.h"

namespace tw {

inline void LogExportLine(std::string_view message) { ExecutionLog::WriteLog(0, 0, message, true); }

}  // namespace tw
