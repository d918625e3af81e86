#pragma once
// The export window: runs the export worker while it is shown, lists its progress, and ends as
// a view of the rows exported per table, which also goes to the statistics file.
#include <QDialog>
#include <atomic>
#include <string>
#include <thread>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

class ExportProgressDlg : public QDialog {
public:
    // Starts the export worker at once, as the window's initialisation.
    explicit ExportProgressDlg(QWidget* parent = nullptr);
    ~ExportProgressDlg() override;

    void OnBnClickedStop();
    void OnBnClickedOk();
    // Where the statistics file goes; the program's folder unless a test says otherwise.
    static void SetStatisticsFolderForTesting(std::string folder);

    QPushButton* m_btnExportOk = nullptr;
    QPushButton* m_btnExportStop = nullptr;
    QLabel* m_stExportPercent = nullptr;
    QTableWidget* m_listStats = nullptr;
    QListWidget* m_listExportStatus = nullptr;
    QProgressBar* m_progressExport = nullptr;

    bool WorkerEnded() const { return m_bWorkerEnded; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ExportThread();
    bool AskStop();
    void PostLine(const std::string& line);
    void PostPercent(int percent);
    void ShowStatisticsView();
    // Reports the start and end of one table's or query's export around `exportIt`.
    template <class Export>
    void ExportItem(const std::string& name, Export&& exportIt);

    std::thread m_hThread;
    std::atomic<bool> m_bWorkerEnded{false};
};
