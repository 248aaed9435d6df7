#pragma once
// The data form framework: one implementation of the record states, commands, find mode,
// status texts and colours, configured by the three windows that edit records (the main
// catalogue window and the Style and Class editors). The window builds its widgets and hands
// them over in a DataFormConfig; the framework drives their enabled state, binding and colours.

#include "boundwidgets.h"
#include "formcolours.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QWidget;
class QLabel;
class QTabWidget;

namespace tv {

class DataSource;
class Recordset;

enum class FormKind { MainWindow, StyleEditor, ClassEditor };

// The record commands of a window. In the main window they are the hidden command buttons,
// reached through menu entries and toolbar buttons; the editors show them as buttons (a button
// follows its action, see bindButton in boundwidgets.h). Null where a window has none.
struct FormCommands {
    QAction *cmdAdd = nullptr;          // New
    QAction *cmdEdit = nullptr;         // Edit
    QAction *cmdUpdate = nullptr;       // Save
    QAction *cmdIgnore = nullptr;       // Cancel changes
    QAction *cmdDelete = nullptr;       // Delete
    QAction *cmdRefresh = nullptr;      // Refresh
    QAction *cmdCancel = nullptr;       // Close
    QAction *cmdSearchEnter = nullptr;  // Find activate
    QAction *cmdSearch = nullptr;       // Find
    QAction *cmdSearchExit = nullptr;   // Find cancel
    QAction *cmdClipboard = nullptr;    // Copy record (main window)
    QAction *cmdEditStyle = nullptr;    // "..." beside the style list (main window)
    QAction *cmdEditClass = nullptr;    // "..." beside the class list (main window)
};

// The window around a data form. What only the main window has (menu entries by index,
// toolbar buttons by key, play mode, caption, the program's shared find state, the state
// colours) the form asks of its host; the defaults are what the editors do: nothing.
class DataFormHost {
public:
    virtual ~DataFormHost() = default;
    virtual void setMenuEntryEnabled(int index, bool enabled)
    {
        (void)index;
        (void)enabled;
    }
    virtual bool menuEntryEnabled(int index) const
    {
        (void)index;
        return false;
    }
    virtual void setToolbarButtonEnabled(const QString &key, bool enabled)
    {
        (void)key;
        (void)enabled;
    }
    virtual void p_PlaymodeBtnDisable() {}
    virtual void p_PlaymodeBtnEnable() {}
    virtual void setFormCaption(const QString &caption) { (void)caption; }
    virtual void closeForm() = 0;  // Close: the window closes (the main window ends the program)
    // A run window works on the catalogue: the form leaves its fields, states and questions
    // alone.
    virtual bool runActive() const { return false; }
    // Find mode as the rest of the program sees it (the caption's " FindMode", the update and
    // compare commands).
    virtual bool findModeShown() const { return false; }
    virtual void setFindModeShown(bool on) { (void)on; }
    // Where the criteria of the last find are kept for the rest of the program; nullptr: the
    // form keeps its own.
    virtual QString *findCriteria() { return nullptr; }
    // The bound fields show the record state's colour.
    virtual bool showsStateColours() const { return false; }
    // The table whose indexed fields find mode marks; empty: none.
    virtual QString indexedTable() const { return QString(); }
};

// The main window's host: the shared find state, the state colours and the marked index
// fields of tabData. The window adds its menus, toolbar, play mode, caption and closing.
class MainFormHost : public DataFormHost {
public:
    bool runActive() const override;
    bool findModeShown() const override;
    void setFindModeShown(bool on) override;
    QString *findCriteria() override;
    bool showsStateColours() const override { return true; }
    QString indexedTable() const override;
};

struct DataFormConfig {
    FormKind kind = FormKind::MainWindow;
    QWidget *window = nullptr;
    DataSource *dataSource = nullptr;  // dattabData, datqryStyle, datqryClass
    QString recordSource;              // "tabData", "qryStyle", "qryClass"
    // The window's controls in control order (text boxes, the check box, lookup lists, the
    // hidden label), the data-bound widgets of boundwidgets.h (their DataField set). Find
    // builds its criteria in this order. The DataForm registers them with the data source and
    // hooks its input checks and change notifications into them.
    QList<BoundBase *> controls;
    QWidget *firstField = nullptr;      // focus target of New and Edit
    QList<QWidget *> editLockedOnEdit;  // main window: txtFields(8)..(19), disabled on Edit
    QTabWidget *tabs = nullptr;         // tabAnsicht (null in the Class editor)
    int listViewTab = 1;
    QWidget *grid = nullptr;  // grdTable (enabled only on the list view tab)
    FormCommands commands;
    DataFormHost *host = nullptr;
    // Lookup sources of the main window (style, class) rebound by p_RefreshData and
    // p_BackFromSubForm.
    DataSource *styleSource = nullptr;  // dattabStyle
    DataSource *classSource = nullptr;  // dattabClass
    // The catalogue path for p_RefreshData (sfGetDatabaseName of the default path); empty when
    // the user gave up choosing a file.
    std::function<QString()> databaseName;
};

class DataForm : public QObject {
    Q_OBJECT
public:
    explicit DataForm(DataFormConfig config, QObject *parent = nullptr);
    ~DataForm() override;

