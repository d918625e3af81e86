#pragma once
// The export window: runs the export worker while it is shown, lists its progress, and ends as
// a view of the rows exported per table, which also goes to the statistics file.
#include <QDialog>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTableWidget;
struct Table;

// "Output database :" for an export that makes a database, "Output folder :" otherwise.
inline const char* ExportOutputLabel(bool database)
{
    return database ? "Output database :" : "Output folder :";
}

// Where an export's files went, as the window shows them: the dated folder of a CSV export or
// the output database of an Access export, and the folder that the window opens in the file
// manager and that receives the statistics file; all empty when the export could not make them.
struct ExportOutput {
    std::string m_strShown;
    std::string m_strFolder;
    bool m_bDatabase = false;  // m_strShown is the output database
    const char* Label() const { return ExportOutputLabel(m_bDatabase); }
};
ExportOutput ExportOutputOf(bool toAccess, const std::string& destination,
                            const std::string& databasePath);

// The bar's percentage while item `index` of `count` is exported, `fraction` of it written: the
// items share `share` percent from `from` on equally; truncated toward zero, 0 without items.
int ExportPercent(int from, int share, int index, int count, double fraction);
// The part of a table written: rows written out of the definition's row count, at most all of
// it; none when the definition counts no rows.
double TableFractionWritten(int rowsWritten, int rowCount);

class ExportProgressDlg : public QDialog {
public:
    // Starts the export worker at once, as the window's initialisation.
    explicit ExportProgressDlg(QWidget* parent = nullptr);
    ~ExportProgressDlg() override;

    void OnBnClickedStop();
    void OnBnClickedOk();
    // Opens the output folder in the file manager; says where it is when that fails.
    void OnBnClickedOpenFolder();
    // Test hook: called on the worker after each data page a table export wrote, as a user's
    // Stop might come at that moment; none gives the hook back.
    static void SetPageWrittenHookForTesting(std::function<void(const Table&)> hook);
    QPushButton* m_btnExportOk = nullptr;
    QPushButton* m_btnExportStop = nullptr;
    QLabel* m_stExportPercent = nullptr;
    QTableWidget* m_listStats = nullptr;
    QListWidget* m_listExportStatus = nullptr;
    QProgressBar* m_progressExport = nullptr;
    QLabel* m_stOutputLabel = nullptr;
    QLineEdit* m_editOutput = nullptr;  // the output folder or database
    QPushButton* m_btnOpenFolder = nullptr;
    QLabel* m_stOutcome = nullptr;  // the final line, kept in the statistics view

    bool WorkerEnded() const { return m_bWorkerEnded; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ExportThread();
    // The stop question, with the export paused while it is open; true (and the stop requested)
    // on Yes.
    bool AskStop();
    void SetPaused(bool paused);
    // Called by the worker between its steps.
    void WaitWhilePaused();
    void PostLine(const std::string& line);
    void PostPercent(int percent);
    void ShowOutput(const ExportOutput& output);
    void ShowStatisticsView();
    // Reports the start and end of one table's or query's export around `exportIt`, which gives
    // why the item could not be exported, if it could not; true when a stop request was seen by
    // its end.
    template <class Export>
    bool ExportItem(const std::string& name, Export&& exportIt);

    std::thread m_hThread;
    std::atomic<bool> m_bWorkerEnded{false};
    std::string m_strOutputFolder;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
    bool m_bPaused = false;
    QPointer<QMessageBox> m_boxStopQuestion;  // while the stop question is open
};
