/*
 * Runs the main window. The user names an Access file, and Recover scans it on a worker thread
 * behind a modal progress window, while the tables and queries the engine hands over are added to
 * the tree through posts to the window's thread. Choosing a table starts a page load on a second
 * worker, which reads one page of records and posts the headings and rows to the list; Next and
 * Prev walk the pages through a stack of saved page starts. g_bSelLock holds off tree changes and
 * paging while a page loads, and m_bRecoverRunning and m_bExportRunning make BusyGuard refuse
 * commands while either job runs. Export opens the option dialog and then the export progress
 * window, and is enabled only while the path box names the file whose recovery is shown.
 */
#include "ui/morvanedlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QThread>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>

#include "export/queries.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "ui/dialog_style.h"
#include "ui/exportprogressdlg.h"
#include "ui/folder_picker.h"
#include "ui/gui_thread.h"
#include "ui/qt_text.h"
#include "ui/open_web_page.h"
#include "ui/progressdlg.h"
#include "ui/single_instance.h"
#include "ui/splashscreen.h"
#include "ui/tree_nodes.h"
#include "ui/typed_path.h"
#include "ui/ui_settings.h"

// The main window of the current run, set by InitControls and cleared by the destructor only while
// it still points at that window.
CMorvaneDlg* g_pMainDlg = nullptr;
// The table or query node whose content is shown. While g_bSelLock is 1, a selection elsewhere is
// put back to it, and BuildEmptyTree resets it to null because the items it could point at are
// deleted.
QTreeWidgetItem* g_hLastItem = nullptr;

namespace {

// Shown by BusyGuard; when both run flags are set, the recovery text is the one chosen.
constexpr char kRecoverBusy[] = "Recover operation is in progress..Pls wait, or cancel that operation";
constexpr char kExportBusy[] = "Export operation is in progress..Pls wait, or cancel that operation";
// The caption of the window's message boxes, built once from the product name.
const QString kWindowCaption = Qs(ui_settings::kProductName);
// The file dialog shows the patterns it filters by after the name itself.
constexpr char kAccessFileFilter[] = "Microsoft Access Database Files (*.mdb *.accdb)";

// Writes one progress line to the execution log.
void Trace(std::string_view line)
{
    ExecutionLog::WriteLog(0, 0, line, false);
}

// The tree's pictures, in the order of their image numbers.
enum TreeImage { kImageRoot = 0, kImageTables = 1, kImageTable = 2, kImageQueries = 4 };

// Maps an image number to a standard icon of the style. kImageTable has no case of its own, so it
// and any other number get the plain file icon.
QIcon TreeIcon(const QStyle* style, int image)
{
    switch (image) {
    case kImageRoot:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case kImageTables:
        return style->standardIcon(QStyle::SP_DirIcon);
    case kImageQueries:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

// The item data role that holds a node's kind (Qt::UserRole holds its table or query).
constexpr int kNodeKindRole = Qt::UserRole + 1;

// The kind is stored as an int under its own role, which leaves Qt::UserRole free for the item's
// table or query address.
void SetNodeKind(QTreeWidgetItem* item, TreeNodeKind kind)
{
    item->setData(0, kNodeKindRole, static_cast<int>(kind));
}

// An item never given a kind holds an invalid variant, so it matches no kind instead of reading as
// kind 0.
bool IsNodeOfKind(const QTreeWidgetItem* item, TreeNodeKind kind)
{
    const QVariant stored = item->data(0, kNodeKindRole);
    return stored.isValid() && stored.toInt() == static_cast<int>(kind);
}

// Height of a one-line item of `view` in its font, as its style draws it.
int ItemRowHeight(const QAbstractItemView* view)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.features = QStyleOptionViewItem::HasDisplay;
    // A sample with both an ascender and a descender, so the measured height covers the font's
    // full line.
    option.text = "Xg";
    return view->style()
        ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view)
        .height();
}

// Reads back the address that the tree's Add methods stored under Qt::UserRole. The caller must
// ask for the type that was stored, because reinterpret_cast checks nothing. A null item, or an
// item without that data, gives null.
template <class T>
T* ItemPointer(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<T*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// The banner across the top, painted at the width it is given: the gradient fills the width,
// the text keeps its size.
class Banner : public QFrame {
public:
    // A boxed frame with a fixed height of 90 pixels, which holds the two text rows painted at y 0
    // to 60 and y 60 to 84.
    Banner()
    {
        setFrameShape(QFrame::Box);
        setFixedHeight(90);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter is scoped so that it has ended before QFrame paints the border on the
            // same widget.
            QPainter painter(this);
            // The gradient runs horizontally from x 0 to the current width, so a resize stretches
            // the colours but not the text.
            QLinearGradient gradient(0, 0, width(), 0);
            gradient.setColorAt(0, QColor(16, 52, 96));
            gradient.setColorAt(1, QColor(40, 120, 170));
            painter.fillRect(rect(), gradient);
            painter.setPen(Qt::white);
            painter.setFont(QFont("Verdana", 22, QFont::Bold));
            // The title sits on the bottom edge of the top 60 pixels, 24 pixels in; the subtitle
            // hangs from y 60, 26 pixels in.
            painter.drawText(QRect(24, 0, width(), 60), Qt::AlignLeft | Qt::AlignBottom,
                             "Kelvora Tablewright");
            painter.setFont(QFont("Verdana", 10));
            painter.drawText(QRect(26, 60, width(), 24), Qt::AlignLeft | Qt::AlignTop,
                             "Recovers the tables, records and queries of damaged Access databases");
        }
        QFrame::paintEvent(event);  // the border
    }
};

}  // namespace

