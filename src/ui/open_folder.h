#pragma once
// Opens a folder in the desktop's file manager.
#include <functional>
#include <string>

class QObject;

namespace platform {
// Hands `folder` to xdg-open, which starts the user's file manager on it. The path goes as one
// argument: spaces and any letters are safe. `onFailure` runs later on the caller's thread when
// xdg-open cannot be started or reports that nothing opened the folder (no file manager), unless
// `context` is gone by then.
void OpenFolder(const std::string& folder, QObject* context, std::function<void()> onFailure);
}
