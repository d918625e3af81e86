#pragma once
// The export-options dialog: format, content, deleted rows, destination, and the tables and
// queries to export. Its Export/Save makes the dated CSV folder when CSV is chosen and stores
// every choice in the main window, with why that folder could not be made when it could not.
#include <QDialog>

#include "export/export_settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// Export formats as the main window keeps them.
enum ExportType { kExportAccdb = 1, kExportCsv = 2, kExportMdb = 4 };

class CExportOptionDlg : public QDialog {
public:
    explicit CExportOptionDlg(QWidget* parent = nullptr);

    // Rebuilds everything the dialog shows, then runs it.
    int DoModal();
    void OnInitDialog();

    void OnFormatClicked(int exportType);
    void OnContentClicked(int exportOption);
    void OnClickExportDeletedRecords();
    void OnBnClickedBrowse();
    // The answer of the folder picker: a chosen folder, or empty when it was cancelled.
    void OnDestinationChosen(const QString& folder);
    void OnBnClickedExportSave();
    void PopuletVector();

    // Check propagation, with the item's state as it was before the click or key press that
    // toggles it.
    void OnTreeClick(QTreeWidgetItem* item, bool wasChecked);
    void OnTreeSpace(QTreeWidgetItem* item, bool wasChecked);

    QRadioButton* m_radioAccdb = nullptr;
    QRadioButton* m_radioMdb = nullptr;
    QRadioButton* m_radioCsv = nullptr;
    QLabel* m_stWarning = nullptr;
    QGroupBox* m_grpDest = nullptr;
    QLabel* m_stDestLabel = nullptr;
    QLineEdit* m_editDest = nullptr;
    QPushButton* m_btnBrowseDest = nullptr;
    QTreeWidget* m_treeExport = nullptr;
    QRadioButton* m_radioSchemaOnly = nullptr;
    QRadioButton* m_radioSchemaData = nullptr;
    QCheckBox* m_chkDeleted = nullptr;
    QPushButton* m_btnExportSave = nullptr;
    QPushButton* m_btnCancel = nullptr;

    int m_nExportType = kExportAccdb;
    int m_nExportOption = kExportSchemaAndData;
    bool m_bAccessMode = true;
    QTreeWidgetItem* m_hRoot = nullptr;
    QTreeWidgetItem* m_hTables = nullptr;
    QTreeWidgetItem* m_hQueries = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildTree();
    void OnItemChanged(QTreeWidgetItem* item);
    void SetChildrenCheck(QTreeWidgetItem* item, bool checked);
    void UncheckParents(QTreeWidgetItem* item);
    // The tree and Export/Save as the destination and the check marks allow.
    void UpdateExportButton();
    static bool HasCheckedChild(const QTreeWidgetItem* group);

    enum class TreeInput { None, Click, Space };
    TreeInput m_lastTreeInput = TreeInput::None;
    bool m_bPropagating = false;
};