// Builds the about box from the build settings: one centred line each for the product line, the
// web address and the rights line, with any empty one skipped.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About Us ");
    setFont(QFont("Verdana", 8));
    auto* layout = new QVBoxLayout(this);
    const std::string rightsLine = "\u00a9 " + std::string(ui_settings::kBuildYear) + " " +
                                   std::string(ui_settings::kRightsHolder);
    for (std::string_view line : {ui_settings::kProductLine, ui_settings::kProductWebAddress,
                                  std::string_view(rightsLine)}) {
        if (line.empty())
            continue;  // no address set for this build
        auto* label = new QLabel(Qs(line));
        label->setAlignment(Qt::AlignCenter);
        // Plain text, so that no setting can be read as rich-text markup.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    auto* ok = new QPushButton("&OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);
    // Colours only, no key filter: Enter presses OK and Escape closes the box.
    ApplyWindowColours(this);
}

// The export option dialog is parented to this window. The engine gets this window both as its
// message sink and as its export settings, so the engine's messages and its deleted-records
// question are answered here.
CMorvaneDlg::CMorvaneDlg(QWidget* parent) : QDialog(parent), m_dlgExportOption(this)
{
    BuildControls();
    m_objMdbRecovery.SetMessageSink(this);
    m_objMdbRecovery.SetExportSettings(this);
}

// Answers the engine from the global choice; only the value 1 counts as yes.
bool CMorvaneDlg::GetExportDeletedRecords() const
{
    return g_bExportDeletedRecords == 1;
}

void CMorvaneDlg::ShowMessage(std::string_view text)
{
    // The text is converted once, and the lambda keeps its own copy of it for whichever thread
    // runs it.
    const QString message = Qs(text);
    auto show = [this, message] {
        QMessageBox::warning(this, kWindowCaption, message);
    };
    // From the window's own thread, a blocking queued call would wait on itself for ever, so that
    // thread shows the box directly. A worker instead stays blocked until the user closes the box.
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
}

CMorvaneDlg::~CMorvaneDlg()
{
    // Every worker ends before the objects it uses go: the engine, the tree, the list.
    if (m_pProgInfo && m_bRecoverRunning)
        m_pProgInfo->m_bStop = true;
    if (m_hScanThread.joinable())
        m_hScanThread.join();
    if (m_hDisplayThread.joinable())
        m_hDisplayThread.join();
    // The progress window goes only after both threads have ended, because the scan's final post
    // reads it.
    m_pProgressDlg.reset();
    // Clears the global only if no other window has taken it since.
    if (g_pMainDlg == this)
        g_pMainDlg = nullptr;
}

