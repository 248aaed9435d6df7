#pragma once
// The commands the main window starts but other subsystems carry out. The window routes its
// menu entries and toolbar buttons to these slots; the start entry (or a test) fills them with
// the functions of the subsystems. A slot left empty makes its command say that it is not
// available in this build, so nothing pretends to work.
//
//   tv::frmtabData w;
//   w.commands().AddOneFile = [&w] { tv::AddOneFile(w); };
//   w.commands().EnablePlayMid = [&w](bool on) { player.EnablePlayMid(on); };

#include <QString>
#include <functional>

namespace tv {

struct MainCommands {
    // Edit menu and toolbar
    std::function<void()> AddOneFile;    // menu::NewRecord, toolbar "open": add one song file
    std::function<void()> BrowseDialog;  // menu::ScanFiles, toolbar "scan": choose a folder and scan it
    // A song file opened from outside the window (its path): added as "Ne&w Record" adds the file it chose
    std::function<void(const QString &)> addSongFile;
    // File menu
    std::function<void()> p_FileCopy;    // menu::FileCopy
    std::function<void()> p_FileMove;    // menu::FileMove
    std::function<void()> p_FileRename;  // menu::FileRename
    std::function<void()> p_FileDelete;  // menu::FileDelete
    // Options menu and toolbar
    std::function<void()> frmConfig;         // menu::Configuration, toolbar "config": the configuration dialog, modal
    std::function<void()> ViewLogfile;       // menu::ViewLogfile
    std::function<void()> CompactTuneVault;  // menu::CompactCatalogue
    std::function<void()> frmUpdate;         // menu::UpdateMidiInfo in find mode: the update window, not modal
    std::function<void()> frmCompare;        // menu::CompareFiles in find mode: the compare window, not modal
    // Toolbar: playback and external programs
    std::function<void()> StartSequenzer;     // "sequenzer"
    std::function<void()> StartMixer;         // "mixer"
    std::function<void()> ShowLyrics;         // "viewlyrics"
    std::function<void(bool)> EnablePlayMid;  // "TogglePlayMode" with the button's new state
    // Help menu
    std::function<void()> helpContents;  // menu::HelpContents: the help window at its contents page
    std::function<void()> closeHelp;     // the main window unloads: close the help window
    std::function<void()> frmAbout;      // menu::About: the about box, modal
};

// The message a command with an empty slot shows.
inline const QString kCommandNotAvailable = QStringLiteral(
    "This command is not available in this build of tuneVAULT32.");

}  // namespace tv
