#include "ui/typed_path.h"

#include <QDir>
#include <QFileInfo>

QString FullTypedPath(const QString& typed)
{
    if (typed.isEmpty())
        return {};
    QString path = typed;
    if (path == "~" || path.startsWith("~/"))
        path.replace(0, 1, QDir::homePath());
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
