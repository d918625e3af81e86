/*
 * Runs an export on a worker std::thread started by the constructor and joined by the destructor,
 * and shows its progress, outcome and per-table statistics. The worker copies the choices the
 * options dialog left in the main window, then creates the output database for Access. It exports
 * each selected table through the main window's engine, and for CSV each query afterwards, posting
 * status lines and percentages to this window through PostToWindow. Tables fill 0–75% of the bar
 * and queries 75–100%. Stop pauses the worker on a mutex and condition variable while the question
 * is open, then sets g_objProgressInfo.m_bStop, which the worker checks before each item. At the
 * end the window switches to a statistics table, the statistics file is written beside the output,
 * and m_bWorkerEnded tells closeEvent the worker is done.
 */
#include "ui/exportprogressdlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "export/queries.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "ui/dialog_style.h"
#include "ui/export_statistics.h"
#include "ui/gui_thread.h"
#include "ui/qt_text.h"
#include "ui/morvanedlg.h"
#include "ui/open_folder.h"
#include "ui/progressdlg.h"
#include "ui/ui_settings.h"

namespace {

// The bar follows the rows of a long table at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

void Trace(const std::string& line)
{
    ExecutionLog::WriteLog(0, 0, line, false);
}

// Called on the worker thread for every page the engine reports, before the pause check. An empty
// function is skipped.
std::function<void(const Table&)> g_fnPageWrittenHook;

}  // namespace

void ExportProgressDlg::SetPageWrittenHookForTesting(std::function<void(const Table&)> hook)
{
    g_fnPageWrittenHook = std::move(hook);
}

// CSV shows and opens the destination folder. Access shows the database file and opens its parent
// folder. Example: "/out/x.accdb" gives the folder "/out".
ExportOutput ExportOutputOf(bool toAccess, const std::string& destination,
                            const std::string& databasePath)
{
    if (!toAccess)
        return {destination, destination, false};
    return {databasePath, std::filesystem::path(databasePath).parent_path().string(), true};
}

// Maps table `index` of `count`, with `fraction` of it written, into `share` percent starting at
// `from`, truncated. Example: from 0, share 75, index 1, count 4, fraction 0.5 gives 1.5 / 4 * 75
// = 28.125, so 28. A count of 0 or less gives `from`.
int ExportPercent(int from, int share, int index, int count, double fraction)
{
    if (count <= 0)
        return from;
    return from + static_cast<int>(std::trunc((index + fraction) / count * share));
}

double TableFractionWritten(int rowsWritten, int rowCount)
{
    // An unknown row count, or no rows written yet, counts as nothing written.
    if (rowCount <= 0 || rowsWritten <= 0)
        return 0.0;
    // Capped at 1, so more rows written than counted cannot push the bar past the table's share.
    // Example: 50 of 200 gives 0.25.
    return std::min(1.0, static_cast<double>(rowsWritten) / rowCount);
}

