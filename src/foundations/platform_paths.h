#pragma once
// Where the program keeps its own files for the user running it. The program's own folder is
// read-only once the program is installed, so nothing is written there: the desktop conventions
// give each user a folder for state that outlives a run (logs) and one for files that may be
// thrown away (temporary databases, extracted objects).
#include <string>

namespace platform {

// "$XDG_STATE_HOME/kelvora-tablewright/" (XDG_STATE_HOME defaults to ~/.local/state) and
// "$XDG_CACHE_HOME/kelvora-tablewright/" (XDG_CACHE_HOME defaults to ~/.cache), each with a
// trailing "/" and made, parents included, when missing. Empty when no home folder is known or
// the folder cannot be made.
std::string UserStateFolder();
std::string UserCacheFolder();

}  // namespace platform
