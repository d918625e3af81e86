#pragma once
// Paths that the user types or pastes into a path box, taken as a file dialog would have
// returned them.
#include <QString>

// `typed` as a full path: a leading "~" is the home folder and a relative path starts in the
// current folder. Empty for an empty text.
QString FullTypedPath(const QString& typed);
