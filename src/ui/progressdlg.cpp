/*
 * Builds the recovery progress window and runs two worker threads over the shared progress record
 * taken from g_objProgressInfo. The table thread wakes on the recovery-table event, turns the
 * table counts into the bar's first part and hands each posted table or query to the target. The
 * status thread polls every millisecond, copying the status line, database name, format and page
 * counts, and signals the read-page event after each pass. The threads touch no widget themselves:
 * their writes are posted to the window's thread and dropped once the window is closed. When the
 * status thread sees the run's end, it reports it, wakes the table thread and returns, and the
 * button turns to Close.
 */
#include "ui/progressdlg.h"

#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <string>

#include "foundations/program_globals.h"
#include "ui/dialog_style.h"
#include "ui/gui_thread.h"
#include "ui/qt_text.h"

namespace {

// The one button's two faces; its click acts by the face it shows. Alt+S and Alt+C press it.
const QString kStopText = QStringLiteral("&Stop");
const QString kCloseText = QStringLiteral("&Close");

QLabel* RightAlignedLabel(const char* text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The status thread looks again this often; the engine's waits for its turns cost no more.
constexpr auto kStatusPollPause = std::chrono::milliseconds(1);

}  // namespace

// The division is done in double so a part below the whole is not truncated to 0 before scaling:
// done 3, total 8, scale 50 gives 0.375 * 50 = 18.75, shown as 18.
int ProgressPercent(int done, int total, int scale)
{
    if (total <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * scale);
}

// The target is held by reference and called from the table thread until the destructor's
// EndThreads, so it must outlive this window.
CProgressDlg::CProgressDlg(RecoveredItemsTarget& target, QWidget* parent)
    : QDialog(parent), m_target(target)
{
    setWindowTitle("Kelvora Tablewright Progress");
    setFont(QFont("Verdana", 8));

    m_progressBar = new QProgressBar;
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_stPercent = RightAlignedLabel("0%");
    m_stPercent->setMinimumWidth(40);
    m_btnStop = new QPushButton(kStopText);
    auto* top = new QHBoxLayout;
    top->addWidget(m_progressBar, 1);
    top->addWidget(m_stPercent);
    top->addWidget(m_btnStop);

    m_stDbName = new QLabel;
    m_stFormat = new QLabel;
    m_stTablesFound = new QLabel("0 (0)");
    m_stUnnamed = new QLabel("0");
    m_listStatus = new QListWidget;
    m_listStatus->setSelectionMode(QAbstractItemView::NoSelection);
    auto* details = new QGroupBox("Progress details");
    auto* form = new QFormLayout;
    form->addRow(RightAlignedLabel("Database Name : "), m_stDbName);
    form->addRow(RightAlignedLabel("Storage Format : "), m_stFormat);
    form->addRow(RightAlignedLabel("Tables Found : "), m_stTablesFound);
    form->addRow(RightAlignedLabel("Unnamed Table :"), m_stUnnamed);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->addLayout(form);
    detailsLayout->addWidget(m_listStatus, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(details, 1);
    resize(440, 400);

    connect(m_btnStop, &QPushButton::clicked, this, [this] { OnBnClickedStop(); });
    // Once the run has ended the button reads Close, and Enter or Escape close the window.
    ApplyDialogStyle(this, DialogKeys{.m_fnFinish = [this] {
                         return m_btnStop->text() == kCloseText ? m_btnStop : nullptr;
                     }});
    // Called last because the threads it starts post writes to the labels and list built above.
    OnInitDialog();
}

CProgressDlg::~CProgressDlg()
{
    // The threads capture this, so they are joined before any member is destroyed.
    EndThreads();
}

void CProgressDlg::OnInitDialog()
{
    m_stPercent->setText("0%");
    // A run that ends before any percentage is shown ends at 0, not at an empty bar's -1.
    m_progressBar->setValue(0);
    m_btnStop->setText(kStopText);
    // Taken before the threads start, since both dereference m_pProgInfo from their first pass.
    m_pProgInfo = g_objProgressInfo.GetProgressInfo();
    m_hTblThread = std::jthread([this](std::stop_token stop) { UpdateProgTblThread(stop); });
    m_hStatusThread = std::jthread([this](std::stop_token stop) { UpdateProgStatusThread(stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CProgressDlg::EndThreads()
{
    // Each thread is asked to stop and then joined; the table thread's wait takes the stop token,
    // which is what lets its join return.
    for (std::jthread* thread : {&m_hTblThread, &m_hStatusThread}) {
        thread->request_stop();
        if (thread->joinable())
            thread->join();
    }
}

void CProgressDlg::done(int result)
{
    // Set before QDialog::done so that posts still queued for the window find it and write
    // nothing.
    m_bClosed = true;
    QDialog::done(result);
}

void CProgressDlg::PostPercent(int percent)
{
    // m_bFinished keeps the 100 already shown, and m_bHalted keeps the value that "Recovery
    // stopped at" reported.
    PostToWindow(this, [this, percent] {
        // Once the run has ended, the bar keeps the percentage it ended at.
        if (m_bClosed || m_bFinished || m_bHalted)
            return;
        m_progressBar->setValue(percent);
        m_stPercent->setText(QString::number(percent) + "%");
    });
}

void CProgressDlg::PostText(QLabel* label, const std::string& text)
{
    PostToWindow(this, [this, label, text] {
        if (!m_bClosed)
            label->setText(Qs(text));
    });
}

void CProgressDlg::PostStatusLine(const std::string& line)
{
    PostToWindow(this, [this, line] {
        if (!m_bClosed)
            m_listStatus->insertItem(0, Qs(line));
    });
}

// Failed is checked first, so a run whose flags say both failed and stopped reads as Failed.
std::optional<CProgressDlg::RunEnd> CProgressDlg::RunEndOf(const CProgressInfo& info)
{
    if (info.m_bFailed)
        return RunEnd::Failed;
    if (info.m_bStop)
        return RunEnd::Stopped;
    if (info.m_bDone)
        return RunEnd::Completed;
    return std::nullopt;
}

void CProgressDlg::PostRunEnd(RunEnd end, bool statusLine)
{
    PostToWindow(this, [this, end, statusLine] {
        // Both threads report the end; a stopped or failed run is told once.
        if (m_bClosed || m_bHalted)
            return;
        switch (end) {
        case RunEnd::Completed:
            if (!m_bFinished) {
                // Skipped when ShowRecoveryFinished has already shown 100, so the bar never moves
                // back.
                m_progressBar->setValue(75);
                m_stPercent->setText("75%");
            }
            if (statusLine)
                m_listStatus->insertItem(0, "Recovery Completed");
            break;
        case RunEnd::Stopped:
            m_bHalted = true;
            // The bar's value is final here because PostPercent ignores everything once m_bHalted
            // is set.
            m_listStatus->insertItem(
                0, QString("Recovery stopped at %1%").arg(m_progressBar->value()));
            break;
        case RunEnd::Failed:
            // The status thread has listed the reason as the run's last line.
            m_bHalted = true;
            break;
        }
        m_btnStop->setText(kCloseText);
    });
}

// Writes directly rather than posting, so it must run on the window's thread; m_bFinished then
// keeps later posts from lowering the 100.
void CProgressDlg::ShowRecoveryFinished()
{
    if (m_bClosed)
        return;
    m_bFinished = true;
    m_btnStop->setText(kCloseText);
    m_progressBar->setValue(100);
    m_stPercent->setText("100%");
}

void CProgressDlg::UpdateProgTblThread(std::stop_token stop)
{
    CProgressInfo& info = *m_pProgInfo;
    std::string lastTablesFound;
    std::string lastUnnamed;
    // Starts at -1 so the first percentage, even 0, is posted.
    int lastPercent = -1;
    bool tablePhase = true;
    while (info.WaitRecoveryTblEvent(stop)) {
        // Reset before the counters are read, so a signal arriving during this pass wakes the next
        // one.
        info.ResetRecoveryTblEvent();
        if (tablePhase) {
            if (const std::optional<RunEnd> end = RunEndOf(info)) {
                // After the end, the counters are no longer read, but the loop goes on taking
                // posted tables and queries until stopped.
                tablePhase = false;
                PostRunEnd(*end, false);
                info.SetReadPageEvent();
            } else {
                const int total = info.m_nTotalTables;
                // Done is clamped to total: 9 done of 8 shows "8 (8)" and 50%, not 56%.
                if (info.m_nTablesDone > total)
                    info.m_nTablesDone = total;
                const int done = info.m_nTablesDone;
                std::string tablesFound = std::to_string(done) + " (" + std::to_string(total) + ")";
                // Only changed text is posted, which keeps the window's queue short while the
                // engine signals often.
                if (tablesFound != lastTablesFound)
                    PostText(m_stTablesFound, lastTablesFound = std::move(tablesFound));
                std::string unnamed = std::to_string(info.m_nUnnamedTables.load());
                if (unnamed != lastUnnamed)
                    PostText(m_stUnnamed, lastUnnamed = std::move(unnamed));
                if (const int percent = ProgressPercent(done, total, 50); percent != lastPercent)
                    PostPercent(lastPercent = percent);
            }
        }
        // Whatever the phase: a table or query posted is taken exactly once and acknowledged.
        info.TakePosted([this](Table* table) { m_target.AddTableToTree(table); },
                        [this](Queries* query) { m_target.AddQueryToTree(query); });
    }
}

void CProgressDlg::UpdateProgStatusThread(std::stop_token stop)
{
    CProgressInfo& info = *m_pProgInfo;
    std::string lastStatus;
    std::string lastName;
    std::string lastVersion;
    int lastPercent = -1;
    bool pagePhaseOver = false;
    while (!stop.stop_requested()) {
        // Reset at the top of each pass, before the flags and counters are read.
        info.ResetUpdateProgStatusEvent();
        const std::optional<RunEnd> end = RunEndOf(info);
        // A failed run still says why and of which file.
        if (!end || *end == RunEnd::Failed) {
            if (std::string status = info.m_strStatus.load(); status != lastStatus)
                PostStatusLine(lastStatus = std::move(status));
            if (std::string name = info.m_strDBName.load(); name != lastName)
                PostText(m_stDbName, lastName = std::move(name));
        }
        if (end) {
            PostRunEnd(*end, true);
            // Wakes the table thread so it sees the end too and posts its own report.
            info.SetRecoveryTblEvent();
            info.SetReadPageEvent();
            return;
        }
        if (std::string version = info.m_strDBVersion.load(); version != lastVersion)
            PostText(m_stFormat, lastVersion = std::move(version));
        if (!pagePhaseOver) {
            const int read = info.m_nPagesRead;
            const int total = info.m_nTotalPages;
            // Pages fill a quarter of the bar: 40 of 160 pages gives 0.25 * 25 = 6.25, shown as 6.
            if (const int percent = ProgressPercent(read, total, 25); percent != lastPercent)
                PostPercent(lastPercent = percent);
            // read > 0 keeps a total still 0 at start from ending the page phase; once over, the
            // counters are zeroed and no page percentage is posted again.
            if (read > 0 && read == total) {
                pagePhaseOver = true;
                info.m_nTotalPages = 0;
                info.m_nPagesRead = 0;
            }
        }
        info.SetReadPageEvent();
        std::this_thread::sleep_for(kStatusPollPause);
    }
}

void CProgressDlg::OnBnClickedStop()
{
    const QString text = m_btnStop->text();
    // The Stop face only raises the stop flag; the threads then report Stopped, and that report
    // turns the button to Close.
    if (text == kStopText) {
        m_pProgInfo->m_bStop = true;
        return;
    }
    if (text != kCloseText)
        return;
    // The run's status is cleared only when the scan thread has ended, so a scan still running
    // keeps its flags.
    if (!m_target.RecoveryRunning()) {
        m_pProgInfo->ResetRunStatus();
        m_pProgInfo->m_strDBVersion.clear();
    }
    accept();
}
