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
    std::function<void()> AddOneFile;        // 201, toolbar "open": add one song file
    std::function<void()> BrowseDialog;      // 202, toolbar "scan": choose a folder and scan it
    // File menu
    std::function<void()> p_FileCopy;        // 101
    std::function<void()> p_FileMove;        // 102
    std::function<void()> p_FileRename;      // 103
    std::function<void()> p_FileDelete;      // 104
    // Options menu and toolbar
    std::function<void()> frmConfig;         // 401, toolbar "config": the configuration dialog, modal
    std::function<void()> ViewLogfile;       // 402
    std::function<void()> CompactTuneVault;  // 405
    std::function<void()> frmUpdate;         // 409 in find mode: the update window, not modal
    std::function<void()> frmCompare;        // 410 in find mode: the compare window, not modal
    // Toolbar: playback and external programs
    std::function<void()> StartSequenzer;    // "sequenzer"
    std::function<void()> StartMixer;        // "mixer"
    std::function<void()> ShowLyrics;        // "viewlyrics"
    std::function<void(bool)> EnablePlayMid; // "TogglePlayMode" with the button's new state
    // Help menu
    std::function<void()> HelpContents;      // 501: the help window at its contents page
    std::function<void()> CloseHelp;         // the main window unloads: close the help window
    std::function<void()> frmAbout;          // 505: the about box, modal
};

// The message a command with an empty slot shows.
inline const QString kCommandNotAvailable =
    QStringLiteral("This command is not available in this build of tuneVAULT32.");

}  // namespace tv
