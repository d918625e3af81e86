#pragma once
// Opens a folder in the desktop's file manager.
#include <string>

namespace platform {
// Hands `folder` to xdg-open, which starts the user's file manager on it; false when xdg-open
// could not be started. The path goes as one argument: spaces and any letters are safe.
bool OpenFolder(const std::string& folder);
// False when no xdg-open is on the search path, so that nothing could open a folder.
bool CanOpenFolders();
}
