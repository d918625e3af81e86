#pragma once
// The recovery progress window and its two threads: the table thread takes every table and
// query the engine hands over and adds it to the main window's tree; the status thread copies
// the engine's status lines and page counters into the window.
#include <QDialog>
#include <optional>
#include <thread>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class CProgressInfo;
struct Queries;
struct Table;

// What the progress window's threads hand the recovered tables and queries to: the main
// window's tree. Both calls come on the table thread.
class RecoveredItemsTarget {
public:
    virtual ~RecoveredItemsTarget() = default;
    virtual void AddTableToTree(Table* table) = 0;
    virtual void AddQueryToTree(Queries* query) = 0;
    // True while the scan thread runs.
    virtual bool RecoveryRunning() const = 0;
};

class CProgressDlg : public QDialog {
public:
    // Starts the two threads at once, as the window's initialisation.
    explicit CProgressDlg(RecoveredItemsTarget& target, QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Ends both threads (the table thread waits for posts for ever otherwise).
    void EndThreads();
    // The end of a successful scan: "Close" and 100 %. Called on the window's thread.
    void ShowRecoveryFinished();
    void OnBnClickedStop();

    // True once the window has been closed: nothing more is written into it.
    bool IsClosed() const { return m_bClosed; }

    QLabel* m_stUnnamed = nullptr;
    QListWidget* m_listStatus = nullptr;
    QLabel* m_stFormat = nullptr;
    QLabel* m_stDbName = nullptr;
    QPushButton* m_btnStop = nullptr;
    QLabel* m_stTablesFound = nullptr;
    QLabel* m_stPercent = nullptr;
    QProgressBar* m_progressBar = nullptr;

protected:
    void done(int result) override;

private:
    void OnInitDialog();
    void UpdateProgTblThread(std::stop_token stop);
    void UpdateProgStatusThread(std::stop_token stop);
    // Writes applied on the window's thread, skipped once the window is closed.
    void PostPercent(int percent);
    void PostText(QLabel* label, const std::string& text);
    void PostStatusLine(const std::string& line);
    // How the run's table phase ended, as its flags say: completed (the query rebuilding may
    // still run), stopped by the user, or failed before it began.
    enum class RunEnd { Completed, Stopped, Failed };
    static std::optional<RunEnd> RunEndOf(const CProgressInfo& info);
    void PostRunEnd(RunEnd end, bool statusLine);

    std::jthread m_hTblThread;
    std::jthread m_hStatusThread;
    RecoveredItemsTarget& m_target;
    CProgressInfo* m_pProgInfo = nullptr;
    bool m_bClosed = false;    // the window's thread only
    bool m_bFinished = false;  // 100 % shown; the window's thread only
    bool m_bHalted = false;    // the stopped or failed state shown; the window's thread only
};

// Percentage of `done` out of `total` scaled to `scale`, truncated toward zero; 0 when the total
// is 0 or less.
int ProgressPercent(int done, int total, int scale);
