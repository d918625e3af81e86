#pragma once
// Writing a file whose path a link could have been put on: the temporary files and the
// statistics file go into folders where a file of the same name may be waiting.
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to a new file at `path`. Whatever is there already (a file left over, or a link
// put there to lead the write elsewhere) is removed first and never written through: the file is
// made with O_EXCL and O_NOFOLLOW. False when it could not be written whole.
bool WriteNewFile(const std::string& path, std::string_view bytes);

}  // namespace platform
