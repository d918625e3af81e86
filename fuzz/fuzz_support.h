#pragma once
// What every fuzz target shares: the input as a file the engine can open by path, the progress
// window's two threads, and a scratch program folder for the logs and extracted objects.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

// An in-memory file rewritten for every input; the engine opens it by its /proc path.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    void Write(std::span<const std::uint8_t> bytes);
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// Once per process: a scratch program folder and the threads that take hand-overs and pace the
// status points. Per input, the run-status object is reset as the Recover command resets it.
void StartProgress();
// Empties the scratch folder's extracted objects.
void RemoveExtractedObjects();

// The first six pages of a file that format detection recognises (version 3 or 4).
std::vector<std::uint8_t> SignaturePages(int version);

}  // namespace fuzz
