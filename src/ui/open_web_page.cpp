/*
 * Opens the address in the desktop's default handler; openUrl's result is ignored.
 */
#include "ui/open_web_page.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace platform {

void OpenWebPage(std::string_view address)
{
    QDesktopServices::openUrl(
        QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))));
}

}  // namespace platform
