#include "ui/folder_picker.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace {

// A folder or a file by its directory flag alone, never by its content.
class ContentFreeIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override
    {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override
    {
        return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
    }
};

// Qt's own dialog, with the icons above: the desktop's native dialog cannot be told to leave
// file contents alone. The dialog does not own its icon provider, which must outlive it.
class ContentFreeFileDialog {
public:
    ContentFreeFileDialog(QWidget* owner, const QString& title, const QString& startFolder)
        : m_dialog(owner, title, startFolder)
    {
        m_dialog.setOption(QFileDialog::DontUseNativeDialog);
        m_dialog.setIconProvider(&m_icons);
    }
    QFileDialog& Dialog() { return m_dialog; }
    QString Run()
    {
        if (m_dialog.exec() != QDialog::Accepted || m_dialog.selectedFiles().isEmpty())
            return {};
        return m_dialog.selectedFiles().first();
    }

private:
    ContentFreeIconProvider m_icons;
    QFileDialog m_dialog;
};

}  // namespace

QString PickFolder(QWidget* owner, const QString& title, const QString& startFolder)
{
    ContentFreeFileDialog picker(owner, title, startFolder);
    picker.Dialog().setFileMode(QFileDialog::Directory);
    picker.Dialog().setOption(QFileDialog::ShowDirsOnly);
    return picker.Run();
}

QString PickFile(QWidget* owner, const QString& nameFilter)
{
    ContentFreeFileDialog picker(owner, QString(), QString());
    picker.Dialog().setFileMode(QFileDialog::ExistingFile);
    picker.Dialog().setNameFilter(nameFilter);
    return picker.Run();
}
