#pragma once
// The file dialogs of the program. They read no file's content: the dialog's own icons and
// file kinds would read every file of the folder shown to guess its type, and reading some
// files under /proc (/proc/kmsg) blocks for ever.
#include <QString>

class QWidget;

// Shows folders only and returns the chosen one, or an empty text when it was cancelled.
QString PickFolder(QWidget* owner, const QString& title, const QString& startFolder);

// Returns the chosen existing file, or an empty text when it was cancelled.
QString PickFile(QWidget* owner, const QString& nameFilter);
