// The windows as a user meets them: the splash screen painted, disabled controls that look
// disabled, a readable About box, menus and buttons that work from the keyboard, and the main
// window's layout.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

#include "qt_wait.h"
#include "ui/exportoptiondlg.h"
#include "ui/exportprogressdlg.h"
#include "ui/folder_picker.h"
#include "ui/morvanedlg.h"
#include "ui/progressdlg.h"
#include "ui/splashscreen.h"

namespace {

// Relative luminance of a colour, 0 (black) to 1 (white).
double Luminance(const QColor& colour)
{
    return (0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF());
}

int DistinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Runs `answer` on the first modal window of type W that comes up within the limit.
template <class W>
void AnswerModal(std::function<void(W&)> answer)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* window = dynamic_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(*window);
        }
    });
    timer->start(10);
}

TEST(WindowLook, SplashIsPaintedWhileTheProgramsEventsRunAndGoneBeforeTheMainWindow)
{
    // A timer due while the splash screen shows fires only if the start-up keeps the event loop
    // running (a sleep would hold it off); what is on screen then is the painted splash.
    bool sawSplash = false;
    QImage shot;
    QTimer::singleShot(700, [&] {
        if (CSplashScreen* splash = CSplashScreen::c_pSplashWnd) {
            sawSplash = splash->isVisible();
            shot = splash->screen()->grabWindow(splash->winId()).toImage();
        }
    });
    CMorvaneDlg window;
    ASSERT_TRUE(window.OnInitDialog());
    EXPECT_TRUE(sawSplash);
    EXPECT_GT(DistinctColours(shot), 16) << "the splash screen was not painted";
    EXPECT_EQ(CSplashScreen::c_pSplashWnd, nullptr);
    EXPECT_FALSE(window.isVisible());
}

class MainWindowLook : public testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<CMorvaneDlg>();
        m_window->InitControls();
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }
    void TearDown() override { m_window.reset(); }

    QAction* MenuItem(const QString& menu, const QString& item) const
    {
        for (QAction* top : m_window->findChild<QMenuBar*>()->actions()) {
            if (top->text() != menu)
                continue;
            for (QAction* action : top->menu()->actions())
                if (action->text() == item)
                    return action;
        }
        return nullptr;
    }

    std::unique_ptr<CMorvaneDlg> m_window;
};

TEST_F(MainWindowLook, DisabledControlsLookDisabledAndTheAboutBoxIsReadable)
{
    // At start Recover, Export and the paging buttons cannot be used: they must look it.
    for (const QPushButton* button : {m_window->m_btnRecover, m_window->m_btnExport,
                                      m_window->m_btnPrev, m_window->m_btnNext}) {
        ASSERT_FALSE(button->isEnabled()) << button->text().toStdString();
        const QPalette& palette = button->palette();
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::ButtonText),
                  palette.color(QPalette::Active, QPalette::ButtonText))
            << button->text().toStdString();
    }
    EXPECT_EQ(m_window->m_btnBrowse->palette().color(QPalette::Active, QPalette::ButtonText),
              QColor(Qt::black));

    struct Case {
        const char* proves;
        Qt::Key key;
        int result;
    };
    for (const Case& c : {Case{"Enter presses OK", Qt::Key_Return, QDialog::Accepted},
                          Case{"Escape closes the box", Qt::Key_Escape, QDialog::Rejected}}) {
        CAboutDlg about(m_window.get());
        int contrastChecked = 0;
        AnswerModal<CAboutDlg>([&](CAboutDlg& box) {
            const QPushButton* ok = box.findChild<QPushButton*>();
            ASSERT_NE(ok, nullptr);
            const QPalette& palette = ok->palette();
            EXPECT_GT(std::abs(Luminance(palette.color(QPalette::Active, QPalette::ButtonText)) -
                               Luminance(palette.color(QPalette::Active, QPalette::Button))),
                      0.5);
            ++contrastChecked;
            QTest::keyClick(&box, c.key);
        });
        EXPECT_EQ(about.exec(), c.result) << c.proves;
        EXPECT_EQ(contrastChecked, 1);
    }
}

