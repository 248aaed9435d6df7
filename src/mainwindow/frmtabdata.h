#pragma once
// frmtabData, the main catalogue window: toolbar tlbMain, the tabbed pane tabAnsicht with the
// single view (the bound fields) and the list view (grid grdTable), the record navigator of
// dattabData, the status bar, the four menus and the hidden record commands.
//
// Every command starts here. Menu entries reach p_MenuCommand(index), toolbar buttons
// tlbMain_ButtonClick(key), and both go the way the command table (forms/commandtable.h) says:
// record and find commands to the data form (tv::DataForm), sorting, play mode, the clipboard
// copy, the export and the delete of the found records to this window's own handlers, and the
// commands of the other subsystems through the slots of commands() (maincommands.h), which the
// start entry fills.
//
// Command-state contract, as functions the other windows call:
//   setProcessWindowOpen(true/false)        a scan, update or compare window opens / closes
//   p_PlaymodeBtnDisable / p_PlaymodeBtnEnable   play mode on / off (bMode)
//   setMenuEntryEnabled / setToolbarButtonEnabled  the data form's record, find and read-only
//                                                  states
//
// Start-up: construct, then Form_Load(); false means the user gave up choosing a catalogue and
// the program ends. Closing asks "Exit tuneVAULT32?" unless the desktop session is ending.

#include "app/mainhost.h"
#include "catalogue/recordset.h"
#include "forms/dataform.h"
#include "forms/maincommands.h"
#include "forms/menuindex.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <memory>

class QAction;
class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;

namespace tv {

class DataCheckBox;
class DataLookupList;
class DataSource;
class DataTextBox;
class DataGrid;
class DataNavigator;
class clsStatusbar;
class frmDisks;
enum class SingleViewStrip : int;
struct CatalogueChoice;
namespace command {
struct Route;
}

class frmtabData : public QMainWindow, public MainHost, public MainFormHost {
    Q_OBJECT
public:
    // Menu title indexes (the Help menu's title has no entry of its own in the menu table; 500 here).
    static constexpr int mnuFile = 100;
    static constexpr int mnuEdit = 200;
    static constexpr int mnuOptions = 400;
    static constexpr int mnuHelp = 500;

    explicit frmtabData(QWidget *parent = nullptr);
    ~frmtabData() override;

    // Loading: status bar hints, flat toolbar, caption, position from XPos/YPos, the catalogue
    // (p_RefreshData), the commands for the first record. False when no catalogue was chosen:
    // the window then unloads itself and the caller ends the program.
    bool Form_Load();

    MainCommands &commands() { return m_commands; }

    // The window's size for a screen area (in device-independent units, frame included): its
    // usual size, smaller where the area is smaller, never below what its widgets need.
    void fitToScreen(const QRect &available);
    QSize usualSize() const { return m_usualSize; }
    // Puts the window where XPos and YPos say, on these screen areas (the primary one for a
    // window with no place saved, or one saved on a screen that is gone): fitted to the screen
    // it goes on and wholly on it.
    void restorePosition(const QList<QRect> &screens, const QRect &primaryArea);

    // Routing.
    void tlbMain_ButtonClick(const QString &key);
    void p_MenuCommand(int index);
    static void SetToolbarFlat(QToolBar *tlbTemp, bool FlatStyle);

    // Sorting and the clipboard copy.
    void SortField(short piIndex, const QString &psCaption, const QString &psAscDesc);
    void lblLabels_DblClick(int index);
    void grdTable_HeadClick(int column);
    void cmdClipboard_Click();
    // The clipboard line of the current record of rs (semicolon-separated, texts in quotes).
    static QString clipboardLine(Recordset &rs);
    // The record set the last refresh or find opened; sorts start from it.
    RecordsetPtr baseRecordset() const { return m_baseRecordset; }

    // Deletes the found records shown, after asking.
    void p_DeleteMoreRecords();
    // File menu "Export found records…": the shown records to a CSV file or an M3U playlist
    // the user chooses.
    void p_ExportFoundRecords();
    // Writes the shown records to path (CSV, or M3U for a .m3u/.m3u8 name); false when the
    // user cancelled the progress dialog (nothing is left at path then). Throws TvError.
    bool exportFoundRecords(const QString &path);