ExportProgressDlg::ExportProgressDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Kelvora Tablewright Export");
    setFont(QFont("Verdana", 8));

    m_progressExport = new QProgressBar;
    // The text is hidden because m_stExportPercent shows the percent beside the bar.
    m_progressExport->setRange(0, 100);
    m_progressExport->setTextVisible(false);
    m_stExportPercent = new QLabel("0%");
    m_stExportPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_stExportPercent->setMinimumWidth(40);
    m_btnExportStop = new QPushButton("&Stop");
    auto* top = new QHBoxLayout;
    top->addWidget(m_progressExport, 1);
    top->addWidget(m_stExportPercent);
    top->addWidget(m_btnExportStop);

    m_listExportStatus = new QListWidget;
    m_listExportStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listStats = new QTableWidget;
    // Tab goes on to the next control; the arrows move in the list.
    m_listStats->setTabKeyNavigation(false);
    m_listStats->verticalHeader()->hide();
    m_listStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The statistics table, outcome and OK stay hidden until ShowStatisticsView swaps them in for
    // the running controls.
    m_listStats->hide();
    m_stOutcome = new QLabel;
    m_stOutcome->setWordWrap(true);
    m_stOutcome->hide();
    m_btnExportOk = new QPushButton("&OK");
    m_btnExportOk->hide();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_btnExportOk);

    // Where the files go, from the start of the export to the end of its statistics.
    m_stOutputLabel = new QLabel("Output folder :");
    m_editOutput = new QLineEdit;
    m_editOutput->setReadOnly(true);
    // Clicked into for copying, but never handed the focus with its text all selected.
    m_editOutput->setFocusPolicy(Qt::ClickFocus);
    m_btnOpenFolder = new QPushButton("Open &Folder");
    // Stays disabled until ShowOutput supplies a folder; a failed export supplies none.
    m_btnOpenFolder->setEnabled(false);
    auto* output = new QHBoxLayout;
    output->addWidget(m_stOutputLabel);
    output->addWidget(m_editOutput, 1);
    output->addWidget(m_btnOpenFolder);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(output);
    layout->addWidget(m_listExportStatus, 1);
    layout->addWidget(m_stOutcome);
    layout->addWidget(m_listStats, 1);
    layout->addLayout(bottom);
    resize(600, 360);

    connect(m_btnExportStop, &QPushButton::clicked, this, [this] { OnBnClickedStop(); });
    connect(m_btnExportOk, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(m_btnOpenFolder, &QPushButton::clicked, this, [this] { OnBnClickedOpenFolder(); });
    // Once the statistics show, Enter or Escape close the window as OK does.
    ApplyDialogStyle(this, DialogKeys{.m_fnFinish = [this] {
                         // Only once OK is visible, that is, after the statistics show. While the
                         // export runs, Enter and Escape do not finish the window.
                         return m_btnExportOk->isVisible() ? m_btnExportOk : nullptr;
                     }});

    // Started last, so every widget the worker posts to already exists.
    m_hThread = std::thread([this] { ExportThread(); });
}

ExportProgressDlg::~ExportProgressDlg()
{
    // The worker writes into this window's members, so they must outlive it.
    if (m_hThread.joinable())
        m_hThread.join();
}

bool ExportProgressDlg::AskStop()
{
    // The export waits while the user decides, so that Yes stops the export the user saw
    // running rather than one that has meanwhile finished.
    SetPaused(true);
    QMessageBox question(QMessageBox::Question, Qs(ui_settings::kProductName),
                         "Are you sure you want to stop the export?",
                         QMessageBox::Yes | QMessageBox::No, this);
    // Kept so that the worker's final post can answer a still open question with No.
    m_boxStopQuestion = &question;
    const bool stop = question.exec() == QMessageBox::Yes;
    m_boxStopQuestion = nullptr;
    // Set before SetPaused(false), so the worker sees the stop as soon as it resumes.
    if (stop)
        g_objProgressInfo.m_bStop = true;  // before the worker goes on
    SetPaused(false);
    return stop;
}

void ExportProgressDlg::SetPaused(bool paused)
{
    {
        const std::lock_guard lock(m_pauseMutex);
        m_bPaused = paused;
    }
    // Notified after the lock is released; notify_all wakes the worker wherever it waits.
    m_pauseChanged.notify_all();
}

void ExportProgressDlg::WaitWhilePaused()
{
    std::unique_lock lock(m_pauseMutex);
    // Returns at once when not paused. The predicate also guards against spurious wakeups.
    m_pauseChanged.wait(lock, [this] { return !m_bPaused; });
}

void ExportProgressDlg::OnBnClickedStop()
{
    AskStop();
}

void ExportProgressDlg::OnBnClickedOpenFolder()
{
    // The copy keeps the path valid for the callback that reports a failed open.
    const std::string folder = m_strOutputFolder;
    platform::OpenFolder(folder, this, [this, folder] {
        // The path is selectable in the message, for the user to copy.
        QMessageBox box(QMessageBox::Warning, Qs(ui_settings::kProductName),
                        "The folder could not be opened: no file manager answered.\n\n"
                        "The exported files are in:\n" +
                            Qs(folder),
                        QMessageBox::Ok, this);
        // Makes the folder's path selectable, so the user can copy it from the message.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.exec();
    });
}

