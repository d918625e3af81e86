/*
 * Runs the export-options dialog: the format, the content, the deleted-row switch, a destination
 * folder, and a check tree of the main window's tables and queries. DoModal resets every control
 * and rebuilds the tree from the main window before the dialog runs. Check propagation works in
 * two steps: the event filter records whether a mouse press or Space came first, and the tree's
 * itemChanged signal then applies the click or Space rules under m_bPropagating, so the check
 * marks they set do not start the rules again. UpdateExportButton enables the tree only once a
 * destination exists, and Export/Save only when something the format can write is ticked.
 * Export/Save checks the typed folder, makes the dated CSV folder for CSV, and hands the choices
 * and the selected Table and Queries pointers to g_pMainDlg.
 */
#include "ui/exportoptiondlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "ui/dialog_style.h"
#include "ui/export_folder.h"
#include "ui/folder_picker.h"
#include "ui/morvanedlg.h"
#include "ui/qt_text.h"
#include "ui/typed_path.h"
#include "ui/ui_settings.h"

namespace {

void Trace(std::string_view line)
{
    ExecutionLog::WriteLog(0, 0, line, false);
}

// Null-tolerant; only column 0 carries a check mark.
bool IsChecked(const QTreeWidgetItem* item)
{
    return item && item->checkState(0) == Qt::Checked;
}

// A null item is ignored. Inside the tree this emits itemChanged, which OnItemChanged skips while
// m_bPropagating is set.
void SetChecked(QTreeWidgetItem* item, bool checked)
{
    if (item)
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// With a null parent the item belongs to no tree until addTopLevelItem takes it. Every item starts
// ticked, so the whole tree is selected after BuildTree. `data` goes to Qt::UserRole, where
// PopuletVector later reads a table or query pointer stored as quintptr.
QTreeWidgetItem* AddCheckedItem(QTreeWidgetItem* parent, const QString& text, const QVariant& data)
{
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(0, Qt::UserRole, data);
    item->setCheckState(0, Qt::Checked);
    return item;
}

}  // namespace

CExportOptionDlg::CExportOptionDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Kelvora Tablewright Export Option");

    auto* saveAs = new QGroupBox("Save As");
    m_radioAccdb = new QRadioButton("MS &Access (.accdb)");
    m_radioMdb = new QRadioButton("MS Access (.&mdb)");
    m_radioCsv = new QRadioButton("CSV &File");
    m_stWarning = new QLabel(
        "Queries are not supported in this mode of export. Please use save as CSV file option. ");
    m_stWarning->setWordWrap(true);
    // The button groups make each set of radios exclusive. They are owned by the dialog and never
    // referenced again.
    auto* formats = new QButtonGroup(this);
    auto* saveAsLayout = new QGridLayout(saveAs);
    int column = 0;
    for (QRadioButton* radio : {m_radioAccdb, m_radioMdb, m_radioCsv}) {
        formats->addButton(radio);
        saveAsLayout->addWidget(radio, 0, column++);
    }
    // The warning spans all three format columns, on the row below them.
    saveAsLayout->addWidget(m_stWarning, 1, 0, 1, 3);

    m_grpDest = new QGroupBox("Credentials");
    m_stDestLabel = new QLabel("Destination Path:");
    // A folder's path may be typed or pasted as well as browsed to.
    m_editDest = new QLineEdit;
    m_btnBrowseDest = new QPushButton("&Browse");
    auto* destLayout = new QHBoxLayout(m_grpDest);
    destLayout->addWidget(m_stDestLabel);
    destLayout->addWidget(m_editDest, 1);
    destLayout->addWidget(m_btnBrowseDest);

    m_treeExport = new QTreeWidget;
    m_treeExport->setHeaderHidden(true);
    m_treeExport->setColumnCount(1);