// Creates every widget and layout and connects the signals. The engine, the log and the starting
// state are set up later, by OnInitDialog and InitControls.
void CMorvaneDlg::BuildControls()
{
    setWindowTitle(Qs(ui_settings::kProductLine));
    // Title, system menu, minimise and close only: the window gets no maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(QFont("Verdana", 8));

    auto* menuBar = new QMenuBar(this);
    QMenu* actions = menuBar->addMenu("&Actions");
    m_menuBrowse = actions->addAction("&Browse", this, [this] { OnBnClickedBrowse(); });
    m_menuExport = actions->addAction("&Export", this, [this] { OnBnClickedExport(); });
    actions->addSeparator();
    actions->addAction("E&xit", this, [this] { close(); });
    QMenu* help = menuBar->addMenu("&Help");
    help->addAction("&About Us", this, [this] { OnHelpAboutus(); });
    // Help and Support are hidden when the build sets no page address for them.
    help->addAction("&Help", this, [this] { OnHelpHelp(); })
        ->setVisible(!ui_settings::kHelpPageAddress.empty());
    help->addAction("&Support", this, [this] { OnHelpSupport(); })
        ->setVisible(!ui_settings::kSupportPageAddress.empty());

    auto* banner = new Banner;

    // The file's path may be typed or pasted as well as browsed to; Recover takes it.
    m_editFilePath = new QLineEdit;
    m_btnBrowse = new QPushButton("&Browse");
    m_btnRecover = new QPushButton("&Recover");
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel("Select MS-Access File :"));
    fileRow->addWidget(m_editFilePath, 1);
    fileRow->addWidget(m_btnBrowse);
    fileRow->addWidget(m_btnRecover);
    // Names the file whose recovery is shown while the box names another one.
    m_stShownFile = new QLabel;
    m_stShownFile->setTextFormat(Qt::PlainText);
    m_stShownFile->setWordWrap(true);
    // A long path is cut rather than widening the window.
    m_stShownFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Hidden until UpdateExportCommands finds that the box names a different file from the
    // recovered one.
    m_stShownFile->hide();

    m_objTreeCtrl = new QTreeWidget;
    m_objTreeCtrl->setHeaderHidden(true);
    m_objTreeCtrl->setColumnCount(1);
    // Long column texts scroll sideways instead of being cut.
    m_objTreeCtrl->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Because the last section does not stretch, the column keeps its content width, and the
    // horizontal scroll bar appears instead.
    m_objTreeCtrl->header()->setStretchLastSection(false);

    m_btnPrev = new QPushButton("< &Prev");
    m_btnNext = new QPushButton("&Next >");
    m_stTableName = new QLabel;
    // A long name is cut rather than widening the record side, which would move the splitter.
    m_stTableName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_stDisplaying = new QLabel("0");
    m_stPageNo = new QLabel;
    auto* pagingBox = new QGroupBox;
    auto* paging = new QHBoxLayout(pagingBox);
    paging->setContentsMargins(4, 2, 4, 2);
    paging->addWidget(m_btnPrev);
    paging->addWidget(new QLabel("Table Name :"));
    paging->addWidget(m_stTableName, 1);
    paging->addWidget(new QLabel("Displaying :"));
    paging->addWidget(m_stDisplaying);
    paging->addWidget(new QLabel("Records Of Page :"));
    paging->addWidget(m_stPageNo);
    paging->addWidget(m_btnNext);

    m_listRecords = new QTableWidget;
    m_listRecords->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listRecords->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listRecords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control; the arrows move in the list.
    m_listRecords->setTabKeyNavigation(false);
    m_listRecords->setShowGrid(true);
    m_listRecords->verticalHeader()->hide();
    // One line of text per record, as tall as the style draws an item of the list's font.
    m_listRecords->verticalHeader()->setMinimumSectionSize(1);
    // The default row height follows the style, so exactly one line fits; a minimum of 1 lets the
    // height go below the header's own minimum.
    m_listRecords->verticalHeader()->setDefaultSectionSize(ItemRowHeight(m_listRecords));
    m_editQuery = new QPlainTextEdit;
    m_editQuery->setReadOnly(true);
    m_editQuery->setTabChangesFocus(true);
    // The record list and the query text share one place; one of them is shown at a time.
    auto* records = new QGridLayout;
    records->addWidget(m_listRecords, 0, 0);
    // Both widgets share cell 0,0; ShowQueryText hides one, so the other fills the place.
    records->addWidget(m_editQuery, 0, 0);

    auto* right = new QVBoxLayout;
    right->addWidget(pagingBox);
    right->addLayout(records, 1);
    auto* recordSide = new QWidget;
    recordSide->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    // The user can widen the tree for long table and column names.
    m_splitBody = new QSplitter(Qt::Horizontal);
    // Neither side can be dragged down to nothing.
    m_splitBody->setChildrenCollapsible(false);
    m_splitBody->addWidget(m_objTreeCtrl);
    m_splitBody->addWidget(recordSide);
    // Extra width on a resize goes to the record side; 240 and 700 are the starting widths in
    // pixels.
    m_splitBody->setStretchFactor(1, 1);
    m_splitBody->setSizes({240, 700});

    m_btnExport = new QPushButton("&Export");
    m_btnExport->setMinimumWidth(160);
    auto* exportRow = new QHBoxLayout;
    exportRow->addStretch();
    exportRow->addWidget(m_btnExport);
    exportRow->addStretch();

    auto* maker = new QLabel("Kelvora Software");
    maker->setFrameShadow(QFrame::Sunken);
    maker->setFrameShape(QFrame::Panel);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(banner);
    layout->addLayout(fileRow);
    layout->addWidget(m_stShownFile);
    layout->addWidget(m_splitBody, 1);
    layout->addLayout(exportRow);
    layout->addWidget(maker);
    resize(960, 640);

    connect(m_btnBrowse, &QPushButton::clicked, this, [this] { OnBnClickedBrowse(); });
    connect(m_btnRecover, &QPushButton::clicked, this, [this] { OnBnClickedRecover(); });
    // textEdited fires only on the user's own edits, so setText in BrowseTo does not trigger this;
    // BrowseTo enables Recover itself.
    connect(m_editFilePath, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_btnRecover->setEnabled(!text.isEmpty()); });
    // Every change, whether typed or set by code, rechecks whether Export may run.
    connect(m_editFilePath, &QLineEdit::textChanged, this, [this] { UpdateExportCommands(); });
    connect(m_btnExport, &QPushButton::clicked, this, [this] { OnBnClickedExport(); });
    connect(m_btnPrev, &QPushButton::clicked, this, [this] { OnBnClickedPrev(); });
    connect(m_btnNext, &QPushButton::clicked, this, [this] { OnBnClickedNext(); });
    // Selection changes drive the record display. BuildEmptyTree and the selection lock block
    // these signals when they change the tree themselves.
    connect(m_objTreeCtrl, &QTreeWidget::itemSelectionChanged, this,
            [this] { OnTvnSelchangedTree(); });

    ApplyDialogStyle(this);
}

