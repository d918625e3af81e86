#pragma once
// Where the program lives.
#include <string>

namespace platform {

// The folder of the running program file, with a trailing "/"; empty when it cannot be found.
std::string ProgramFolder();

}  // namespace platform
