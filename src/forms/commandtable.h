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
    int menuIndex;                                // 0: a toolbar button only
    toolbar::Key key;                             // None: a menu entry only
    Runs runs;
    std::function<void()> MainCommands::*slot;    // Slot, SlotOnFoundSet
    void (DataForm::*form)();                     // Form
    const char *module;                           // Slot: the error location's module; Window: the message
    const char *procedure;
    bool recheck = false;                         // the command states are worked out again afterwards
    const char *notice = nullptr;                 // SlotOnFoundSet without find mode: text and title
    const char *noticeTitle = nullptr;
};

// A file operation may change, or empty, the shown set: the command states are worked out again
// afterwards, whatever it did.
inline const Route kRoutes[] = {
    {menu::FileCopy, toolbar::Key::None, Runs::Slot, &MainCommands::p_FileCopy, nullptr, "modFileHandling", "p_FileCopy", true},
    {menu::FileMove, toolbar::Key::None, Runs::Slot, &MainCommands::p_FileMove, nullptr, "modFileHandling", "p_FileMove", true},
    {menu::FileRename, toolbar::Key::None, Runs::Slot, &MainCommands::p_FileRename, nullptr, "modFileHandling", "p_FileRename", true},
    {menu::FileDelete, toolbar::Key::None, Runs::Slot, &MainCommands::p_FileDelete, nullptr, "modFileHandling", "p_FileDelete", true},
    {menu::FileExportFound, toolbar::Key::None, Runs::Window, nullptr, nullptr, "Error on export", "p_ExportFoundRecords"},
    {menu::FileExit, toolbar::Key::Exit, Runs::Form, nullptr, &DataForm::cmdCancel_Click, nullptr, nullptr},
    {menu::NewRecord, toolbar::Key::Open, Runs::Slot, &MainCommands::AddOneFile, nullptr, "modTuneVault", "AddOneFile"},
    {menu::ScanFiles, toolbar::Key::Scan, Runs::Slot, &MainCommands::BrowseDialog, nullptr, "modTuneVault", "BrowseDialog"},
    {menu::EditRecord, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdEdit_Click, nullptr, nullptr},
    {menu::UndoEdit, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdIgnore_Click, nullptr, nullptr},
    {menu::UpdateRecord, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdUpdate_Click, nullptr, nullptr},
    {menu::CopyRecord, toolbar::Key::None, Runs::Window, nullptr, nullptr, nullptr, "cmdClipboard_Click"},
    {menu::DeleteRecord, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdDelete_Click, nullptr, nullptr},
    {menu::FindActivate, toolbar::Key::Find, Runs::Form, nullptr, &DataForm::cmdSearchEnter_Click, nullptr, nullptr},
    {menu::FindRun, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdSearch_Click, nullptr, nullptr},
    {menu::DeleteFound, toolbar::Key::None, Runs::Window, nullptr, nullptr, "Error on delete", "p_DeleteMoreRecords"},
    {menu::FindDeactivate, toolbar::Key::None, Runs::Form, nullptr, &DataForm::cmdSearchExit_Click, nullptr, nullptr},
    {menu::Configuration, toolbar::Key::Config, Runs::Slot, &MainCommands::frmConfig, nullptr, "frmConfig", "fDlgConfig"},
    {menu::ViewLogfile, toolbar::Key::None, Runs::Slot, &MainCommands::ViewLogfile, nullptr, "modTuneVault", "ViewLogfile"},
    {menu::CompactCatalogue, toolbar::Key::None, Runs::Slot, &MainCommands::CompactTuneVault, nullptr, "modTuneVault",
     "CompactTuneVault"},
    {menu::UpdateMidiInfo, toolbar::Key::None, Runs::SlotOnFoundSet, &MainCommands::frmUpdate, nullptr, "modTuneVault",
     "UpdateMidi_Init", false, "First activate find mode, select the files you want, then update selected files",
     "tuneVAULT32 Update midi info"},
    {menu::CompareFiles, toolbar::Key::None, Runs::SlotOnFoundSet, &MainCommands::frmCompare, nullptr, "modTuneVault",
     "CompareFiles", false, "First activate find mode, select the files you want, then compare selected files",
     "tuneVAULT32 Compare files"},
    {menu::HelpContents, toolbar::Key::None, Runs::Slot, &MainCommands::HelpContents, nullptr, "frmtabData", "HelpContents"},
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

}  // namespace command

}  // namespace tv
