#pragma once
// The main window: file choice, recovery, the tree of tables, columns and queries, the paged
// record list, export and help. It owns the recovery engine and the export-options dialog for
// the program's whole life.
#include <QDialog>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reader/mdbrecovery.h"
#include "export/export_settings.h"
#include "reader/message_sink.h"
#include "ui/exportoptiondlg.h"
#include "ui/progressdlg.h"
#include "ui/record_page.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class CProgressInfo;
struct Queries;
struct Table;

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

class CMorvaneDlg : public QDialog,
                    public RecoveredItemsTarget,
                    public ExportSettings,
                    public IMessageSink {
public:
    explicit CMorvaneDlg(QWidget* parent = nullptr);
    ~CMorvaneDlg() override;

    // Start-up: the log, the single-instance check (which may end the process), the splash
    // screen, then the controls' first state. False when another copy of the program runs.
    bool OnInitDialog();
    // The controls' first state alone: the empty tree, the greyed commands, the published
    // window pointer.
    void InitControls();

    // Called on the progress window's table thread for each table and query the engine posts;
    // the node is built there and put into the tree by the window's own thread.
    void AddTableToTree(Table* table) override;
    void AddQueryToTree(Queries* query) override;
    bool RecoveryRunning() const override { return m_bRecoverRunning != 0; }

    // The export settings as the engine's export reads them.
    std::string GetDestFolder() const override { return m_strDestFolder; }
    int GetExportOption() const override { return m_nExportOption; }
    std::string GetDbFileName() const override { return m_strDbFileName; }
    bool GetExportDeletedRecords() const override;

    // The engine's messages for the user, shown in a message box; the calling worker waits for
    // the box to be closed.
    void ShowMessage(std::string_view text) override;

    // Commands.
    void OnBnClickedBrowse();
    // Browse once the file dialog has answered, or Recover with a typed path: false (and the
    // user told) when the path names no file.
    bool BrowseTo(const std::string& path);
    void OnBnClickedRecover();
    void OnBnClickedExport();
    void OnBnClickedNext();
    void OnBnClickedPrev();
    void OnTvnSelchangedTree();
    void OnHelpAboutus();
    void OnHelpHelp();
    void OnHelpSupport();
    // Export and its menu item as the recovery shown allows: enabled while the path box names
    // the file it was made from; otherwise the line above the tree names that file.
    void UpdateExportCommands();
    // The close question; true when the window may close.
    bool OnClose();

    // Waits for a record page that is still loading to be shown.
    void WaitForPageLoad();
    // Waits for the scan thread of the last recovery to end and its changes to be shown.
    void WaitForScanThread();

    // Controls.
    QPushButton* m_btnBrowse = nullptr;
    QLabel* m_stDisplaying = nullptr;
    QLabel* m_stPageNo = nullptr;
    QPushButton* m_btnPrev = nullptr;
    QPushButton* m_btnNext = nullptr;
    QLabel* m_stTableName = nullptr;
    QPushButton* m_btnRecover = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPlainTextEdit* m_editQuery = nullptr;
    QTableWidget* m_listRecords = nullptr;
    QLineEdit* m_editFilePath = nullptr;
    QLabel* m_stShownFile = nullptr;  // the file the tree shows, while the box names another
    QTreeWidget* m_objTreeCtrl = nullptr;
    QSplitter* m_splitBody = nullptr;  // between the tree and the record side
    QAction* m_menuBrowse = nullptr;
    QAction* m_menuExport = nullptr;

    std::string m_strDbFilePath;
    std::string m_strDbFileName;
    // The file whose recovered tables the tree shows and Export exports; empty before a
    // recovery, after one that could not analyse its file and once another file is chosen.
    std::string m_strRecoveredPath;
    std::string m_strDestFolder;
    QTreeWidgetItem* m_hTreeRoot = nullptr;
    QTreeWidgetItem* m_hTablesItem = nullptr;
    QTreeWidgetItem* m_hQueriesItem = nullptr;
    std::atomic<int> m_bRecoverRunning{0};
    std::atomic<int> m_bExportRunning{0};
    int m_nListRow = 0;
    int m_nCurPage = 1;
    int m_nExportType = 0;
    int m_nExportOption = 0;
    // Why the dated CSV folder in m_strDestFolder could not be made: the export then fails.
    std::optional<std::string> m_strDestFolderFailure;
    std::thread m_hScanThread;
    CMdbRecovery m_objMdbRecovery;
    CExportOptionDlg m_dlgExportOption;
    std::unique_ptr<CProgressDlg> m_pProgressDlg;
    CProgressInfo* m_pProgInfo = nullptr;
    PageStack m_vPageStack;
    std::vector<Table*> m_vSelTables;
    std::vector<Queries*> m_vSelQueries;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildEmptyTree();
    void ClearRecordList();
    void ShowQueryText(bool show);
    void SetExportCommandsEnabled(bool enabled);
    // The busy guard of the commands that must not run beside a recovery or an export: true
    // when the command may go on.
    bool BusyGuard();
    void StartPageLoad();
    void ScanMDBThread();
    void DisplayRecordsThread(Table* table);

    std::thread m_hDisplayThread;
    bool m_bPagingByKeyboard = false;  // the page was asked for from a focused paging button
};

// The one main window, published by its initialisation for the other windows and the export.
extern CMorvaneDlg* g_pMainDlg;
// The table or query node chosen last; none at start and after every empty-tree build.
extern QTreeWidgetItem* g_hLastItem;