    auto* options = new QGroupBox("Export Options");
    m_radioSchemaOnly = new QRadioButton("Only &Schema");
    m_radioSchemaData = new QRadioButton("Schema && &Data");
    auto* contents = new QButtonGroup(this);
    contents->addButton(m_radioSchemaOnly);
    contents->addButton(m_radioSchemaData);
    m_chkDeleted = new QCheckBox("Export Deleted &Record");
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(m_radioSchemaOnly);
    optionsLayout->addWidget(
        new QLabel("(This option will only create the necessary schema for the selected tables)"));
    optionsLayout->addWidget(m_radioSchemaData);
    optionsLayout->addWidget(new QLabel("(This option will export schema  as well data for the table)"));
    optionsLayout->addWidget(m_chkDeleted);

    m_btnExportSave = new QPushButton("&Export/Save");
    m_btnCancel = new QPushButton("&Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnExportSave);
    buttons->addWidget(m_btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(saveAs);
    layout->addWidget(m_grpDest);
    layout->addWidget(m_treeExport, 1);
    layout->addWidget(options);
    layout->addLayout(buttons);
    resize(520, 560);

    // Clicks go through OnFormatClicked and OnContentClicked, which OnInitDialog also calls
    // directly, so the user and the reset take the same path.
    connect(m_radioAccdb, &QRadioButton::clicked, this, [this] { OnFormatClicked(kExportAccdb); });
    connect(m_radioMdb, &QRadioButton::clicked, this, [this] { OnFormatClicked(kExportMdb); });
    connect(m_radioCsv, &QRadioButton::clicked, this, [this] { OnFormatClicked(kExportCsv); });
    connect(m_radioSchemaOnly, &QRadioButton::clicked, this,
            [this] { OnContentClicked(kExportOnlySchema); });
    connect(m_radioSchemaData, &QRadioButton::clicked, this,
            [this] { OnContentClicked(kExportSchemaAndData); });
    connect(m_chkDeleted, &QCheckBox::clicked, this, [this] { OnClickExportDeletedRecords(); });
    connect(m_btnBrowseDest, &QPushButton::clicked, this, [this] { OnBnClickedBrowse(); });
    connect(m_btnExportSave, &QPushButton::clicked, this, [this] { OnBnClickedExportSave(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // A typed, pasted, browsed or cleared destination all reach this signal, so the tree and
    // Export/Save follow every edit.
    connect(m_editDest, &QLineEdit::textChanged, this, [this] { UpdateExportButton(); });
    connect(m_treeExport, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { OnItemChanged(item); });
    // Mouse presses are delivered to the viewport and key presses to the tree itself, so both need
    // the filter for eventFilter to see clicks and Space.
    m_treeExport->installEventFilter(this);
    m_treeExport->viewport()->installEventFilter(this);

    ApplyDialogStyle(this, DialogKeys{.m_pDefault = m_btnExportSave, .m_fnFinish = {}});
}

// The reset must come before exec, so that every run starts from the defaults and the main
// window's current tables.
int CExportOptionDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CExportOptionDlg::OnInitDialog()
{
    m_radioAccdb->setChecked(true);
    // The tree does not exist yet on the first run. UpdateExportButton inside this call then finds
    // no TABLES item, so its result waits for the call after BuildTree.
    OnFormatClicked(kExportAccdb);
    m_radioSchemaData->setChecked(true);
    OnContentClicked(kExportSchemaAndData);
    // This call clears the old items, so m_hRoot, m_hTables and m_hQueries are valid only from
    // here on.
    BuildTree();
    // The tree's own check marks are suppressed by m_bPropagating, so the button is set here. The
    // destination was just cleared, so the tree and Export/Save start disabled.
    UpdateExportButton();
    m_chkDeleted->setChecked(false);
    // OnClickExportDeletedRecords flips this global on each click instead of reading the box, so
    // the two must start in agreement: unchecked and 0.
    g_bExportDeletedRecords = 0;
}

void CExportOptionDlg::BuildTree()
{
    // setCheckState in AddCheckedItem emits itemChanged for items already in the tree; the flag
    // keeps OnItemChanged from treating those as user input.
    m_bPropagating = true;
    m_treeExport->clear();
    const CMorvaneDlg* main = g_pMainDlg;
    // Without a main window the root has empty text and the two groups stay empty.
    const QString rootText = main && main->m_hTreeRoot ? main->m_hTreeRoot->text(0) : QString();
    m_hRoot = AddCheckedItem(nullptr, rootText, 0);
    m_treeExport->addTopLevelItem(m_hRoot);
    m_hTables = AddCheckedItem(m_hRoot, "TABLES", 0);
    m_hQueries = AddCheckedItem(m_hRoot, "QUERIES", 0);
    if (main) {
        for (auto [from, to] : {std::pair{main->m_hTablesItem, m_hTables},
                                std::pair{main->m_hQueriesItem, m_hQueries}}) {
            // Only the direct children of the main window's TABLES and QUERIES items are copied.
            // Their UserRole data, the object pointers, is copied too.
            for (int i = 0; from && i < from->childCount(); ++i)
                AddCheckedItem(to, from->child(i)->text(0), from->child(i)->data(0, Qt::UserRole));
        }
    }
    m_hRoot->setExpanded(true);
    m_hTables->setExpanded(true);
    m_hQueries->setExpanded(true);
    m_bPropagating = false;
}

void CExportOptionDlg::OnFormatClicked(int exportType)
{
    Trace(exportType == kExportAccdb ? "Inside OnSqlDatabaseRadioClk()"
          : exportType == kExportMdb ? "Inside OnMDBScriptRadioClk"
                                     : "Inside OnScriptsRadioClk()");
    // Both Access formats count as Access mode, where queries cannot be exported. The warning is
    // shown enabled and red only then.
    m_bAccessMode = exportType != kExportCsv;
    m_stWarning->setEnabled(m_bAccessMode);
    m_stWarning->setStyleSheet(m_bAccessMode ? "color: rgb(255, 0, 0);" : QString());
    QRadioButton* radio = exportType == kExportAccdb ? m_radioAccdb
                          : exportType == kExportMdb ? m_radioMdb
                                                     : m_radioCsv;
    // Checking the radio here matters when the call comes from OnInitDialog rather than a click.
    radio->setChecked(true);
    m_grpDest->setTitle("Browse Destination");
    m_nExportType = exportType;
    m_stDestLabel->show();
    m_editDest->show();
    m_btnBrowseDest->show();
    // A new format asks for its destination again: the tree and Export/Save wait for it.
    m_editDest->clear();
    // Clearing an already empty field emits no textChanged, so the button is updated directly as
    // well.
    UpdateExportButton();
}

void CExportOptionDlg::OnContentClicked(int exportOption)
{
    (exportOption == kExportOnlySchema ? m_radioSchemaOnly : m_radioSchemaData)->setChecked(true);
    m_nExportOption = exportOption;
}

void CExportOptionDlg::OnClickExportDeletedRecords()
{
    Trace("Inside OnClickExportDeletedRe()");
    // Each click flips the flag, which matches the box only because both are reset together in
    // OnInitDialog.
    g_bExportDeletedRecords = g_bExportDeletedRecords ? 0 : 1;
}

void CExportOptionDlg::OnBnClickedBrowse()
{
    // An empty result means the picker was cancelled, and OnDestinationChosen then keeps the
    // current text.
    OnDestinationChosen(
        PickFolder(this, " Please select the Destination folder ", QDir::currentPath()));
}

void CExportOptionDlg::OnDestinationChosen(const QString& folder)
{
    if (folder.isEmpty())
        return;  // the picker was cancelled
    // setText emits textChanged, which enables the tree and possibly Export/Save.
    m_editDest->setText(folder);
}

// Only direct children change. The tree has three levels, so the children of a group are its
// leaves.
void CExportOptionDlg::SetChildrenCheck(QTreeWidgetItem* item, bool checked)
{
    for (int i = 0; item && i < item->childCount(); ++i)
        SetChecked(item->child(i), checked);
}

// Unticks every ancestor up to the root. Example: unticking one table unticks TABLES and the root,
// and leaves its sibling tables as they were.
void CExportOptionDlg::UncheckParents(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* parent = item ? item->parent() : nullptr; parent; parent = parent->parent())
        SetChecked(parent, false);
}

bool CExportOptionDlg::HasCheckedChild(const QTreeWidgetItem* group)
{
    for (int i = 0; group && i < group->childCount(); ++i)
        if (IsChecked(group->child(i)))
            return true;
    return false;
}

// Example: ACCDB with only queries ticked leaves Export/Save disabled, because the Access formats
// write tables only. The same ticks with CSV enable it.
void CExportOptionDlg::UpdateExportButton()
{
    // The tree is chosen from once there is somewhere to export to; Export/Save needs something
    // ticked that the format writes (queries go to CSV only).
    const bool destination = !m_editDest->text().isEmpty();
    m_treeExport->setEnabled(destination);
    const bool chosen = HasCheckedChild(m_hTables) ||
                        (m_nExportType == kExportCsv && HasCheckedChild(m_hQueries));
    m_btnExportSave->setEnabled(destination && chosen);
}

// wasChecked true means the click unticked the item. An untick spreads down from the root or a
// group and up from a leaf. A tick spreads only down: ticking a group leaves the root as it was.
void CExportOptionDlg::OnTreeClick(QTreeWidgetItem* item, bool wasChecked)
{
    const bool group = item == m_hTables || item == m_hQueries;
    if (wasChecked) {
        // The root clears both groups and all of their leaves.
        if (item == m_hRoot) {
            for (QTreeWidgetItem* g : {m_hTables, m_hQueries}) {
                SetChecked(g, false);
                SetChildrenCheck(g, false);
            }
        } else if (group) {
            // A group clears its leaves and the root, whose tick no longer holds.
            SetChildrenCheck(item, false);
            SetChecked(m_hRoot, false);
        } else {
            UncheckParents(item);
        }
    } else if (item == m_hRoot) {
        // Ticking the root ticks both groups and all of their leaves.
        for (QTreeWidgetItem* g : {m_hTables, m_hQueries}) {
            SetChecked(g, true);
            SetChildrenCheck(g, true);
        }
    } else if (group) {
        SetChildrenCheck(item, true);
    }
}

void CExportOptionDlg::OnTreeSpace(QTreeWidgetItem* item, bool wasChecked)
{
    // The item's own state counts as it was before the key press.
    const bool tablesChecked = item == m_hTables ? wasChecked : IsChecked(m_hTables);
    // tablesChecked is read before any rule changes the marks. For TABLES itself, its current
    // state already shows the toggle, so wasChecked gives the earlier state. Example: Space on an
    // unticked TABLES gives tablesChecked false, so its tables and the root are ticked.
    if (wasChecked) {
        if (item == m_hRoot) {
            SetChecked(m_hTables, false);
            SetChecked(m_hQueries, false);
            // With Space, unticking the root also unticks the table leaves, while the query leaves
            // keep their own marks.
            SetChildrenCheck(m_hTables, false);
        } else if (item == m_hTables) {
            SetChildrenCheck(item, false);
            SetChecked(m_hRoot, false);
        } else {
            // For QUERIES or a leaf, only the ancestors are unticked; the children keep their
            // marks.
            UncheckParents(item);
        }
    } else if (item == m_hRoot) {
        // With Space, ticking the root ticks TABLES and its tables only.
        SetChecked(m_hTables, true);
        SetChildrenCheck(m_hTables, true);
    } else {
        // Has no effect on a leaf. The root is ticked only when TABLES was unticked before the key
        // press.
        SetChildrenCheck(item, true);
        if (!tablesChecked)
            SetChecked(m_hRoot, true);
    }
}

void CExportOptionDlg::OnItemChanged(QTreeWidgetItem* item)
{
    // Covers both BuildTree and the check marks the rules set below, which would otherwise run the
    // rules again for every item they touch.
    if (m_bPropagating)
        return;
    if (const TreeInput input = m_lastTreeInput; input != TreeInput::None) {
        // The input is used once. A later change with no click or key press before it only updates
        // the button.
        m_lastTreeInput = TreeInput::None;
        // The tree has toggled the item already; the rules read the state from before.
        const bool wasChecked = !IsChecked(item);
        // Everything the rules tick or untick emits itemChanged again; the flag turns those calls
        // into no-ops until the rules end.
        m_bPropagating = true;
        if (input == TreeInput::Click)
            OnTreeClick(item, wasChecked);
        else
            OnTreeSpace(item, wasChecked);
        m_bPropagating = false;
    }
    // Runs for every user change, with or without propagation, since any tick can change whether
    // Export/Save applies.
    UpdateExportButton();
}

bool CExportOptionDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only records the input; the itemChanged signal that follows applies the rules.
    if (watched == m_treeExport->viewport() && event->type() == QEvent::MouseButtonPress)
        m_lastTreeInput = TreeInput::Click;
    if (watched == m_treeExport && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        m_lastTreeInput = TreeInput::Space;
    // The event always goes on, so the tree still toggles the item itself.
    return QDialog::eventFilter(watched, event);
}

void CExportOptionDlg::OnBnClickedExportSave()
{
    Trace("Inside ExpoertDlg");
    // A typed destination must be what the folder picker could have given: an existing folder.
    const QString folder = FullTypedPath(m_editDest->text());
    // An empty path skips the check. Any other path must be an existing directory, otherwise the
    // dialog stays open with a warning.
    if (const QFileInfo chosen(folder); !folder.isEmpty() && !chosen.isDir()) {
        // A missing folder is quoted as typed, since that is what the user wrote. A file or other
        // entry is quoted by its full path.
        const QString what =
            !chosen.exists()
                ? "The destination folder \"" + m_editDest->text() + "\" does not exist."
            : chosen.isFile() ? "The destination \"" + folder + "\" is a file, not a folder."
                              : "The destination \"" + folder + "\" is not a folder.";
        QMessageBox::warning(this, Qs(ui_settings::kProductName),
                             what +
                                 "\n\nPlease type the path of an existing folder or choose "
                                 "one with Browse.");
        // Returning without accept keeps the dialog open, with the focus back on the field for a
        // new path.
        m_editDest->setFocus();
        return;
    }
    Trace("Inside Databbase");
    std::string destination = folder.toStdString();
    // Without a destination no folder is made: the export command then exports nothing. A
    // folder that cannot be made is for the export window to report.
    std::optional<std::string> folderFailure;
    // Only CSV gets a dated subfolder; the Access formats receive the chosen folder itself.
    if (m_nExportType == kExportCsv && !destination.empty()) {
        // A folder that cannot be made still leaves a path, with m_strFailure saying why. The
        // failure is stored for the export window to show rather than shown here.
        DatedCsvFolder dated = MakeDatedCsvFolder(destination);
        destination = std::move(dated.m_strPath);
        folderFailure = std::move(dated.m_strFailure);
    }
    // The export reads these fields, not the dialog, so they must be set before accept ends the
    // modal loop.
    if (CMorvaneDlg* main = g_pMainDlg) {
        main->m_strDestFolder = destination;
        main->m_strDestFolderFailure = folderFailure;
        main->m_nExportType = m_nExportType;
        main->m_nExportOption = m_nExportOption;
    }
    PopuletVector();
    accept();
}

// The pointers come from the UserRole data that BuildTree copied from the main window's tree. The
// dialog does not delete them; it appends the ticked ones to the main window's lists.
void CExportOptionDlg::PopuletVector()
{
    CMorvaneDlg* main = g_pMainDlg;
    if (!main)
        return;
    Trace("Inside PopuletVector");
    for (int i = 0; i < m_hTables->childCount(); ++i) {
        // Group items hold 0 and are never read here; only the children of TABLES and QUERIES are.
        if (IsChecked(m_hTables->child(i)))
            main->m_vSelTables.push_back(
                reinterpret_cast<Table*>(m_hTables->child(i)->data(0, Qt::UserRole).value<quintptr>()));
    }
    Trace("First While Complit");
    for (int i = 0; i < m_hQueries->childCount(); ++i) {
        if (IsChecked(m_hQueries->child(i)))
            main->m_vSelQueries.push_back(reinterpret_cast<Queries*>(
                m_hQueries->child(i)->data(0, Qt::UserRole).value<quintptr>()));
    }
    Trace("Out PopuletVector");
}

void CExportOptionDlg::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as Cancel, so exec returns Rejected and no choice reaches the main
    // window.
    reject();
    event->accept();
}
