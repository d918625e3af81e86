// Paths typed or pasted into the two path boxes after a recovery: a path that names no file or
// folder of the kind asked for is refused with what is wrong with it.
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

    fs::path m_folder;
    fs::path m_database;
    int m_tables = 0;
    std::unique_ptr<CMorvaneDlg> m_window;
};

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
    const std::string refusal = "\n\nPlease type the path of an MS-Access file or choose one with Browse.";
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

TEST_F(TypedPathTest, ExportSaveSaysWhatIsWrongWithATypedDestinationAndTakesAPastedOneWithoutItsBlanks)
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
