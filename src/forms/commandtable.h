#pragma once
// The main window's commands as data: for each command the menu entry and the toolbar button
// that start it, what carries it out (a slot of MainCommands, a data form command, or a handler
// of the window itself) and where its failures are reported from. The window builds its
// routing from this table alone; the menu entries themselves are named in menuindex.h.

#include "dataform.h"
#include "maincommands.h"
#include "menuindex.h"

#include <QString>
#include <functional>

namespace tv {

namespace toolbar {

// The buttons of the toolbar tlbMain, by their keys.
enum class Key { None, Open, Scan, Find, Sort, Sequenzer, Mixer, Config, ViewLyrics, TogglePlayMode, Exit };

// The button's key as the toolbar names it ("open", "TogglePlayMode", ...); empty for None.
inline QString name(Key key)
{
    switch (key) {
    case Key::None: break;
    case Key::Open: return QStringLiteral("open");
    case Key::Scan: return QStringLiteral("scan");
    case Key::Find: return QStringLiteral("find");
    case Key::Sort: return QStringLiteral("sort");
    case Key::Sequenzer: return QStringLiteral("sequenzer");
    case Key::Mixer: return QStringLiteral("mixer");
    case Key::Config: return QStringLiteral("config");
    case Key::ViewLyrics: return QStringLiteral("viewlyrics");
    case Key::TogglePlayMode: return QStringLiteral("TogglePlayMode");
    case Key::Exit: return QStringLiteral("exit");
    }
    return QString();
}

}  // namespace toolbar

namespace command {

// What carries a command out.
enum class Runs {
    Slot,            // a slot of MainCommands; a failure is reported with module and procedure
    SlotOnFoundSet,  // the same, with find mode on; otherwise the notice is shown
    Form,            // a data form command (it reports its own failures)
    Window,          // the main window's own handler; a failure goes to the error report box
                     // with message (nullptr: the general one) and procedure
};

struct Route {
    int menuIndex;     // 0: a toolbar button only
    toolbar::Key key;  // None: a menu entry only
    Runs runs;
    std::function<void()> MainCommands::*slot;  // Slot, SlotOnFoundSet
    void (DataForm::*form)();                   // Form
    const char *module;                         // Slot: the error location's module; Window: the message
    const char *procedure;
    bool recheck = false;          // the command states are worked out again afterwards
    const char *notice = nullptr;  // SlotOnFoundSet without find mode: text and title
    const char *noticeTitle = nullptr;
};

// A file operation may change, or empty, the shown set: the command states are worked out again
// afterwards, whatever it did.
inline const Route kRoutes[] = {
    {menu::FileNewCatalogue, toolbar::Key::None, Runs::Window, nullptr, nullptr, "Error on new catalogue",
     "p_NewDatabase"},
    {menu::FileOpenCatalogue, toolbar::Key::None, Runs::Window, nullptr, nullptr, "Error on open catalogue",
     "p_OpenDatabase"},
    {menu::FileBackupCatalogue, toolbar::Key::None, Runs::Window, nullptr, nullptr, "Error on backup",
     "p_BackupDatabase"},
    {menu::FileCopy, toolbar::Key::None, Runs::Slot, &MainCommands::p_FileCopy, nullptr, "modFileHandling",
     "p_FileCopy", true},
    {menu::FileMove, toolbar::Key::None, Runs::Slot, &MainCommands::p_FileMove, nullptr, "modFileHandling",
     "p_FileMove", true},
    {menu::FileRename, toolbar::Key::None, Runs::Slot, &MainCommands::p_FileRename, nullptr, "modFileHandling",
     "p_FileRename", true},
    {menu::FileDelete, toolbar::Key::None, Runs::Slot, &MainCommands::p_FileDelete, nullptr, "modFileHandling",
     "p_FileDelete", true},
    {menu::FileExportFound, toolbar::Key::None, Runs::Window, nullptr, nullptr, "Error on export",
     "p_ExportFoundRecords"},
    {menu::FileExit, toolbar::Key::Exit, Runs::Form, nullptr, &DataForm::cmdCancel_Click, nullptr, nullptr},
    {menu::NewRecord, toolbar::Key::Open, Runs::Slot, &MainCommands::AddOneFile, nullptr, "modTuneVault", "AddOneFile"},
    {menu::ScanFiles, toolbar::Key::Scan, Runs::Slot, &MainCommands::BrowseDialog, nullptr, "modTuneVault",
     "BrowseDialog"},
    {menu::EditRecord, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdEdit_Click, nullptr, nullptr},
    {menu::UndoEdit, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdIgnore_Click, nullptr, nullptr},
    {menu::UpdateRecord, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdUpdate_Click, nullptr, nullptr},
    {menu::CopyRecord, toolbar::Key::None, Runs::Window, nullptr, nullptr, nullptr, "cmdClipboard_Click"},
    {menu::DeleteRecord, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdDelete_Click, nullptr, nullptr},
    {menu::FindActivate, toolbar::Key::Find, Runs::Form, nullptr, &DataForm::cmdSearchEnter_Click, nullptr, nullptr},
    {menu::FindRun, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdSearch_Click, nullptr, nullptr},
    {menu::DeleteFound, toolbar::Key::None, Runs::Window, nullptr, nullptr, "Error on delete", "p_DeleteMoreRecords"},
    {menu::FindDeactivate, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdSearchExit_Click, nullptr, nullptr},
    {menu::Configuration, toolbar::Key::Config, Runs::Slot, &MainCommands::frmConfig, nullptr, "frmConfig",
     "fDlgConfig"},
    {menu::ViewLogfile, toolbar::Key::None, Runs::Slot, &MainCommands::ViewLogfile, nullptr, "modTuneVault",
     "ViewLogfile"},
    {menu::CompactCatalogue, toolbar::Key::None, Runs::Slot, &MainCommands::CompactTuneVault, nullptr, "modTuneVault",
     "CompactTuneVault"},
    {menu::UpdateMidiInfo, toolbar::Key::None, Runs::SlotOnFoundSet, &MainCommands::frmUpdate, nullptr, "modTuneVault",
     "UpdateMidi_Init", false, "First activate find mode, select the files you want, then update selected files",
     "tuneVAULT32 Update midi info"},
    {menu::CompareFiles, toolbar::Key::None, Runs::SlotOnFoundSet, &MainCommands::frmCompare, nullptr, "modTuneVault",
     "CompareFiles", false, "First activate find mode, select the files you want, then compare selected files",
     "tuneVAULT32 Compare files"},
    {menu::DiskList, toolbar::Key::None, Runs::Window, nullptr, nullptr, nullptr, "p_ShowDisks"},
    {menu::HelpContents, toolbar::Key::None, Runs::Slot, &MainCommands::helpContents, nullptr, "frmtabData",
     "HelpContents"},
    {menu::About, toolbar::Key::None, Runs::Slot, &MainCommands::frmAbout, nullptr, "frmtabData", "frmAbout"},
    {0, toolbar::Key::Sort, Runs::Window, nullptr, nullptr, nullptr, nullptr},
    {0, toolbar::Key::Sequenzer, Runs::Slot, &MainCommands::StartSequenzer, nullptr, "frmtabData", "StartSequenzer"},
    {0, toolbar::Key::Mixer, Runs::Slot, &MainCommands::StartMixer, nullptr, "frmtabData", "StartMixer"},
    {0, toolbar::Key::ViewLyrics, Runs::Slot, &MainCommands::ShowLyrics, nullptr, "frmtabData", "ShowLyrics"},
    {0, toolbar::Key::TogglePlayMode, Runs::Window, nullptr, nullptr, nullptr, nullptr},
};

// The route of a menu entry or a toolbar button; nullptr for separators and hidden entries.
inline const Route *forMenuEntry(int index)
{
    for (const Route &r : kRoutes) {
        if (r.menuIndex == index && index != 0)
            return &r;
    }
    return nullptr;
}

inline const Route *forToolbarKey(const QString &key)
{
    for (const Route &r : kRoutes) {
        if (r.key != toolbar::Key::None && toolbar::name(r.key) == key)
            return &r;
    }
    return nullptr;
}

// The data form's commands: the action that runs each, and the message and name its failures
// are reported with.
struct FormCommand {
    QAction *FormCommands::*action;
    void (DataForm::*command)();
    const char *message;  // nullptr: the general one
    const char *name;
};

inline const FormCommand kFormCommands[] = {
    {&FormCommands::cmdAdd, &DataForm::cmdAdd_Click, "Fehler beim Einfügen", "cmdAdd_Click"},
    {&FormCommands::cmdEdit, &DataForm::cmdEdit_Click, "Fehler beim Editieren", "cmdEdit_Click"},
    {&FormCommands::cmdUpdate, &DataForm::cmdUpdate_Click, "Fehler beim Speichern", "cmdUpdate_Click"},
    {&FormCommands::cmdIgnore, &DataForm::cmdIgnore_Click, "Fehler beim Editieren", "cmdIgnore_Click"},
    {&FormCommands::cmdDelete, &DataForm::cmdDelete_Click, "Error on delete", "cmdDelete_Click"},
    {&FormCommands::cmdRefresh, &DataForm::cmdRefresh_Click, nullptr, "cmdRefresh_Click"},
    {&FormCommands::cmdCancel, &DataForm::cmdCancel_Click, nullptr, "cmdCancel_Click"},
    {&FormCommands::cmdSearchEnter, &DataForm::cmdSearchEnter_Click, nullptr, "cmdSearchEnter_Click"},
    {&FormCommands::cmdSearch, &DataForm::cmdSearch_Click, "Fehler beim Suchen", "cmdSearch_Click"},
    {&FormCommands::cmdSearchExit, &DataForm::cmdSearchExit_Click, nullptr, "cmdSearchExit_Click"},
};

// The moments at which the data form switches its commands, menu entries and toolbar buttons.
enum class FormState {
    Start,            // the form is made: no find yet, nothing pending
    Editing,          // a record is being added or edited
    Browsing,         // no record pending (the switches that do not hang on the record count)
    BrowsingCounted,  // no record pending, with the records counted
    ReadOnly,         // the record set cannot be written
    FindEntered,      // find mode waits for criteria
    FindFailed,       // a find failed: find mode waits for criteria again
    FindDone,         // a find succeeded
    FindLeft,         // find mode ended
};

// When a switch is on.
enum class On : char {
    No,
    Yes,
    NotWaiting,    // unless find mode waits for criteria
    Records,       // with records shown
    FoundRecords,  // with records shown that a find found, find mode on
};

// What the form knows as it switches.
struct Facts {
    bool waitingForCriteria = false;
    bool records = false;
    bool foundRecords = false;
};

inline bool holds(On on, const Facts &f)
{
    switch (on) {
    case On::No: return false;
    case On::Yes: return true;
    case On::NotWaiting: return !f.waitingForCriteria;
    case On::Records: return f.records;
    case On::FoundRecords: return f.foundRecords;
    }
    return false;
}

// One switch of a state: a command of the form, a menu entry (through DataFormHost) or a
// toolbar button (by key, through DataFormHost); exactly one of the three is set.
struct Switch {
    FormState state;
    QAction *FormCommands::*action;
    int menuIndex;
    toolbar::Key key;
    On on;
};

// A command of the form, a menu entry, a toolbar button.
constexpr Switch cmd(FormState s, QAction *FormCommands::*a, On on) { return {s, a, 0, toolbar::Key::None, on}; }
constexpr Switch entry(FormState s, int index, On on) { return {s, nullptr, index, toolbar::Key::None, on}; }
constexpr Switch button(FormState s, toolbar::Key key, On on) { return {s, nullptr, 0, key, on}; }

using S = FormState;
using K = FormCommands;
inline const Switch kFormStates[] = {
    cmd(S::Start, &K::cmdSearch, On::No),
    cmd(S::Start, &K::cmdSearchExit, On::No),
    cmd(S::Start, &K::cmdUpdate, On::No),
    cmd(S::Start, &K::cmdIgnore, On::No),
    entry(S::Start, menu::UndoEdit, On::No),
    entry(S::Start, menu::UpdateRecord, On::No),
    entry(S::Start, menu::FindRun, On::No),
    entry(S::Start, menu::DeleteFound, On::No),
    entry(S::Start, menu::FindDeactivate, On::No),

    cmd(S::Editing, &K::cmdAdd, On::No),
    cmd(S::Editing, &K::cmdEdit, On::No),
    cmd(S::Editing, &K::cmdDelete, On::No),
    cmd(S::Editing, &K::cmdRefresh, On::No),
    cmd(S::Editing, &K::cmdUpdate, On::No),
    cmd(S::Editing, &K::cmdSearchEnter, On::No),
    cmd(S::Editing, &K::cmdCancel, On::Yes),
    cmd(S::Editing, &K::cmdIgnore, On::Yes),
    cmd(S::Editing, &K::cmdEditStyle, On::No),
    cmd(S::Editing, &K::cmdEditClass, On::No),
    cmd(S::Editing, &K::cmdClipboard, On::No),
    entry(S::Editing, menu::UpdateRecord, On::No),
    entry(S::Editing, menu::CopyRecord, On::No),
    entry(S::Editing, menu::DeleteRecord, On::No),
    entry(S::Editing, menu::FindActivate, On::No),
    entry(S::Editing, menu::DeleteFound, On::No),
    button(S::Editing, toolbar::Key::Find, On::No),
    entry(S::Editing, menu::UndoEdit, On::Yes),
    // the catalogue's own entries wait for the record and for find mode's criteria
    entry(S::Editing, menu::FileNewCatalogue, On::No),
    entry(S::Editing, menu::FileOpenCatalogue, On::No),
    entry(S::Editing, menu::FileBackupCatalogue, On::No),

    // New waits while find mode waits for criteria
    cmd(S::Browsing, &K::cmdAdd, On::NotWaiting),
    cmd(S::Browsing, &K::cmdRefresh, On::NotWaiting),
    cmd(S::Browsing, &K::cmdClipboard, On::NotWaiting),
    entry(S::Browsing, menu::CopyRecord, On::NotWaiting),
    cmd(S::Browsing, &K::cmdUpdate, On::No),
    cmd(S::Browsing, &K::cmdIgnore, On::No),
    entry(S::Browsing, menu::UpdateRecord, On::No),
    entry(S::Browsing, menu::UndoEdit, On::No),
    cmd(S::Browsing, &K::cmdCancel, On::Yes),
    cmd(S::Browsing, &K::cmdSearchEnter, On::Yes),
    entry(S::Browsing, menu::FindActivate, On::Yes),
    button(S::Browsing, toolbar::Key::Find, On::Yes),
    entry(S::Browsing, menu::FileNewCatalogue, On::NotWaiting),
    entry(S::Browsing, menu::FileOpenCatalogue, On::NotWaiting),
    entry(S::Browsing, menu::FileBackupCatalogue, On::NotWaiting),

    cmd(S::BrowsingCounted, &K::cmdEdit, On::Records),
    cmd(S::BrowsingCounted, &K::cmdDelete, On::Records),
    cmd(S::BrowsingCounted, &K::cmdEditStyle, On::Records),
    cmd(S::BrowsingCounted, &K::cmdEditClass, On::Records),
    entry(S::BrowsingCounted, menu::EditRecord, On::Records),
    entry(S::BrowsingCounted, menu::DeleteRecord, On::Records),
    // the found records can be deleted only while the set shown is what a find found
    // (FindDeactivate follows Find cancel)
    entry(S::BrowsingCounted, menu::DeleteFound, On::FoundRecords),

    cmd(S::ReadOnly, &K::cmdAdd, On::No),
    cmd(S::ReadOnly, &K::cmdEdit, On::No),
    cmd(S::ReadOnly, &K::cmdUpdate, On::No),
    cmd(S::ReadOnly, &K::cmdIgnore, On::No),
    cmd(S::ReadOnly, &K::cmdRefresh, On::No),
    cmd(S::ReadOnly, &K::cmdDelete, On::No),
    entry(S::ReadOnly, menu::NewRecord, On::No),
    entry(S::ReadOnly, menu::ScanFiles, On::No),
    entry(S::ReadOnly, menu::EditRecord, On::No),
    entry(S::ReadOnly, menu::UpdateRecord, On::No),
    entry(S::ReadOnly, menu::UndoEdit, On::No),
    entry(S::ReadOnly, menu::DeleteRecord, On::No),
    entry(S::ReadOnly, menu::DeleteFound, On::No),

    cmd(S::FindEntered, &K::cmdAdd, On::No),
    cmd(S::FindEntered, &K::cmdEdit, On::No),
    cmd(S::FindEntered, &K::cmdUpdate, On::No),
    cmd(S::FindEntered, &K::cmdIgnore, On::No),
    cmd(S::FindEntered, &K::cmdDelete, On::No),
    cmd(S::FindEntered, &K::cmdRefresh, On::No),
    cmd(S::FindEntered, &K::cmdSearchEnter, On::No),
    cmd(S::FindEntered, &K::cmdSearch, On::No),
    cmd(S::FindEntered, &K::cmdClipboard, On::No),
    cmd(S::FindEntered, &K::cmdEditStyle, On::No),
    cmd(S::FindEntered, &K::cmdEditClass, On::No),
    cmd(S::FindEntered, &K::cmdSearchExit, On::Yes),
    cmd(S::FindEntered, &K::cmdCancel, On::Yes),
    entry(S::FindEntered, menu::EditRecord, On::No),
    entry(S::FindEntered, menu::UndoEdit, On::No),
    entry(S::FindEntered, menu::UpdateRecord, On::No),
    entry(S::FindEntered, menu::CopyRecord, On::No),
    entry(S::FindEntered, menu::DeleteRecord, On::No),
    entry(S::FindEntered, menu::FindActivate, On::No),
    entry(S::FindEntered, menu::FindRun, On::No),
    entry(S::FindEntered, menu::DeleteFound, On::No),
    entry(S::FindEntered, menu::FindDeactivate, On::Yes),
    button(S::FindEntered, toolbar::Key::Find, On::No),
    button(S::FindEntered, toolbar::Key::TogglePlayMode, On::No),
    entry(S::FindEntered, menu::FileNewCatalogue, On::No),
    entry(S::FindEntered, menu::FileOpenCatalogue, On::No),
    entry(S::FindEntered, menu::FileBackupCatalogue, On::No),

    cmd(S::FindFailed, &K::cmdSearchEnter, On::No),
    cmd(S::FindFailed, &K::cmdSearchExit, On::Yes),
    cmd(S::FindFailed, &K::cmdSearch, On::Yes),
    entry(S::FindFailed, menu::FindRun, On::Yes),
    entry(S::FindFailed, menu::DeleteFound, On::No),
    entry(S::FindFailed, menu::FileNewCatalogue, On::No),
    entry(S::FindFailed, menu::FileOpenCatalogue, On::No),
    entry(S::FindFailed, menu::FileBackupCatalogue, On::No),

    cmd(S::FindDone, &K::cmdSearchEnter, On::Yes),
    cmd(S::FindDone, &K::cmdSearch, On::No),
    button(S::FindDone, toolbar::Key::Find, On::Yes),
    button(S::FindDone, toolbar::Key::TogglePlayMode, On::Yes),
    entry(S::FindDone, menu::FindActivate, On::Yes),
    entry(S::FindDone, menu::FindRun, On::No),
    entry(S::FindDone, menu::FileNewCatalogue, On::Yes),
    entry(S::FindDone, menu::FileOpenCatalogue, On::Yes),
    entry(S::FindDone, menu::FileBackupCatalogue, On::Yes),

    cmd(S::FindLeft, &K::cmdSearch, On::No),
    cmd(S::FindLeft, &K::cmdSearchEnter, On::Yes),
    cmd(S::FindLeft, &K::cmdSearchExit, On::No),
    cmd(S::FindLeft, &K::cmdAdd, On::Yes),
    entry(S::FindLeft, menu::FindRun, On::No),
    entry(S::FindLeft, menu::FindDeactivate, On::No),
    entry(S::FindLeft, menu::FindActivate, On::Yes),
    button(S::FindLeft, toolbar::Key::Find, On::Yes),
    button(S::FindLeft, toolbar::Key::TogglePlayMode, On::Yes),
    cmd(S::FindLeft, &K::cmdClipboard, On::Yes),
    entry(S::FindLeft, menu::CopyRecord, On::Yes),
    entry(S::FindLeft, menu::DeleteFound, On::No),
    entry(S::FindLeft, menu::FileNewCatalogue, On::Yes),
    entry(S::FindLeft, menu::FileOpenCatalogue, On::Yes),
    entry(S::FindLeft, menu::FileBackupCatalogue, On::Yes),
};

}  // namespace command

}  // namespace tv