// Sets up logging, refuses a second copy, shows the splash screen and then resets the controls. It
// returns false only when the instance lock is already held, and in that case InitControls never
// runs.
bool CMorvaneDlg::OnInitDialog()
{
    ExecutionLog::InitAppPath();
    { ExecutionLog startLog; }
    Trace("Inside OnInitDialog Line no. 229");
    if (platform::AcquireInstanceLock(ui_settings::kInstanceName) ==
        platform::InstanceLock::AlreadyHeld) {
        QMessageBox::information(this, kWindowCaption,
                                 "An instance of application is already running. Please close "
                                 "the previous instance and re-launch the application");
        return false;
    }
    Trace(" if(GetLastError() == ERROR_ALREADY_EXISTS) Line no. 249");
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
    CSplashScreen::ShowSplashScreen(nullptr);
    // The program's events run meanwhile, so that the splash screen is painted and answers.
    CSplashScreen::WaitWhileShown();
    Trace("in Show Splash screen");
    InitControls();
    return true;
}

// Puts the window in its starting state. The tree is empty and the record list is in view. Export,
// Recover and both paging buttons are disabled, and no file or destination is set. Both run flags
// are cleared, and the global window and progress pointers are set.
void CMorvaneDlg::InitControls()
{
    BuildEmptyTree();
    Trace("m_objTreeCtrl.DeleteAllItems();");
    m_nListRow = 0;
    ShowQueryText(false);
    for (QPushButton* button : {m_btnExport, m_btnRecover, m_btnNext, m_btnPrev})
        button->setEnabled(false);
    for (QLabel* label : {m_stPageNo, m_stDisplaying, m_stTableName})
        label->clear();
    m_strDbFileName.clear();
    m_strRecoveredPath.clear();
    m_stShownFile->hide();
    m_strDestFolder.clear();
    m_nExportType = 0;
    m_nExportOption = 0;
    m_bRecoverRunning = 0;
    m_bExportRunning = 0;
    Trace("Initialize tree ctrl");
    g_pMainDlg = this;
    Trace("initialize global ptrs");
    // m_pProgInfo points at the shared progress record, whose stop, done and failed flags the
    // workers and this window read and set.
    m_pProgInfo = g_objProgressInfo.GetProgressInfo();
    Trace("Set local ptr to global variable");
    m_menuExport->setEnabled(false);
    Trace("EnableMenuItem(::GetMenu(AfxGetMainWnd()->m_hWnd),ID_ACTIONS_SAVE,MF_GRAYED); 403 ");
}

// Rebuilds the fixed skeleton: a root with the Tables and Queries folders, which the later table
// and query nodes hang from.
void CMorvaneDlg::BuildEmptyTree()
{
    // Signals are blocked, so clearing and refilling the tree fires no selection change and
    // therefore starts no page load.
    const QSignalBlocker quiet(m_objTreeCtrl);
    m_objTreeCtrl->clear();
    const QStyle* look = style();
    m_hTreeRoot = new QTreeWidgetItem(QStringList{Qs(kTreeRootText)});
    m_hTreeRoot->setIcon(0, TreeIcon(look, kImageRoot));
    SetNodeKind(m_hTreeRoot, TreeNodeKind::Root);
    m_objTreeCtrl->addTopLevelItem(m_hTreeRoot);
    m_hTablesItem = new QTreeWidgetItem(m_hTreeRoot, QStringList{Qs(kTreeTablesText)});
    m_hTablesItem->setIcon(0, TreeIcon(look, kImageTables));
    SetNodeKind(m_hTablesItem, TreeNodeKind::TablesFolder);
    m_hQueriesItem = new QTreeWidgetItem(m_hTreeRoot, QStringList{Qs(kTreeQueriesText)});
    m_hQueriesItem->setIcon(0, TreeIcon(look, kImageQueries));
    SetNodeKind(m_hQueriesItem, TreeNodeKind::QueriesFolder);
    m_hTreeRoot->setExpanded(true);
    // The cleared items are deleted, so the last shown node cannot be kept.
    g_hLastItem = nullptr;
}

void CMorvaneDlg::ClearRecordList()
{
    // clearContents alone would keep the row and column counts; both are set to zero, so the next
    // table's headings start fresh.
    m_listRecords->clearContents();
    m_listRecords->setRowCount(0);
    m_listRecords->setColumnCount(0);
}

void CMorvaneDlg::ShowQueryText(bool show)
{
    m_editQuery->setVisible(show);
    m_listRecords->setVisible(!show);
}

void CMorvaneDlg::SetExportCommandsEnabled(bool enabled)
{
    m_btnExport->setEnabled(enabled);
    m_menuExport->setEnabled(enabled);
}

