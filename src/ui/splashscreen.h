#pragma once
// The splash screen: a small top-most picture window shown while the main window starts. It
// goes when its two-second timer is due or at the first key or mouse press, which it consumes.
#include <QWidget>
#include <ctime>
#include <string>

class QLabel;

class CSplashScreen : public QWidget {
public:
    static void ShowSplashScreen(QWidget* parent);
    // Runs the program's events (painting the splash screen among them) until the splash screen
    // is gone: its timer is due or a key or mouse press hid it.
    static void WaitWhileShown();
    static void HideSplashScreen();
    // Called for every event of the program while a splash screen is live: true when the
    // event was a key or mouse press, which hides the splash screen and goes no further.
    static bool PreTranslateAppMessage(QEvent* event);

    // The one live splash screen, or none.
    static CSplashScreen* c_pSplashWnd;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    explicit CSplashScreen(QWidget* parent);
    int m_nTimer = 0;
};

// "© Copyright <year> Kelvora Software ": the year of `now` as a UTC date.
std::string SplashRightsNotice(std::time_t now);
