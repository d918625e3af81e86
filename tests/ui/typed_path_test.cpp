// Paths typed or pasted into the two path boxes after a recovery: Export waits while the file
// box names another file than the recovered one, and a path that names no file or folder of the
// kind asked for is refused with what is wrong with it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "ui/morvanedlg.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = fs::path(TABLEWRIGHT_FIXTURES) / "jet3" / "nwind.mdb";

// Answers the modal windows met on the way: keeps the text of every message box and closes it,
// closes the finished recovery progress window, and notes every export-options window the
// Export command opens, then cancels it.
class Answerer {
public:
    Answerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(5);
    }

    std::vector<std::string> m_vMessages;
    std::vector<std::string> m_vExportRoots;  // the root of each export-options tree shown

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
            m_vMessages.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        } else if (auto* progress = dynamic_cast<CProgressDlg*>(modal)) {
            if (progress->m_btnStop->text() == "&Close" && g_pMainDlg &&
                !g_pMainDlg->m_bRecoverRunning)
                progress->m_btnStop->click();
        } else if (auto* options = dynamic_cast<CExportOptionDlg*>(modal)) {
            m_vExportRoots.push_back(options->m_hRoot->text(0).toStdString());
            options->reject();
        }
    }

    QTimer m_timer;
};

class TypedPathTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tw_typed_XXXXXX";
        m_folder = mkdtemp(pattern);
        fs::create_directories(m_folder / "program" / "Log Files");
        ExecutionLog::SetAppPathForTesting((m_folder / "program").string());
        m_database = m_folder / "nwind.mdb";
        fs::copy_file(kFixture, m_database);
        g_objProgressInfo.m_bStop = false;

        m_window = std::make_unique<CMorvaneDlg>();
        m_window->InitControls();
        m_window->show();
        Answerer answerer;
        ASSERT_TRUE(m_window->BrowseTo(m_database.string()));
        m_window->OnBnClickedRecover();
        m_window->WaitForScanThread();
        ASSERT_EQ(answerer.m_vMessages, std::vector<std::string>{});
        m_tables = m_window->m_hTablesItem->childCount();
        ASSERT_GT(m_tables, 0);
        ASSERT_TRUE(m_window->m_btnExport->isEnabled());
    }
    void TearDown() override
    {
        m_window.reset();
        g_objProgressInfo.ResetRunStatus();
        if (!HasFailure())
            fs::remove_all(m_folder);
    }

    // The file box's text replaced as a user does it: typed key by key, or pasted at once.
    void EnterPath(const std::string& text, bool pasted)
    {
        QLineEdit* box = m_window->m_editFilePath;
        box->setFocus();
        box->selectAll();
        if (pasted) {
            box->insert(QString::fromStdString(text));
        } else {
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, QString::fromStdString(text));
        }
        ASSERT_EQ(box->text().toStdString(), text);
    }

    // Recover on the path in the box, answering the windows on the way.
    void RecoverTypedPath()
    {
        Answerer answerer;
        m_window->m_btnRecover->click();
        m_window->WaitForScanThread();
        EXPECT_EQ(answerer.m_vMessages, std::vector<std::string>{});
    }

    fs::path m_folder;
    fs::path m_database;
    int m_tables = 0;
    std::unique_ptr<CMorvaneDlg> m_window;
};

