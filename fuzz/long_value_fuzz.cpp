// Memo and OLE values assembled from long-value pages. The input: a flag byte (bit 0: OLE object
// rather than memo; bit 1: Jet 3 rather than Jet 4), the length L of the value in the row, the L
// bytes of the value (its 12-byte header first), then the pages of the file from page 6 on; the
// first six pages are made so that the format is recognised.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reader/mdbrecovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    fuzz::StartProgress();
    if (size < 2)
        return 0;
    const bool ole = (data[0] & 1) != 0;
    const int version = (data[0] & 2) != 0 ? 3 : 4;
    const std::size_t length = data[1];
    if (size < 2 + length)
        return 0;
    PageBuffer row{};
    constexpr int kValueOffset = 1024;
    std::copy(data + 2, data + 2 + length, row.begin() + kValueOffset);

    std::vector<std::uint8_t> bytes = fuzz::SignaturePages(version);
    bytes.insert(bytes.end(), data + 2 + length, data + size);
    file.Write(bytes);

    CMdbRecovery engine;
    if (!engine.OpenFile(file.Path()) || engine.DetectFormat() != version)
        return 0;
    engine.m_nVersion = version;
    engine.BuildPageList();
    DecodedValue text;
    if (ole)
        engine.OLEObjectToString(row, kValueOffset, text, static_cast<int>(length));
    else
        engine.MemoToString(row, kValueOffset, text, static_cast<int>(length));
    engine.CloseFile();
    fuzz::RemoveExtractedObjects();
    return 0;
}
