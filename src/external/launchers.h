#pragma once
// The external programs of the main window's toolbar: the active sequencer with the current
// song ("sequenzer"), the mixer ("mixer") and the viewer with the song's lyrics ("viewlyrics").
//
//   tv::StartSequenzer(mainWindow, mainWindow.toolbarButton("sequenzer"));
//   tv::StartMixer(mainWindow, mainWindow.toolbarButton("mixer"));
//   tv::ShowLyrics(mainWindow);
//
// Sequencer and mixer are waited for while the window goes on working; their button stays
// disabled until the program has ended (whatever else gives commands back meanwhile), and is
// enabled again however the launch ends, the sequencer's as far as play mode and the record
// state allow (MainHost::p_PlaymodeBtnEnable). A
// program that cannot be started ends the wait at once; the plain box then names the program
// and the reason, followed by the procedure's location.

class QAction;
class QWidget;

namespace tv {

class MainHost;
class clsProcess;

// Polls p until its program has ended, letting the window process its events between polls
// (each poll holds the thread at most 10 ms). Ends early when window, visible at the start,
// has been closed (the program is then left running).
void waitForProgram(clsProcess &p, QWidget *window);

void StartSequenzer(MainHost &host, QAction *button);
void StartMixer(MainHost &host, QAction *button);
// The lyrics companion of the current song (the song's extension replaced by TXT, letter case
// loose) in the viewer; not waited for.
void ShowLyrics(MainHost &host);

}  // namespace tv