void ExportProgressDlg::OnBnClickedOk()
{
    // Clears the stop and done flags so that the next export starts without them.
    g_objProgressInfo.m_bStop = false;
    g_objProgressInfo.m_bDone = false;
    if (CMorvaneDlg* main = g_pMainDlg)
        main->UpdateExportCommands();
    accept();
}

void ExportProgressDlg::closeEvent(QCloseEvent* event)
{
    const CMorvaneDlg* main = g_pMainDlg;
    // Only a running export asks; after the worker ends, the window closes at once.
    if (main && main->m_bExportRunning && !m_bWorkerEnded) {
        // No keeps the window open and the export going.
        if (!AskStop()) {
            event->ignore();
            return;
        }
        // The worker writes into this window to its end: keep serving it while waiting.
        while (!m_bWorkerEnded)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    event->accept();
    reject();
}

void ExportProgressDlg::PostLine(const std::string& line)
{
    // The line is copied into the posted call, since the worker's string may be gone when the
    // window runs it. The newest line goes on top.
    PostToWindow(this, [this, line] { m_listExportStatus->insertItem(0, Qs(line)); });
}

void ExportProgressDlg::PostPercent(int percent)
{
    PostToWindow(this, [this, percent] {
        m_progressExport->setValue(percent);
        m_stExportPercent->setText(QString::number(percent) + "%");
    });
}

void ExportProgressDlg::ShowOutput(const ExportOutput& output)
{
    m_stOutputLabel->setText(output.Label());
    m_editOutput->setText(Qs(output.m_strShown));
    // Shows the start of a long path rather than its end.
    m_editOutput->setCursorPosition(0);
    m_strOutputFolder = output.m_strFolder;
    m_btnOpenFolder->setEnabled(!m_strOutputFolder.empty());
}

void ExportProgressDlg::ShowStatisticsView()
{
    m_btnExportOk->show();
    m_stOutcome->show();
    m_listStats->show();
    m_listExportStatus->hide();
    m_progressExport->hide();
    m_btnExportStop->hide();
    m_stExportPercent->hide();
    // clear() also removes the header items, so the headers are set again below.
    m_listStats->clear();
    m_listStats->setRowCount(0);
    m_listStats->setColumnCount(2);
    m_listStats->setHorizontalHeaderLabels({"Table Names", "No. Of Records"});
    m_listStats->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_listStats->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_listStats->setColumnWidth(0, 300);
    m_listStats->setColumnWidth(1, 175);
    m_listStats->setShowGrid(true);
    m_listStats->setSelectionBehavior(QAbstractItemView::SelectRows);
}

// Runs one table or query export between a started line and an ending line. It returns whether a
// stop was requested, which the caller uses to end its loop.
template <class Export>
bool ExportProgressDlg::ExportItem(const std::string& name, Export&& exportIt)
{
    PostLine("Export started  : " + name);
    Trace("Export started  : " + name);
    const std::optional<std::string> failure = exportIt();
    // A stop request ends the item's export early: the window must not call it complete.
    const bool stopped = g_objProgressInfo.m_bStop;
    std::string end = (stopped ? "Export stopped : " : "Export completed : ") + name;
    // A failure wins over stopped and completed. Example: a failure "disk full" for table T gives
    // "Export failed : T (disk full)".
    if (failure)
        end = "Export failed : " + name + " (" + EscapeForLog(*failure) + ")";
    PostLine(end);
    Trace(end);
    return stopped;
}

void ExportProgressDlg::ExportThread()
{
    // Needs g_pMainDlg set. The choices are copied once, so the export keeps the values it started
    // with.
    CMorvaneDlg& main = *g_pMainDlg;
    CProgressInfo& info = g_objProgressInfo;
    CMdbRecovery& engine = main.m_objMdbRecovery;
    const int exportType = main.m_nExportType;
    const std::string destination = main.m_strDestFolder;
    const std::optional<std::string> folderFailure = main.m_strDestFolderFailure;
    const std::vector<Table*> tables = main.m_vSelTables;
    const std::vector<Queries*> queries = main.m_vSelQueries;

    const bool toAccess = exportType == kExportAccdb || exportType == kExportMdb;
    // Resets the window to its running view, hiding OK and the statistics.
    PostToWindow(this, [this, toAccess] {
        // Named as what the export makes, also while the output database is being created.
        m_stOutputLabel->setText(ExportOutputLabel(toAccess));
        m_btnExportOk->hide();
        m_listStats->hide();
        m_btnExportStop->setEnabled(true);
        m_listExportStatus->show();
        m_progressExport->show();
        m_btnExportStop->show();
        m_stExportPercent->show();
    });

    // Why nothing could be exported: the output database could not be made or written.
    std::optional<std::string> exportFailure;
    if (toAccess) {
        // The engine shows a failed creation; then no table is exported.
        const int created = exportType == kExportAccdb ? engine.CreateExportACCDB(destination)
                                                       : engine.CreateExportMDB(destination);
        // Any result other than 1 is a failed creation. The failure then sets tableCount to 0 and
        // closes the window's output names.
        if (created != 1)
            exportFailure =
                "the output database could not be made: " + engine.ExportDatabaseFailure();
    } else if (folderFailure) {
        exportFailure = "the output folder could not be made: " + *folderFailure;
    }
    // An export that could not make its output names none: there is nothing to open.
    const ExportOutput output =
        exportFailure
            ? ExportOutput{"", "", toAccess}
            : ExportOutputOf(toAccess, destination, toAccess ? engine.ExportDatabasePath() : "");
    // An empty output leaves Open Folder disabled and suppresses the statistics file.
    PostToWindow(this, [this, output] { ShowOutput(output); });
    PostLine("Export Database started...");
    Trace("Export Database started...");

    // The counts shown at the end are those of the tables this export reached; a table an
    // earlier export wrote keeps that export's count, which is not this one's.
    std::vector<Table*> reached;
    // reached holds only the tables this run attempted: null or unnamed entries are skipped and
    // are not counted.
    bool stopped = false;
    int percent = 0;
    auto lastShown = std::chrono::steady_clock::now();
    const int tableCount = exportFailure ? 0 : static_cast<int>(tables.size());
    for (int i = 0; i < tableCount && !stopped; ++i) {
        // Waits out an open stop question first, so that its answer is seen before the next table
        // starts.
        WaitWhilePaused();
        if (info.m_bStop) {
            stopped = true;
            break;
        }
        Table* table = tables[i];
        if (!table || table->m_strName.empty())
            continue;
        reached.push_back(table);
        // Runs on the worker for each page the engine writes. It captures `i` by value and the
        // loop's locals by reference, so it is removed after the table. It waits while the
        // question is open, so a table pauses mid-write too.
        engine.SetExportProgressObserver([&, i](const Table& written) {
            if (g_fnPageWrittenHook)
                g_fnPageWrittenHook(written);
            WaitWhilePaused();
            const auto now = std::chrono::steady_clock::now();
            // Posts at most once per kProgressInterval, and only when the percent actually
            // changes.
            if (now - lastShown < kProgressInterval)
                return;
            const double fraction =
                TableFractionWritten(written.m_nExportedRows, written.m_nRowCount);
            if (const int p = ExportPercent(0, 75, i, tableCount, fraction); p != percent) {
                PostPercent(percent = p);
                lastShown = now;
            }
        });
        stopped = ExportItem(table->m_strName, [&] {
            if (toAccess)
                engine.ExportTableToMSAccess(table);
            else
                engine.ExportTableToCSV(table);
            return table->m_strExportFailure;
        });
        // Removed before the loop's locals it refers to change or end.
        engine.SetExportProgressObserver({});
        // A table cut short leaves the bar at the part of it that was written.
        const double fraction =
            stopped ? TableFractionWritten(table->m_nExportedRows, table->m_nRowCount) : 1.0;
        // std::max keeps the bar from moving back below a value the observer already posted.
        PostPercent(percent = std::max(percent, ExportPercent(0, 75, i, tableCount, fraction)));
        if (!toAccess)
            info.m_bDone = true;
    }
    if (toAccess) {
        // The close result counts only when nothing failed earlier, so the first failure is the
        // one reported.
        if (engine.close_Export_To_MSAccessDB() != 1 && !exportFailure)
            exportFailure = "the output database could not be written to its end (the error log "
                            "says why)";
    } else {
        // Queries exist only in CSV exports and go after all tables, in the 75–100% part of the
        // bar.
        const int queryCount = exportFailure ? 0 : static_cast<int>(queries.size());
        for (int j = 0; j < queryCount && !stopped; ++j) {
            WaitWhilePaused();
            if (info.m_bStop) {
                stopped = true;
                break;
            }
            Queries* query = queries[j];
            if (!query || query->m_strQuery.empty())
                continue;
            stopped = ExportItem(query->m_strName, [&] {
                engine.ExportQueryToFile(query);
                return std::optional<std::string>();
            });
            // Example: query 0 of 2 finished gives 75 + 0.5 * 25 = 87.5, truncated to 87.
            if (!stopped)
                PostPercent(percent = ExportPercent(75, 25, j, queryCount, 1.0));
            info.m_bDone = true;
        }
    }

    // A stop question still open is answered before the export calls itself complete.
    WaitWhilePaused();
    // A stopped export keeps the bar where it stopped, a failed one where it failed.
    if (!stopped && !exportFailure)
        PostPercent(100);
    // Set whether the export finished, stopped or failed.
    info.m_bDone = true;
    // Counts reached tables that carry a failure. Example: 1 of 3 gives "Export completed with
    // errors: 1 of 3 tables could not be exported...".
    const auto failedTables = std::count_if(reached.begin(), reached.end(), [](const Table* t) {
        return t->m_strExportFailure.has_value();
    });
    std::string finalLine;
    if (exportFailure) {
        finalLine = "Export failed: " + *exportFailure;
    } else {
        if (stopped)
            finalLine = "Export Aborted by user...";
        else if (failedTables > 0)
            finalLine = "Export completed with errors: " + std::to_string(failedTables) + " of " +
                        std::to_string(reached.size()) + " tables could not be exported...";
        else
            finalLine = "Export completed Successfully...";
        // On success, stop or table errors the line ends with where the output went. An export
        // that failed as a whole names none.
        finalLine += "  " + std::string(output.Label()) + " " + output.m_strShown;
    }
    PostLine(finalLine);
    // Posted after the worker's last pause check, so an open question can no longer stop anything
    // and is answered No.
    PostToWindow(this, [this, finalLine] {
        // A question asked after the export's last step has nothing left to stop.
        if (m_boxStopQuestion)
            m_boxStopQuestion->done(QMessageBox::No);
        m_btnExportStop->setEnabled(false);
        m_btnOpenFolder->setFocus();
        m_stOutcome->setText(Qs(finalLine));
    });
    // The running view with its outcome line stays for two seconds before the statistics replace
    // it.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // Built from reached only, so tables this run never got to do not show counts from an earlier
    // export.
    const std::vector<ExportStatisticsRow> rows = CollectExportStatistics(reached);
    PostToWindow(this, [this, rows] {
        ShowStatisticsView();
        m_btnExportOk->setFocus();
        for (const ExportStatisticsRow& row : rows) {
            const int at = m_listStats->rowCount();
            m_listStats->insertRow(at);
            m_listStats->setItem(at, 0, new QTableWidgetItem(Qs(row.m_strName)));
            // The tooltip shows the whole count text, which is long when it holds a failure
            // reason.
            auto* count = new QTableWidgetItem(Qs(row.CountText()));
            count->setToolTip(Qs(row.CountText()));
            count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_listStats->setItem(at, 1, count);
        }
    });
    // The statistics go with the files they describe, never beside the program.
    if (!output.m_strFolder.empty())
        WriteExportStatistics(output.m_strFolder + "/" + std::string(kExportStatisticsFileName),
                              FormatExportStatistics(output.m_strShown, rows));

    // The export is marked over, and the deleted-row switch reset, before m_bWorkerEnded releases
    // a waiting closeEvent.
    main.m_bExportRunning = 0;
    g_bExportDeletedRecords = 0;
    // Set last, so closeEvent's wait ends only after every post and the statistics file are done.
    m_bWorkerEnded = true;
}