void CMorvaneDlg::UpdateExportCommands()
{
    // Export takes the recovered tables: it waits while the box names another file than theirs.
    const QString recovered = Qs(m_strRecoveredPath);
    // The box's text goes through FullTypedPath, the same conversion that BrowseTo used for the
    // path that ended up as the recovered one, so the same file compares equal.
    const bool named = !recovered.isEmpty() && FullTypedPath(m_editFilePath->text()) == recovered;
    SetExportCommandsEnabled(named);
    // The note's text is set every time, but it is shown only when something was recovered and the
    // box names a different file.
    m_stShownFile->setText("Shown below: what was recovered from \"" + recovered +
                           "\". Export waits for Recover on the file named above.");
    m_stShownFile->setVisible(!recovered.isEmpty() && !named);
}

// While a recovery or an export runs, warns and returns false; otherwise waits out any page load
// and returns true.
bool CMorvaneDlg::BusyGuard()
{
    const char* message = m_bRecoverRunning ? kRecoverBusy : m_bExportRunning ? kExportBusy : nullptr;
    if (message) {
        QMessageBox::warning(this, QCoreApplication::applicationName(), message);
        return false;
    }
    // The commands that pass the guard use the engine's file and the record list: a page that
    // is still loading is let finish first.
    WaitForPageLoad();
    return true;
}

void CMorvaneDlg::WaitForPageLoad()
{
    if (m_hDisplayThread.joinable())
        m_hDisplayThread.join();
    // Joining the loader still leaves its last posted change queued. Sending the window's posted
    // meta-calls runs that change now, so the list is complete when the caller goes on.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CMorvaneDlg::WaitForScanThread()
{
    if (m_hScanThread.joinable())
        m_hScanThread.join();
    // As in WaitForPageLoad: the scan's queued changes are run now, after its thread has ended.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// --- tree --------------------------------------------------------------------------------

void CMorvaneDlg::AddTableToTree(Table* table)
{
    // The node is described here, while the engine waits for this hand-over to be taken.
    std::optional<TableNode> node = DescribeTableNode(table);
    // A table for which DescribeTableNode gives nothing gets no node.
    if (!node)
        return;
    // Only the tree change is posted; it runs later on the window's thread, in order with the
    // other posts to this window.
    PostToWindow(this, [this, table, node = std::move(*node)] {
        if (!m_hTablesItem)
            return;
        const QStyle* look = style();
        auto* item = new QTreeWidgetItem(m_hTablesItem, QStringList{Qs(node.m_strName)});
        item->setIcon(0, TreeIcon(look, kImageTable));
        // The table's address is stored for ItemPointer, which the selection and paging code read
        // it back through.
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(table)));
        SetNodeKind(item, TreeNodeKind::Table);
        if (node.m_bBold) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
        }
        for (const std::string& text : node.m_vColumnTexts) {
            auto* column = new QTreeWidgetItem(item, QStringList{Qs(text)});
            column->setIcon(0, TreeIcon(look, kImageTable));
            // Column nodes also carry their table's address, even though selecting one shows
            // nothing.
            column->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(table)));
            SetNodeKind(column, TreeNodeKind::Column);
        }
        m_hTablesItem->setExpanded(true);
    });
}

void CMorvaneDlg::AddQueryToTree(Queries* query)
{
    std::optional<std::string> name = DescribeQueryNode(query);
    if (!name)
        return;
    // The same hand-over as for tables; the query's address is stored so that its text can be
    // shown when the node is selected.
    PostToWindow(this, [this, query, name = std::move(*name)] {
        if (!m_hQueriesItem)
            return;
        auto* item = new QTreeWidgetItem(m_hQueriesItem, QStringList{Qs(name)});
        item->setIcon(0, TreeIcon(style(), kImageQueries));
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(query)));
        SetNodeKind(item, TreeNodeKind::Query);
        m_hQueriesItem->setExpanded(true);
    });
}

