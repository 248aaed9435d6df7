#pragma once
// The Style and Class editors: small modal windows on the data form framework that maintain
// the lookup lists tabStyle (through qryStyle) and tabClass (through qryClass). Closing one
// calls the main window's p_BackFromSubForm, so its lists show the change at once.
//
//   tv::frmqryStyle editor(mainWindow, catalogueName, [&] { main.p_BackFromSubForm(); });
//   editor.showModal();      // Form_Load, then the modal loop; closes again without catalogue

#include "boundwidgets.h"
#include "dataform.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTabWidget;

namespace tv {

class LookupEditor : public QDialog, private DataFormHost {
    Q_OBJECT
public:
    ~LookupEditor() override;

    // Window load: p_RefreshData, then p_CheckDataForm; false (and the window closed) when
    // there is no catalogue file. A failure shows the error report box ("Form_Load").
    bool Form_Load();
    // Form_Load, then the modal loop until the window closes. Returns QDialog's result.
    int showModal();

    DataForm &form() { return *m_form; }
    DataSource &dataSource() { return *m_source; }
    DataTextBox *txtFields1() const { return m_txt; }         // txtFields(1)
    DataGrid *grdTable() const { return m_grid; }             // null in the Class editor
    DataLabel *lblFieldsCount0() const { return m_idLabel; }  // null in the Style editor
    QTabWidget *tabAnsicht() const { return m_tabs; }         // null in the Class editor
    DataNavigator *navigator() const { return m_nav; }
    // The command buttons, by their names (cmdAdd, cmdEdit, ... cmdSearchExit).
    QPushButton *button(const QString &name) const;

protected:
    // databaseName: the catalogue path (sfGetDatabaseName of the default path), empty when the
    // user gave up; backFromSubForm: the main window's p_BackFromSubForm, called on unload.
    LookupEditor(FormKind kind, QWidget *parent, std::function<QString()> databaseName,
                 std::function<void()> backFromSubForm);

    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void closeForm() override;
    // The single view: the name's label and box (and the hidden ID label), the find buttons
    // in a column at the right; the bound controls are added to controls.
    QWidget *buildSingleView(const char *caption, const char *field, bool idLabel, bool findMode, const FormCommands &k,
                             QList<BoundBase *> &controls);
    // Around the single view: the tabs with the list view of listField (none when null), the
    // row of record commands and the navigator.
    void buildFrame(QWidget *single, const char *listField, const FormCommands &k);
    // A button that follows its command, named after it.
    QPushButton *commandButton(QAction *action, bool followVisible);

    FormKind m_kind;
    std::function<void()> m_back;
    DataSource *m_source = nullptr;
    DataTextBox *m_txt = nullptr;
    DataGrid *m_grid = nullptr;
    DataLabel *m_idLabel = nullptr;
    QTabWidget *m_tabs = nullptr;
    DataNavigator *m_nav = nullptr;
    QList<QPushButton *> m_buttons;
    std::unique_ptr<DataForm> m_form;
    bool m_unloaded = false;
};

// "tuneVAULT32 Style": tabStyle through qryStyle, single and list view, find mode.
class frmqryStyle : public LookupEditor {
    Q_OBJECT
public:
    frmqryStyle(QWidget *parent, std::function<QString()> databaseName, std::function<void()> backFromSubForm);
};

// "tuneVAULT32 Class": tabClass through qryClass, single view, find buttons hidden.
class frmqryClass : public LookupEditor {
    Q_OBJECT
public:
    frmqryClass(QWidget *parent, std::function<QString()> databaseName, std::function<void()> backFromSubForm);
};

}  // namespace tv