    // File menu "New catalogue…", "Open catalogue…": the empty catalogue made at a file the
    // user names, or a catalogue chosen and checked as at start-up, stored as DatabaseName and
    // loaded as at start-up. "Back up catalogue…": a backup of the open catalogue in a file the
    // user names (backupDatabase), with a progress dialog for a large one. Each ends find mode
    // first.
    void p_NewDatabase();
    void p_OpenDatabase();
    void p_BackupDatabase();
    // Backs the open catalogue up to path through its open connection (Database::Backup, which
    // also serves a catalogue held in exclusive use), replacing a file there once the backup is
    // whole when replace; false when the user cancelled the progress dialog (nothing is left at
    // path then). Throws TvError.
    bool backupDatabase(const QString &path, bool replace);
    // The open catalogue's file name, as the status bar shows it.
    QLabel *catalogueName() const { return m_catalogueName; }
    // Options menu "&Disks…": the disks window, shown (made on first use) and read again.
    void p_ShowDisks();
    // The disks window; nullptr until it is first opened.
    frmDisks *disksWindow() const;
    // A disk's songs (its name as stored; null: the records without a disk) shown as a find
    // shows them, with find mode on.
    void showDiskSongs(const QVariant &name);

    // Window state of the routing.
    bool bSort() const;
    bool bMode() const override;
    // The play mode button pressed or released from code (the end of a song releases it);
    // sets bMode, runs nothing else.
    void setPlayModeButton(bool pressed) override;

    // The controls, for the other windows and the tests.
    QAction *menuEntry(int index) const { return m_menuEntries.value(index); }
    QList<int> menuIndexes() const { return m_menuEntries.keys(); }
    QMenu *menu(int titleIndex) const { return m_menus.value(titleIndex); }
    QAction *toolbarButton(const QString &key) const;
    QStringList toolbarKeys() const;
    QToolBar *tlbMain() const { return m_toolbar; }
    QTabWidget *tabAnsicht() const { return m_tabs; }
    DataGrid *grdTable() const { return m_grid; }
    DataTextBox *txtFields(int index) const { return m_txtFields.value(index); }
    QLabel *lblLabels(int index) const { return m_labels.value(index); }
    DataCheckBox *chkFields(int index) const { return index == 1 ? m_chkLyrics : nullptr; }
    DataLookupList *cboFields(int index) const { return index == 0 ? m_cboStyle : index == 1 ? m_cboClass : nullptr; }
    QPushButton *cmdEditStyle() const { return m_cmdEditStyle; }
    QPushButton *cmdEditClass() const { return m_cmdEditClass; }
    DataNavigator *navigator() const { return m_navigator; }
    QStatusBar *stbStatusBar() const { return m_statusBar; }
    // The status bar's word on an empty catalogue (how to add songs); hidden once there is a
    // record, and while a hint or notice stands in the bar.
    QLabel *emptyCatalogueHint() const { return m_emptyHint; }
    QTimer *tmrStatusbar() const { return m_tmrStatusbar; }
    clsStatusbar *statusHints() const { return m_hints.get(); }
    const FormCommands &hiddenCommands() const { return m_cmd; }
    DataSource &dattabData() { return *m_dattabData; }
    DataSource &dattabStyle() { return *m_dattabStyle; }
    DataSource &dattabClass() { return *m_dattabClass; }

    // Songs opened from outside the window (the program's command line, a later start of it):
    // whether the window takes one now (no progress window open, play mode off, no record
    // added or edited, find mode not waiting for criteria); and the records of criteria shown
    // as a find shows them, on the whole catalogue (a find mode on is left first).
    bool takesOpenedSongs() const;
    void showFoundSongs(const QString &criteria);

    // The desktop session ends (log off, shut down) or the system asks the program to end:
    // the next close goes on without a question.
    void setSessionEnding(bool ending) { m_sessionEnding = ending; }
    // The user's session ends: a window that has been shown closes without a question. One
    // still loading (hidden) is left to its loading, whose dialogs the session's end answers.
    void endSession();

    // MainHost
    QWidget *hostWindow() override { return this; }
    DataSource &catalogueSource() override { return *m_dattabData; }
    std::shared_ptr<Recordset> currentRecordset() override;
    void p_RefreshData() override;
    void p_CheckDataForm() override;
    void setProcessWindowOpen(bool open) override;
    void endFindMode() override;
    void p_PlaymodeBtnDisable() override;
    void p_PlaymodeBtnEnable() override;
    void setWindowCaption(const QString &caption) override;

