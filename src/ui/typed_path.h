#pragma once
// Paths that the user types or pastes into a path box, taken as a file dialog would have
// returned them.
#include <QString>

// `typed` as a full path: a leading "~" is the home folder and a relative path starts in the
// current folder. Blanks around the text, as a paste brings them, are left out when the path as
// typed names nothing and the path without them names something. Empty for an empty text.
QString FullTypedPath(const QString& typed);