void CMorvaneDlg::OnTvnSelchangedTree()
{
    // Nothing is displayed while a recovery or an export is using the engine's file.
    if (m_bRecoverRunning || m_bExportRunning)
        return;
    QTreeWidgetItem* selected = m_objTreeCtrl->currentItem();
    // While a page loads, any other selection is undone with signals blocked, so that putting it
    // back does not re-enter this handler.
    if (g_bSelLock == 1) {
        if (g_hLastItem && g_hLastItem != selected) {
            const QSignalBlocker quiet(m_objTreeCtrl);
            m_objTreeCtrl->setCurrentItem(g_hLastItem);
        }
        return;
    }
    if (!selected)
        return;
    // The root, the two folders and the column nodes show nothing.
    const bool isTable = IsNodeOfKind(selected, TreeNodeKind::Table);
    if (!isTable && !IsNodeOfKind(selected, TreeNodeKind::Query))
        return;

    // A query shows the text box, and a table shows the record list.
    ShowQueryText(!isTable);
    m_stTableName->setText(selected->text(0));
    // A query has no records to count; a table's count comes with its first page.
    m_stDisplaying->clear();

    // The node shown before is collapsed before the new one is expanded.
    if (g_hLastItem)
        g_hLastItem->setExpanded(false);
    g_hLastItem = selected;
    m_nListRow = 0;
    m_nCurPage = 1;
    m_stPageNo->setText("1");
    // The lock is held until the loader's final post clears it. A query loads nothing, so it
    // clears the lock below at once.
    g_bSelLock = 1;
    m_btnNext->setEnabled(false);
    m_btnPrev->setEnabled(false);
    selected->setExpanded(true);
    // The shared stop and done flags are cleared before the read starts.
    m_pProgInfo->m_bStop = false;
    m_pProgInfo->m_bDone = false;
    // A newly chosen table has no earlier pages, so Prev stays disabled.
    m_vPageStack.Clear();
    if (isTable) {
        Table* table = ItemPointer<Table>(selected);
        if (table)
            SetReadPosition(*table, {0, 0, 0});
        StartPageLoad();
    } else {
        const Queries* query = ItemPointer<Queries>(selected);
        m_editQuery->setPlainText(query ? Qs(query->m_strQuery) : QString());
        g_bSelLock = 0;
    }
}

// --- record list and paging ----------------------------------------------------------------

void CMorvaneDlg::StartPageLoad()
{
    Table* table = ItemPointer<Table>(g_hLastItem);
    // Assigning to a std::thread that is still joinable ends the program, so the previous loader
    // is joined first.
    if (m_hDisplayThread.joinable())
        m_hDisplayThread.join();
    // A null table still starts the thread, and that thread only clears the lock.
    m_hDisplayThread = std::thread([this, table] { DisplayRecordsThread(table); });
}

void CMorvaneDlg::DisplayRecordsThread(Table* table)
{
    if (!table) {
        PostToWindow(this, [] { g_bSelLock = 0; });
        return;
    }
    // The page's start is recorded before the read, so Next can push it and Prev can later return
    // to it.
    g_objCurPageStart = ReadPosition(*table);
    // The posted changes capture this copy of the columns rather than reading the table from the
    // window's thread.
    const std::vector<Column> columns = table->m_vColumns;
    // The headings are posted before the read, so they appear while the rows are still loading.
    PostToWindow(this, [this, columns] {
        ClearRecordList();
        m_listRecords->setColumnCount(static_cast<int>(columns.size()));
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            auto* heading = new QTableWidgetItem(QString::fromUtf8(columns[c].m_szName));
            heading->setTextAlignment(IsLeftAlignedColumn(columns[c].m_nType)
                                          ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            m_listRecords->setHorizontalHeaderItem(c, heading);
            m_listRecords->setColumnWidth(c, 180);
        }
    });

    std::vector<RecordPageRow> pageRows;
    // This thread's own current row: an export or a scan never reads through it.
    RowReadContext context;
    // Only a page that reached the table's last slot leaves nothing for "Next >".
    const bool slotsLeft = m_objMdbRecovery.ReadNextRecords(table, pageRows, context) == 1;
    // Each page row is turned into display texts here, off the window's thread.
    std::vector<RecordRow> rows;
    rows.reserve(pageRows.size());
    for (const RecordPageRow& values : pageRows)
        rows.push_back(RecordRowFromValues(values, columns));

    // The rows are moved into the post; m_nListRow counts up from 0 as each row is appended.
    PostToWindow(this, [this, columns, rows = std::move(rows), slotsLeft] {
        for (const RecordRow& row : rows) {
            const int at = m_nListRow++;
            m_listRecords->insertRow(at);
            for (int c = 0; c < static_cast<int>(row.m_vCells.size()); ++c) {
                auto* cell = new QTableWidgetItem(Qs(row.m_vCells[c]));
                cell->setTextAlignment(IsLeftAlignedColumn(columns[c].m_nType)
                                           ? Qt::AlignLeft | Qt::AlignVCenter
                                           : Qt::AlignRight | Qt::AlignVCenter);
                // A row marked deleted is drawn in red.
                if (row.m_bDeleted)
                    cell->setForeground(QColor(255, 0, 0));
                m_listRecords->setItem(at, c, cell);
            }
        }
        // The list is emptied by the headings post, so this count is the rows of this page only.
        m_stDisplaying->setText(QString::number(m_listRecords->rowCount()));
        m_stPageNo->setText(QString::number(m_nCurPage));
        // Prev needs a saved start of an earlier page; Next needs slots left after this page.
        m_btnPrev->setEnabled(!m_vPageStack.Empty());
        m_btnNext->setEnabled(slotsLeft);
        // Paging from the keyboard goes on from the paging button, once enabled (a disabled
        // button refuses the focus); a table chosen in the tree keeps the focus there, so
        // that the next key moves in the tree rather than paging the list.
        if (m_bPagingByKeyboard) {
            m_bPagingByKeyboard = false;
            QPushButton* paging = slotsLeft ? m_btnNext : m_btnPrev;
            if (paging->isEnabled())
                paging->setFocus();
        }
        // The lock is released in this last post, after the rows are in, so tree changes and
        // paging wait for the whole page.
        g_bSelLock = 0;
    });
}