    // DataFormHost
    void setMenuEntryEnabled(int index, bool enabled) override;
    bool menuEntryEnabled(int index) const override;
    void setToolbarButtonEnabled(const QString &key, bool enabled) override;
    void setFormCaption(const QString &caption) override;
    void closeForm() override;

signals:
    // The window was unloaded (after closing was allowed).
    void unloaded();
    // Another catalogue was made or opened from the File menu and is shown now.
    void catalogueOpened(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    // The tabbed pane with the single and the list view, the navigator, the status bar.
    void buildCentralWidget();
    void buildSingleView(QWidget *page);
    // The single view's controls from the field table, and one of its strips laid out.
    void buildSingleViewControls(QWidget *page);
    // The lookup lists, their labels and the "..." buttons beside them.
    void buildLookupControls(QWidget *page);
    void addFieldLabel(QWidget *page, int index, const char *caption, QWidget *buddy);
    QBoxLayout *singleViewStrip(QWidget *page, SingleViewStrip strip);
    void buildListView(QWidget *page);
    // The status bar's field that names the open catalogue.
    void buildCatalogueName();
    // How the catalogue file is looked at: the start-up's checks (and, while loading, the
    // first start's empty catalogue).
    CatalogueChoice catalogueChoice() const;
    // Stores path as DatabaseName and loads it as the window does at start-up.
    void loadCatalogue(const QString &path);
    void showCatalogueName();
    void buildHiddenCommands();
    void buildDataForm();
    void wireStatusHints();
    // Shows the empty catalogue's word while the whole catalogue is shown, can take songs and
    // holds none.
    void emptyCatalogueHintFollows();
    template <class Editor> void openEditor();
    // The "..." buttons as their commands say, and off while a progress window is open.
    void lookupEditorButtonsFollow();
    // Runs a command of another subsystem; module and procedure name the location a failure
    // that comes through is reported with.
    void runCommand(const std::function<void()> &slot, const char *module, const char *procedure);
    // A menu entry's or toolbar button's command as the command table routes it.
    void runRoute(const command::Route &route);
    std::function<void()> windowHandler(const command::Route &route);
    void updateMenuTitles();
    void restorePosition();
    QMargins frameMargins() const;
    void savePosition();
    bool queryUnload();
    void unloadForm();
    void showSortedFrom(const QString &field, const QString &direction, const QString &procedure);
    void takeBaseRecordset();
    // Find mode is on and no search has run since: the fields hold search values.
    bool findWaitsForCriteria() const;

    MainCommands m_commands;
    FormCommands m_cmd;
    std::unique_ptr<DataForm> m_form;
    std::unique_ptr<clsStatusbar> m_hints;

    DataSource *m_dattabData = nullptr;
    DataSource *m_dattabStyle = nullptr;
    DataSource *m_dattabClass = nullptr;

    QToolBar *m_toolbar = nullptr;
    QMap<QString, QAction *> m_toolbarButtons;
    QStringList m_toolbarOrder;
    QMap<int, QAction *> m_menuEntries;
    QMap<int, QMenu *> m_menus;
    QTabWidget *m_tabs = nullptr;
    DataGrid *m_grid = nullptr;
    QMap<int, DataTextBox *> m_txtFields;
    QMap<int, QLabel *> m_labels;
    DataCheckBox *m_chkLyrics = nullptr;
    DataLookupList *m_cboStyle = nullptr;
    DataLookupList *m_cboClass = nullptr;
    QPushButton *m_cmdEditStyle = nullptr;
    QPushButton *m_cmdEditClass = nullptr;
    DataNavigator *m_navigator = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_catalogueName = nullptr;
    QLabel *m_emptyHint = nullptr;
    QPointer<frmDisks> m_disks;
    QString m_exclusiveNoticed;  // the catalogue in exclusive use last said in the status bar
    QTimer *m_tmrStatusbar = nullptr;
    QMap<int, bool> m_entryEnabled;  // menu entries as the commands left them

    QSize m_usualSize;
    RecordsetPtr m_baseRecordset;
    bool m_bSort = false;
    bool m_bMode = false;
    bool m_sorting = false;       // the data source gets a sorted set from this window
    bool m_processOpen = false;   // a scan, update or compare window is open
    bool m_playDisabled = false;  // play mode switched the File and Options menus off
    bool m_sessionEnding = false;
    bool m_unloaded = false;
    bool m_loading = false;  // Form_Load is running
};

}  // namespace tv
