/*
 * Shows a frameless top-most window with a drawn picture and a rights line, and removes it when
 * its timer fires or at the first key or mouse press anywhere in the program. ShowSplashScreen
 * creates the one window in c_pSplashWnd, starts its timer and installs an application-wide event
 * filter. HideSplashScreen undoes all three and ends a running WaitWhileShown loop, so every way
 * out goes through it.
 */
#include "ui/splashscreen.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/ui_settings.h"

// Null whenever no splash screen is up. Only ShowSplashScreen and HideSplashScreen set it.
CSplashScreen* CSplashScreen::c_pSplashWnd = nullptr;

namespace {

constexpr int kSplashMilliseconds = 2000;

QPixmap SplashPicture()
{
    // A new pixmap's contents are undefined; fillRect covers all of it before any text is drawn.
    QPixmap picture(420, 200);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0, QColor(40, 120, 170));
    gradient.setColorAt(1, QColor(16, 52, 96));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont("Verdana", 24, QFont::Bold));
    painter.drawText(QRect(0, 40, picture.width(), 60), Qt::AlignCenter, "Kelvora Tablewright");
    painter.setFont(QFont("Verdana", 10));
    painter.drawText(QRect(0, 100, picture.width(), 30), Qt::AlignCenter,
                     "Access database recovery");
    return picture;
}

// Takes the key and mouse presses of the whole program while the splash screen is up.
class SplashInputFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A consumed press returns true so it never reaches the window under the splash screen.
        // Other events go to the base filter.
        return CSplashScreen::PreTranslateAppMessage(event) || QObject::eventFilter(watched, event);
    }
};

// The filter is owned by qApp. It is kept here so HideSplashScreen can uninstall it.
SplashInputFilter* g_pSplashInputFilter = nullptr;
// The event loop of WaitWhileShown, ended when the splash screen goes.
QEventLoop* g_pSplashWait = nullptr;

}  // namespace

std::string SplashRightsNotice(std::time_t now)
{
    // gmtime_r makes the year independent of the local time zone. tm_year counts years since 1900,
    // hence the addition.
    std::tm utc{};
    gmtime_r(&now, &utc);
    return std::string("\u00a9 ") + std::string(ui_settings::kRightsNoticeWord) + " " +
           std::to_string(utc.tm_year + 1900) + " " + std::string(ui_settings::kRightsHolder) + " ";
}

CSplashScreen::CSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The labels have no parent until the layout reparents them to this window.
    auto* picture = new QLabel;
    picture->setPixmap(SplashPicture());
    auto* notice = new QLabel(QString::fromStdString(SplashRightsNotice(std::time(nullptr))));
    notice->setAutoFillBackground(true);
    notice->setPalette(QPalette(Qt::white, Qt::black));
    notice->setStyleSheet("background: black; color: white; padding: 2px;");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(picture);
    layout->addWidget(notice);
    // The size is settled before centering, so rect() is the final size when the offset from the
    // screen's center is computed.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void CSplashScreen::ShowSplashScreen(QWidget* parent)
{
    // Hiding first means a second call replaces the old window and never installs the filter
    // twice.
    HideSplashScreen();
    c_pSplashWnd = new CSplashScreen(parent);
    c_pSplashWnd->show();
    // The timer id is kept so HideSplashScreen can stop that timer.
    c_pSplashWnd->m_nTimer = c_pSplashWnd->startTimer(kSplashMilliseconds);
    g_pSplashInputFilter = new SplashInputFilter(qApp);
    qApp->installEventFilter(g_pSplashInputFilter);
}

void CSplashScreen::WaitWhileShown()
{
    // With no splash screen, or with a wait already running, this returns at once and loops never
    // nest.
    if (!c_pSplashWnd || g_pSplashWait)
        return;
    QEventLoop loop;
    g_pSplashWait = &loop;
    // exec returns after HideSplashScreen calls quit. The global is cleared afterwards so a later
    // hide does not touch the ended loop.
    loop.exec();
    g_pSplashWait = nullptr;
}

void CSplashScreen::HideSplashScreen()
{
    if (g_pSplashWait)
        g_pSplashWait->quit();
    if (g_pSplashInputFilter) {
        qApp->removeEventFilter(g_pSplashInputFilter);
        // deleteLater, not delete: HideSplashScreen can run inside this filter's own eventFilter
        // or the window's timerEvent.
        g_pSplashInputFilter->deleteLater();
        g_pSplashInputFilter = nullptr;
    }
    if (!c_pSplashWnd)
        return;
    // The timer is stopped so it cannot fire again on a window that is waiting for deletion.
    c_pSplashWnd->killTimer(c_pSplashWnd->m_nTimer);
    c_pSplashWnd->hide();
    c_pSplashWnd->deleteLater();
    c_pSplashWnd = nullptr;
    // Repaints at once the area the splash screen covered.
    if (QWidget* main = QApplication::activeWindow())
        main->repaint();
}

bool CSplashScreen::PreTranslateAppMessage(QEvent* event)
{
    if (!c_pSplashWnd)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    // Covers presses on window frames and title bars too.
    case QEvent::NonClientAreaMouseButtonPress:
        HideSplashScreen();
        return true;
    default:
        return false;
    }
}

void CSplashScreen::timerEvent(QTimerEvent*)
{
    HideSplashScreen();
}