    const DataFormConfig &config() const;

    // Member operations of every data form window.
    static bool bfEdit(const Recordset *rsp);
    void p_CheckDataForm();
    void p_FormState(short &ipMode);
    void p_CheckEditStatus();
    void p_ReadOnly();
    void p_RefreshData();
    void p_EditUpdate();
    // Main window only.
    void p_BackFromSubForm();
    void cboFields_Click(short Index, short Area);

    // Field input checks by the engine type of the field in the current record set: the key
    // code, or 0 (with the beep) when the key is refused; the message for a value, or empty.
    // A field name the record set does not have is neither filtered nor checked.
    short ifCheckKey(const QString &spField, short ipKeyAscii);
    QString sfCheckFieldValue(const QString &spField, const QString &spFieldValue);

    // The commands (wired to the actions' triggered signals by the framework).
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdUpdate_Click();
    void cmdIgnore_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdCancel_Click();  // DataFormHost::closeForm
    void cmdSearchEnter_Click();
    void cmdSearch_Click();
    void cmdSearchExit_Click();
    // Shows the records criteria finds as Find does, with find mode on afterwards, so that its
    // commands (update, compare, delete of the found records) work on them. A find mode that
    // is on is left first and the record source read again: the whole catalogue as it is now
    // is searched, not the set found before.
    // Nothing is found and find mode left, as Find does, when no record matches.
    void findByCriteria(const QString &criteria);
    // Runs one of the commands above from an event handler (a button, a menu entry, a toolbar
    // button): each reports its own failures step by step, and one that still comes through is
    // reported in the error report box with the command's message and name, never leaving the
    // handler.
    void command(void (DataForm::*cmd)());

    bool findModeActive() const;  // Find cancel available
    // The set shown is the result of a find that succeeded (not the set before a failed find,
    // nor the whole record source read again while find mode stays on).
    bool foundSetShown() const;
    QString statusText() const;  // the data source's caption
    // The criteria text of the last search with a filled field: the main window's is
    // tv::shared().sFindCriteria, an editor keeps its own.
    QString sFindCriteria() const;
    // The list view tab can be chosen (false while a record is added or edited and while
    // find mode waits for criteria).
    bool listViewTabEnabled() const;
    // The window is closing: the validate event with action 11. With a changed record it asks
    // "Data changed, save?"; Yes saves, No drops the change. A pending edit without a change is
    // dropped. False when the answer was Yes and the record could not be saved (whatever the
    // answer in the error box): the record is kept, Save stays available and the window stays
    // open.
    bool queryClose();

signals:
    // After a command or member operation changed command states.
    void stateChanged();

private:
    // What the form does when the user types, ticks, chooses or leaves a field of b.
    BoundBase::InputHooks inputHooks(BoundBase *b);
    void onReposition();
    // True when it asked about the changed record.
    bool onValidate(int action, bool *save);
    void takeFieldTypes();
    // Find's steps after its criteria text is known.
    void searchWith(const QString &criteriaNow);
    // "Data changed, save?" as find mode starts or ends: Yes saves, No cancels the changes.
    void saveOrDrop();
    // The lookup sources on the catalogue of the data source again (bRefreshingLookups set
    // meanwhile); false when a failure was answered with Abort.
    bool rebindLookups(const QString &name);

    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace tv
