// The whole analysis of a file given as bytes: format recognition, page list, table discovery with
// the catalog mapping, table definitions and CREATE TABLE texts.
#include <cstddef>
#include <cstdint>

#include "foundations/program_globals.h"
#include "fuzz/fuzz_support.h"
#include "reader/mdbrecovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    fuzz::StartProgress();
    g_objProgressInfo.ResetRunStatus();
    file.Write({data, size});
    CMdbRecovery engine;
    engine.ScanMDB(file.Path());
    engine.CloseFile();
    fuzz::RemoveExtractedObjects();
    return 0;
}