TEST_F(TypedPathTest, ExportWaitsWhileTheBoxNamesAnotherFileThanTheRecoveredOne)
{
    fs::copy_file(kFixture, m_folder / "other.mdb");
    const std::string recovered = m_database.string();
    struct Case {
        const char* what;
        std::string text;
        bool pasted;
        bool exportEnabled;
    };
    const std::vector<Case> cases = {
        {"another file, typed", (m_folder / "other.mdb").string(), false, false},
        {"another file, pasted", (m_folder / "other.mdb").string(), true, false},
        {"a file that does not exist", (m_folder / "missing.mdb").string(), false, false},
        {"the recovered file's folder", m_folder.string(), true, false},
        {"nothing", "", false, false},
        {"the recovered path typed back", recovered, false, true},
        {"the recovered path pasted with blanks around it", "  " + recovered + " ", true, true},
        {"the recovered path through another folder",
         (m_folder / "sub" / ".." / "nwind.mdb").string(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnterPath(c.text, c.pasted);
        EXPECT_EQ(m_window->m_btnExport->isEnabled(), c.exportEnabled);
        EXPECT_EQ(m_window->m_menuExport->isEnabled(), c.exportEnabled);
        // The recovery stays in view, under a line that names its file while the box names
        // another.
        EXPECT_EQ(m_window->m_hTablesItem->childCount(), m_tables);
        EXPECT_EQ(m_window->m_stShownFile->isVisible(), !c.exportEnabled);
        if (!c.exportEnabled) {
            const std::string line = m_window->m_stShownFile->text().toStdString();
            EXPECT_NE(line.find('"' + recovered + '"'), std::string::npos) << line;
        }

        // Neither the button nor the menu item opens an export of the recovered tables unless
        // the box names their file.
        Answerer answerer;
        m_window->m_btnExport->click();
        m_window->m_menuExport->trigger();
        const std::vector<std::string> opened = c.exportEnabled
                                                    ? std::vector<std::string>{"nwind", "nwind"}
                                                    : std::vector<std::string>{};
        EXPECT_EQ(answerer.m_vExportRoots, opened);
        EXPECT_EQ(m_window->m_btnExport->isEnabled(), c.exportEnabled)
            << "after the export was cancelled";
    }

    // Recover refused for a file that is not there leaves Export waiting.
    EnterPath((m_folder / "missing.mdb").string(), true);
    {
        Answerer answerer;
        m_window->m_btnRecover->click();
        EXPECT_EQ(answerer.m_vMessages.size(), 1u);
    }
    EXPECT_FALSE(m_window->m_btnExport->isEnabled());
    EXPECT_FALSE(m_window->m_menuExport->isEnabled());
    EXPECT_EQ(m_window->m_hTablesItem->childCount(), m_tables);

    // Recover on another file shows that file's recovery, under no line, with Export.
    EnterPath((m_folder / "other.mdb").string(), false);
    RecoverTypedPath();
    EXPECT_EQ(m_window->m_hTreeRoot->text(0), "other");
    EXPECT_TRUE(m_window->m_btnExport->isEnabled());
    EXPECT_TRUE(m_window->m_menuExport->isEnabled());
    EXPECT_FALSE(m_window->m_stShownFile->isVisible());
    // The first file is no longer the one shown: typing it back does not bring its Export back.
    EnterPath(recovered, false);
    EXPECT_FALSE(m_window->m_btnExport->isEnabled());
}

TEST_F(TypedPathTest, TypingBackAFileWhoseRecoveryIsNoLongerShownLeavesExportOff)
{
    const fs::path other = m_folder / "other.mdb";
    fs::copy_file(kFixture, other);
    const fs::path notes = m_folder / "notes.mdb";
    std::ofstream(notes) << "Name,Amount\r\nAlice,12\r\n";
    struct Case {
        const char* what;
        fs::path chosen;
        bool recover;  // Recover on it; otherwise chosen as the Browse command does
    };
    const std::vector<Case> cases = {
        {"another file chosen with Browse", other, false},
        {"a file that could not be analysed, recovered", notes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recovery of the database, in view with Export.
        EnterPath(m_database.string(), true);
        RecoverTypedPath();
        ASSERT_TRUE(m_window->m_btnExport->isEnabled());

        if (c.recover) {
            EnterPath(c.chosen.string(), true);
            RecoverTypedPath();
        } else {
            ASSERT_TRUE(m_window->BrowseTo(c.chosen.string()));
        }
        EXPECT_EQ(m_window->m_hTablesItem->childCount(), 0);
        for (const fs::path& typed : {m_database, c.chosen}) {
            SCOPED_TRACE(typed.string());
            EnterPath(typed.string(), false);
            EXPECT_FALSE(m_window->m_btnExport->isEnabled());
            EXPECT_FALSE(m_window->m_menuExport->isEnabled());
            EXPECT_FALSE(m_window->m_stShownFile->isVisible()) << "no recovery is shown";
        }
    }
}

TEST_F(TypedPathTest, RecoverSaysWhatIsWrongWithATypedFileAndTakesAPastedOneWithoutItsBlanks)
{
    fs::create_directories(m_folder / "data");
    fs::copy_file(kFixture, m_folder / "copy.mdb");
    // A name that ends in a blank is a name: the file of that name is taken, not its twin.
    fs::copy_file(kFixture, m_folder / "twin.mdb ");
    fs::copy_file(kFixture, m_folder / "twin.mdb");
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // empty: recovered without a message
        std::string recovered;
    };
    const std::string data = (m_folder / "data").string();
    const std::string missing = (m_folder / "missing.mdb").string();
    const std::string copy = (m_folder / "copy.mdb").string();
    const std::string twin = (m_folder / "twin.mdb ").string();
    const std::string refusal =
        "\n\nPlease type the path of an MS-Access file or choose one with Browse.";
    const std::vector<Case> cases = {
        {"a folder", data, '"' + data + "\" is a folder, not an Access file." + refusal, ""},
        {"a device", "/dev/null", "\"/dev/null\" is not a file." + refusal, ""},
        {"nothing there", missing, "The file \"" + missing + "\" does not exist." + refusal, ""},
        {"a pasted path with blanks around it", " " + copy + "  ", "", copy},
        {"a name that ends in a blank", twin, "", twin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = m_window->m_strDbFilePath;
        EnterPath(c.text, true);
        Answerer answerer;
        m_window->m_btnRecover->click();
        m_window->WaitForScanThread();
        if (c.message.empty()) {
            EXPECT_EQ(answerer.m_vMessages, std::vector<std::string>{});
            EXPECT_EQ(m_window->m_strDbFilePath, c.recovered);
            EXPECT_EQ(m_window->m_editFilePath->text().toStdString(), c.recovered);
            EXPECT_EQ(m_window->m_hTablesItem->childCount(), m_tables);
            EXPECT_TRUE(m_window->m_btnExport->isEnabled());
        } else {
            EXPECT_EQ(answerer.m_vMessages, std::vector<std::string>{c.message});
            EXPECT_EQ(m_window->m_strDbFilePath, before) << "nothing else is chosen";
            EXPECT_EQ(m_window->m_hTablesItem->childCount(), m_tables);
        }
    }
}

TEST_F(TypedPathTest, ExportSaveSaysWhatIsWrongWithATypedFolderAndTakesAPastedOneWithoutItsBlanks)
{
    const std::string out = (m_folder / "out").string();
    fs::create_directories(out);
    const std::string file = m_database.string();
    const std::string missing = (m_folder / "missing").string();
    const std::string refusal =
        "\n\nPlease type the path of an existing folder or choose one with Browse.";
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"a file", file, "The destination \"" + file + "\" is a file, not a folder." + refusal},
        {"a device", "/dev/null", "The destination \"/dev/null\" is not a folder." + refusal},
        {"nothing there", missing,
         "The destination folder \"" + missing + "\" does not exist." + refusal},
        {"a pasted folder with blanks around it", " " + out + "  ", ""},
    };
    CExportOptionDlg& dialog = m_window->m_dlgExportOption;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialog.OnInitDialog();
        dialog.m_radioMdb->click();
        dialog.show();
        dialog.m_editDest->setFocus();
        dialog.m_editDest->insert(QString::fromStdString(c.text));
        ASSERT_TRUE(dialog.m_btnExportSave->isEnabled());
        Answerer answerer;
        dialog.m_btnExportSave->click();
        if (c.message.empty()) {
            EXPECT_EQ(answerer.m_vMessages, std::vector<std::string>{});
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(m_window->m_strDestFolder, out);
        } else {
            EXPECT_EQ(answerer.m_vMessages, std::vector<std::string>{c.message});
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for another path";
            EXPECT_EQ(m_window->m_strDestFolder, "");
            dialog.reject();
        }
    }
}

}  // namespace