// Ignored without a shown node or while a page loads. Otherwise pushes the start of the page shown
// now, so that Prev can return to it, and loads on from the table's current read position.
void CMorvaneDlg::OnBnClickedNext()
{
    if (!g_hLastItem || g_bSelLock)
        return;
    // Read before the buttons are disabled, because a disabled button loses the focus.
    m_bPagingByKeyboard = m_btnNext->hasFocus() || m_btnPrev->hasFocus();
    m_btnNext->setEnabled(false);
    m_btnPrev->setEnabled(false);
    m_vPageStack.PushPageStart(g_objCurPageStart);
    m_nListRow = 0;
    ++m_nCurPage;
    g_bSelLock = 1;
    StartPageLoad();
}

void CMorvaneDlg::OnBnClickedPrev()
{
    if (!g_hLastItem || g_bSelLock || m_vPageStack.Empty())
        return;
    Table* table = ItemPointer<Table>(g_hLastItem);
    if (!table)
        return;
    m_bPagingByKeyboard = m_btnNext->hasFocus() || m_btnPrev->hasFocus();
    m_btnNext->setEnabled(false);
    m_btnPrev->setEnabled(false);
    // The saved start of the earlier page becomes the table's read position, and the page number
    // goes down to match, for example from 3 to 2.
    m_vPageStack.PopInto(*table);
    m_nListRow = 0;
    --m_nCurPage;
    g_bSelLock = 1;
    StartPageLoad();
}

// --- file choice and recovery --------------------------------------------------------------

void CMorvaneDlg::OnBnClickedBrowse()
{
    if (!BusyGuard())
        return;
    Trace("In Side Browse file");
    const QString path = PickFile(this, kAccessFileFilter);
    if (path.isEmpty())
        return;
    // The chosen path goes through the same checks as a typed one.
    BrowseTo(path.toStdString());
}

bool CMorvaneDlg::BrowseTo(const std::string& typed)
{
    // A typed or pasted path must be what the file dialog could have given: an existing file.
    const QString full = FullTypedPath(Qs(typed));
    // FullTypedPath gives an empty text for input it cannot turn into a path; that case fails
    // quietly, with no message.
    if (full.isEmpty())
        return false;
    const QFileInfo chosen(full);
    if (!chosen.isFile()) {
        // The message gives the reason: the path is missing, is a folder, or is something else
        // that is not a regular file.
        const QString what = !chosen.exists() ? "The file \"" + Qs(typed) + "\" does not exist."
                             : chosen.isDir() ? "\"" + full + "\" is a folder, not an Access file."
                                              : "\"" + full + "\" is not a file.";
        QMessageBox::warning(this, kWindowCaption,
                             what +
                                 "\n\nPlease type the path of an MS-Access file or choose one "
                                 "with Browse.");
        m_editFilePath->setFocus();
        return false;
    }
    const std::string path = full.toStdString();
    // Nothing recovered stays in view, so nothing is left to export.
    m_strRecoveredPath.clear();
    UpdateExportCommands();
    m_btnNext->setEnabled(false);
    m_btnPrev->setEnabled(false);
    for (QLabel* label : {m_stDisplaying, m_stPageNo, m_stTableName})
        label->clear();
    BuildEmptyTree();
    m_nListRow = 0;
    // Nothing of the previous file stays in view.
    ClearRecordList();
    m_editQuery->clear();
    ShowQueryText(false);
    m_strDbFilePath = path;
    m_editFilePath->setText(Qs(path));
    // The name without its folder and last suffix, so "sales.backup.mdb" gives "sales.backup".
    // Recover later names the tree's root with it.
    m_strDbFileName = QFileInfo(Qs(path)).completeBaseName().toStdString();
    // Also stored in the shared progress record.
    m_pProgInfo->m_strDBName.store(m_strDbFileName);
    m_btnBrowse->setEnabled(true);
    m_btnRecover->setEnabled(true);
    m_menuBrowse->setEnabled(true);
    return true;
}

