#include "ui/open_folder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform {

void OpenFolder(const std::string& folder, QObject* context, std::function<void()> onFailure)
{
    // The process belongs to the application, not to the window: closing the window must not
    // end a file manager that xdg-open runs in its own foreground.
    auto* process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, onFailure](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         onFailure();
                     });
    QObject::connect(process, &QProcess::finished, context,
                     [process, onFailure](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit || exitCode != 0)
                             onFailure();
                     });
    // Without a context left to tell, the process still goes once it has ended.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->setProgram("xdg-open");
    process->setArguments(QStringList{QString::fromStdString(folder)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
}

}  // namespace platform