TEST_F(MainWindowLook, MenusWorkFromTheKeyboardAndEnterAndEscapeDoNothingInTheWindow)
{
    // In the open Actions menu, Down reaches the first item and Enter chooses it (Browse), whose
    // file dialog names its patterns once.
    QStringList filters;
    AnswerModal<QFileDialog>([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        dialog.reject();
    });
    QMenuBar* bar = m_window->findChild<QMenuBar*>();
    bar->setActiveAction(bar->actions().value(0));
    ASSERT_TRUE(ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !filters.isEmpty(); }));
    EXPECT_EQ(filters, QStringList{"Microsoft Access Database Files (*.mdb *.accdb)"});

    // Escape closes an open menu.
    bar->setActiveAction(bar->actions().value(1));
    ASSERT_TRUE(ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(ProcessEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    // In the window itself neither key closes it.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(m_window->m_objTreeCtrl, key);
        QTest::keyClick(m_window->m_btnBrowse, key);
    }
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(MainWindowLook, EveryButtonAndMenuItemHasItsOwnMnemonic)
{
    // Per window (a menu's items per menu): a key each, none twice.
    auto expectMnemonics = [](const QString& where, const QList<QString>& texts) {
        std::set<QString> keys;
        for (const QString& text : texts) {
            const QString key = QKeySequence::mnemonic(text).toString();
            EXPECT_FALSE(key.isEmpty()) << where.toStdString() << ": " << text.toStdString();
            EXPECT_TRUE(key.isEmpty() || keys.insert(key).second)
                << where.toStdString() << ": " << text.toStdString();
        }
    };
    // The buttons with a text of the window itself (the export options dialog is its child).
    auto buttonTexts = [](QWidget* window) {
        QList<QString> texts;
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->window() == window && !button->text().isEmpty())
                texts << button->text();
        return texts;
    };
    QList<QString> mainTexts = buttonTexts(m_window.get());
    for (QAction* top : m_window->findChild<QMenuBar*>()->actions()) {
        mainTexts << top->text();
        QList<QString> items;
        for (const QAction* action : top->menu()->actions())
            if (!action->isSeparator())
                items << action->text();
        expectMnemonics(top->text(), items);
    }
    expectMnemonics("main window", mainTexts);

    CExportOptionDlg options;
    expectMnemonics("export options", buttonTexts(&options));
    CProgressDlg progress(*m_window);
    expectMnemonics("recovery progress", buttonTexts(&progress));
    ExportProgressDlg exportProgress;
    expectMnemonics("export progress", buttonTexts(&exportProgress));
}

TEST_F(MainWindowLook, TreeWidensRowsAreOneLineAndOnlyAddressedHelpItemsShow)
{
    // The splitter hands the tree more room for long names.
    const int before = m_window->m_objTreeCtrl->width();
    const QList<int> sizes = m_window->m_splitBody->sizes();
    m_window->m_splitBody->setSizes({sizes[0] + 150, sizes[1] - 150});
    EXPECT_EQ(m_window->m_objTreeCtrl->width(), before + 150);

    // Record rows as tall as a line of the list's text, not the header's 30 pixels.
    QTableWidget* list = m_window->m_listRecords;
    list->setColumnCount(1);
    list->insertRow(0);
    list->setItem(0, 0, new QTableWidgetItem("row"));
    EXPECT_LE(list->rowHeight(0), list->fontMetrics().height() + 8);
    EXPECT_GE(list->rowHeight(0), list->fontMetrics().height());

    // No address is set in this build: Help and Support are left out, About stays, and the
    // About box has no empty line.
    ASSERT_NE(MenuItem("&Help", "&About Us"), nullptr);
    EXPECT_TRUE(MenuItem("&Help", "&About Us")->isVisible());
    ASSERT_NE(MenuItem("&Help", "&Help"), nullptr);
    EXPECT_FALSE(MenuItem("&Help", "&Help")->isVisible());
    ASSERT_NE(MenuItem("&Help", "&Support"), nullptr);
    EXPECT_FALSE(MenuItem("&Help", "&Support")->isVisible());
    CAboutDlg about;
    for (const QLabel* label : about.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().isEmpty());
    EXPECT_EQ(about.findChildren<QLabel*>().size(), 2);
}

TEST(FolderPicker, ListsFoldersOnlyAndOpensNoFile)
{
    // A file whose name tells nothing of its kind: a dialog that guesses kinds from contents
    // opens it, and on /proc such a read (/proc/kmsg) blocks the dialog.
    char pattern[] = "/tmp/tw_picker_XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    std::filesystem::create_directory(folder / "Exports");
    std::ofstream(folder / "payload", std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(64, 'x');
    const int events = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, folder.c_str(), IN_OPEN | IN_ACCESS), 0);

    QStringList listed;
    QElapsedTimer shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!shown.isValid())
            shown.start();
        // Time for the dialog's background listing of the folder to describe every entry.
        if (shown.elapsed() < 1500)
            return;
        const auto* model = dialog->findChild<QFileSystemModel*>();
        const QModelIndex parent = model->index(QString::fromStdString(folder.string()));
        for (int row = 0; row < model->rowCount(parent); ++row)
            listed << model->index(row, 0, parent).data().toString();
        dialog->reject();
    });
    answer.start(10);
    EXPECT_EQ(PickFolder(nullptr, "Pick", QString::fromStdString(folder.string())), "");
    EXPECT_EQ(listed, QStringList{"Exports"});

    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                opened.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(events);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "payload"), 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