void CMorvaneDlg::OnBnClickedRecover()
{
    if (!BusyGuard())
        return;
    // A path typed since the last choice is chosen now, with the checks of a chosen one.
    if (m_editFilePath->text() != Qs(m_strDbFilePath) &&
        !BrowseTo(m_editFilePath->text().toStdString()))
        return;
    m_bRecoverRunning = 1;

    // The threads of the previous recovery go first, and with them anything they posted, so
    // that nothing of that run reaches the tree about to be rebuilt.
    if (m_hScanThread.joinable())
        m_hScanThread.join();
    if (m_pProgressDlg)
        m_pProgressDlg->EndThreads();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Dropped only after the queued posts have run, because the scan's finishing post reads
    // m_pProgressDlg.
    m_pProgressDlg.reset();

    BuildEmptyTree();
    m_nListRow = 0;
    ClearRecordList();
    for (QLabel* label : {m_stPageNo, m_stDisplaying, m_stTableName})
        label->clear();
    // The root is renamed to the file's base name before the scan adds tables under it.
    m_hTreeRoot->setText(0, Qs(m_strDbFileName));
    m_strRecoveredPath.clear();
    UpdateExportCommands();
    for (QPushButton* button : {m_btnNext, m_btnPrev, m_btnBrowse, m_btnRecover})
        button->setEnabled(false);
    m_menuBrowse->setEnabled(false);
    // The path box is locked while the scan runs; the scan's final post unlocks it together with
    // Browse and Recover.
    m_editFilePath->setEnabled(false);
    ShowQueryText(false);
    m_vSelTables.clear();

    m_pProgInfo->ResetRunStatus();

    Trace("ScanMDBThread Calling");
    // The thread starts before the progress window exists. Its posts run only in the event loop
    // that exec starts, by which time m_pProgressDlg is set.
    m_hScanThread = std::thread([this] { ScanMDBThread(); });
    m_pProgressDlg = std::make_unique<CProgressDlg>(*this);
    // exec blocks here in a local event loop, which also runs the scan thread's posts.
    m_pProgressDlg->exec();
}

void CMorvaneDlg::ScanMDBThread()
{
    Trace("Inside ScanMDBThread");
    PostToWindow(this, [this] { ClearRecordList(); });
    // The path is copied once, so the final post records the file that was actually scanned.
    const std::string path = m_strDbFilePath;
    // Only a scan that returns true marks the run done and tells the progress window that it
    // finished.
    if (m_objMdbRecovery.ScanMDB(path)) {
        Trace("ScanMDB Calling");
        m_pProgInfo->m_bDone = true;
        m_pProgInfo->SetRecoveryTblEvent();
        PostToWindow(this, [this] {
            if (m_pProgressDlg)
                m_pProgressDlg->ShowRecoveryFinished();
        });
    }
    // A file that could not be analysed has nothing to export; a stopped scan keeps the tables
    // it found.
    const bool failed = m_pProgInfo->m_bFailed.load();
    PostToWindow(this, [this, failed, path] {
        if (!failed)
            m_strRecoveredPath = path;
        UpdateExportCommands();
        m_btnBrowse->setEnabled(true);
        m_btnRecover->setEnabled(true);
        m_menuBrowse->setEnabled(true);
        m_editFilePath->setEnabled(true);
    });
    // Cleared last, after the final change has been posted.
    m_bRecoverRunning = 0;
}

// --- export, close, help -------------------------------------------------------------------

void CMorvaneDlg::OnBnClickedExport()
{
    if (!BusyGuard())
        return;
    m_vSelTables.clear();
    m_vSelQueries.clear();
    // Disabled, the button hands the focus on to the next control (the path box); a keyboard
    // user comes back to it afterwards.
    const bool hadFocus = m_btnExport->hasFocus();
    // Run on every way out, so Export is enabled again by the same rule that UpdateExportCommands
    // applies everywhere else.
    auto enableExport = [this, hadFocus] {
        UpdateExportCommands();
        if (hadFocus && m_btnExport->isEnabled())
            m_btnExport->setFocus();
    };
    m_btnExport->setEnabled(false);
    // Cancelling the options, or accepting them with no destination folder, starts no export.
    if (m_dlgExportOption.DoModal() != QDialog::Accepted || m_strDestFolder.empty()) {
        enableExport();
        return;
    }
    m_bExportRunning = 1;
    m_pProgInfo->m_bStop = false;
    m_pProgInfo->m_bDone = false;
    {
        // Scoped, so the progress window and its worker end before the flags are reset; its
        // constructor starts the export.
        ExportProgressDlg progress(this);
        progress.exec();
    }
    m_bExportRunning = 0;
    enableExport();
    // The shared flags are cleared again, so a stop or done left by the export does not carry over
    // to the next page load or recovery.
    m_pProgInfo->m_bStop = false;
    m_pProgInfo->m_bDone = false;
}

// Closing is refused with a warning while a job runs, just as any other command is; otherwise the
// user is asked Yes or No.
bool CMorvaneDlg::OnClose()
{
    if (!BusyGuard())
        return false;
    return QMessageBox::question(this, kWindowCaption,
                                 " Are you sure you want to close the application? ",
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CMorvaneDlg::closeEvent(QCloseEvent* event)
{
    if (!OnClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // done ends the modal exec in InitInstance with Rejected.
    done(QDialog::Rejected);
}

void CMorvaneDlg::OnHelpAboutus()
{
    CAboutDlg about(this);
    about.exec();
}

void CMorvaneDlg::OnHelpHelp()
{
    // Any exception from opening the page is swallowed, and nothing is shown.
    try {
        platform::OpenWebPage(ui_settings::kHelpPageAddress);
    } catch (...) {
    }
}

void CMorvaneDlg::OnHelpSupport()
{
    // As with Help, any failure to open the page is dropped without a message.
    try {
        platform::OpenWebPage(ui_settings::kSupportPageAddress);
    } catch (...) {
    }
}
