#include "ui/open_folder.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform {

bool OpenFolder(const std::string& folder)
{
    return QProcess::startDetached("xdg-open", QStringList{QString::fromStdString(folder)});
}

}  // namespace platform
