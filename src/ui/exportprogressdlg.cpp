#include "ui/exportprogressdlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>

#include "export/queries.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "ui/dialog_style.h"
#include "ui/export_statistics.h"
#include "ui/gui_thread.h"
#include "ui/qt_text.h"
#include "ui/morvanedlg.h"
#include "ui/progressdlg.h"

namespace {

std::string g_strStatisticsFolderForTesting;

void Trace(const std::string& line)
{
    ExecutionLog::WriteLog(0, 0, line, false);
}

std::string StatisticsFilePath()
{
    const std::string folder =
        g_strStatisticsFolderForTesting.empty() ? std::string(g_szAppPath) : g_strStatisticsFolderForTesting;
    return folder + std::string(kExportStatisticsFileName);
}

}  // namespace

void ExportProgressDlg::SetStatisticsFolderForTesting(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    g_strStatisticsFolderForTesting = std::move(folder);
}

ExportProgressDlg::ExportProgressDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Kelvora Tablewright Export");
    setFont(QFont("Verdana", 8));

    m_progressExport = new QProgressBar;
    m_progressExport->setRange(0, 100);
    m_progressExport->setTextVisible(false);
    m_stExportPercent = new QLabel("0 %");
    m_stExportPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_stExportPercent->setMinimumWidth(40);
    m_btnExportStop = new QPushButton("Stop");
    auto* top = new QHBoxLayout;
    top->addWidget(m_progressExport, 1);
    top->addWidget(m_stExportPercent);
    top->addWidget(m_btnExportStop);

    m_listExportStatus = new QListWidget;
    m_listExportStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listStats = new QTableWidget;
    m_listStats->verticalHeader()->hide();
    m_listStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listStats->hide();
    m_btnExportOk = new QPushButton("OK");
    m_btnExportOk->hide();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_btnExportOk);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_listExportStatus, 1);
    layout->addWidget(m_listStats, 1);
    layout->addLayout(bottom);
    resize(540, 340);

    connect(m_btnExportStop, &QPushButton::clicked, this, [this] { OnBnClickedStop(); });
    connect(m_btnExportOk, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
    ApplyDialogStyle(this);

    m_hThread = std::thread([this] { ExportThread(); });
}

ExportProgressDlg::~ExportProgressDlg()
{
    if (m_hThread.joinable())
        m_hThread.join();
}

bool ExportProgressDlg::AskStop()
{
    return QMessageBox::question(this, "Kelvora Tablewright",
                                 "Are you sure you want stop the export process ?",
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ExportProgressDlg::OnBnClickedStop()
{
    if (AskStop())
        g_objProgressInfo.m_bStop = true;
}

void ExportProgressDlg::OnBnClickedOk()
{
    g_objProgressInfo.m_bStop = false;
    g_objProgressInfo.m_bDone = false;
    if (CMorvaneDlg* main = g_pMainDlg)
        main->m_btnExport->setEnabled(true);
    accept();
}

void ExportProgressDlg::closeEvent(QCloseEvent* event)
{
    const CMorvaneDlg* main = g_pMainDlg;
    if (main && main->m_bExportRunning && !m_bWorkerEnded) {
        if (!AskStop()) {
            event->ignore();
            return;
        }
        g_objProgressInfo.m_bStop = true;
        // The worker writes into this window to its end: keep serving it while waiting.
        while (!m_bWorkerEnded)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    event->accept();
    reject();
}

void ExportProgressDlg::PostLine(const std::string& line)
{
    PostToWindow(this, [this, line] { m_listExportStatus->insertItem(0, Qs(line)); });
}

void ExportProgressDlg::PostPercent(int percent)
{
    PostToWindow(this, [this, percent] {
        m_progressExport->setValue(percent);
        m_stExportPercent->setText(QString::number(percent) + "%");
    });
}

void ExportProgressDlg::ShowStatisticsView()
{
    m_btnExportOk->show();
    m_listStats->show();
    m_listExportStatus->hide();
    m_progressExport->hide();
    m_btnExportStop->hide();
    m_stExportPercent->hide();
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

template <class Export>
void ExportProgressDlg::ExportItem(const std::string& name, Export&& exportIt)
{
    PostLine("Export started  : " + name);
    Trace("Export started  : " + name);
    exportIt();
    PostLine("Export completed : " + name);
    Trace("Export completed : " + name);
}

void ExportProgressDlg::ExportThread()
{
    CMorvaneDlg& main = *g_pMainDlg;
    CProgressInfo& info = g_objProgressInfo;
    CMdbRecovery& engine = main.m_objMdbRecovery;
    const int exportType = main.m_nExportType;
    const std::string destination = main.m_strDestFolder;
    const std::vector<Table*> tables = main.m_vSelTables;
    const std::vector<Queries*> queries = main.m_vSelQueries;

    PostToWindow(this, [this] {
        m_btnExportOk->hide();
        m_listStats->hide();
        m_btnExportStop->setEnabled(true);
        m_listExportStatus->show();
        m_progressExport->show();
        m_btnExportStop->show();
        m_stExportPercent->show();
    });

    const bool toAccess = exportType == kExportAccdb || exportType == kExportMdb;
    if (toAccess) {
        // A failed creation is reported by the engine; each table export then fails on its own.
        if (exportType == kExportAccdb)
            engine.CreateExportACCDB(destination);
        else
            engine.CreateExportMDB(destination);
    }
    PostLine("Export Database started...");
    Trace("Export Database started...");

    const int tableCount = static_cast<int>(tables.size());
    for (int i = 0; i < tableCount; ++i) {
        if (info.m_bStop)
            break;
        Table* table = tables[i];
        if (!table || table->m_strName.empty())
            continue;
        ExportItem(table->m_strName, [&] {
            if (toAccess)
                engine.ExportTableToMSAccess(table);
            else
                engine.ExportTableToCSV(table);
        });
        PostPercent(ProgressPercent(i + 1, tableCount, 75));
        if (!toAccess)
            info.m_bDone = true;
    }
    if (toAccess) {
        engine.close_Export_To_MSAccessDB();
    } else {
        const int queryCount = static_cast<int>(queries.size());
        for (int j = 0; j < queryCount; ++j) {
            if (info.m_bStop)
                break;
            Queries* query = queries[j];
            if (!query || query->m_strQuery.empty())
                continue;
            ExportItem(query->m_strName, [&] { engine.ExportQueryToFile(query); });
            PostPercent(75 + ProgressPercent(j + 1, queryCount, 25));
            info.m_bDone = true;
        }
    }

    PostPercent(100);
    info.m_bDone = true;
    PostLine(!info.m_bStop || tables.empty() ? "Export completed Successfully..."
                                             : "Export Aborted by user...");
    PostToWindow(this, [this] { m_btnExportStop->setEnabled(false); });
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const std::vector<ExportStatisticsRow> rows = CollectExportStatistics(tables);
    PostToWindow(this, [this, rows] {
        ShowStatisticsView();
        for (const ExportStatisticsRow& row : rows) {
            const int at = m_listStats->rowCount();
            m_listStats->insertRow(at);
            m_listStats->setItem(at, 0, new QTableWidgetItem(Qs(row.m_strName)));
            auto* count = new QTableWidgetItem(QString::number(row.m_nRows));
            count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_listStats->setItem(at, 1, count);
        }
    });
    WriteExportStatistics(StatisticsFilePath(), FormatExportStatistics(destination, rows));

    main.m_bExportRunning = 0;
    g_bExportDeletedRecords = 0;
    m_bWorkerEnded = true;
}
