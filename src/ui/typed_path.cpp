/*
 * Turns a typed path into an absolute, cleaned path. When the path as typed names nothing, it
 * retries without the surrounding blanks.
 */
#include "ui/typed_path.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString FullPath(const QString& typed)
{
    if (typed.isEmpty())
        return {};
    QString path = typed;
    // Only "~" alone or "~/…" is expanded; "~name" stays a relative path.
    if (path == "~" || path.startsWith("~/"))
        path.replace(0, 1, QDir::homePath());
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

QString FullTypedPath(const QString& typed)
{
    const QString full = FullPath(typed);
    const QString trimmed = typed.trimmed();
    // For " /a.mdb", where "/a.mdb" exists, this gives "/a.mdb". If neither form exists, the
    // as-typed form is returned.
    if (trimmed.isEmpty() || trimmed == typed || QFileInfo::exists(full))
        return full;
    const QString fullTrimmed = FullPath(trimmed);
    return QFileInfo::exists(fullTrimmed) ? fullTrimmed : full;
}
