#include "ui/open_folder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace platform {

bool OpenFolder(const std::string& folder)
{
    return QProcess::startDetached("xdg-open", QStringList{QString::fromStdString(folder)});
}

bool CanOpenFolders()
{
    return !QStandardPaths::findExecutable("xdg-open").isEmpty();
}

}  // namespace platform
