#pragma once
// The end of the user's session (a desktop's log-off or shutdown, SIGTERM from the system):
// the program closes without a question, whatever window or dialog is open at the time.

#include <functional>

class QWidget;

namespace tv {

// True once the session is ending.
bool SessionEnding();

// Marks the session's end: a scan, update or compare loop stops at its next file (bRunning is
// cleared as well); every open modal dialog ends with the answer its close box gives, and
// every dialog asked for from now on gets that answer at once; the windows other than
// mainWindow are closed.
void BeginSessionEnd(QWidget *mainWindow);

// Turns SIGTERM into an event of the event loop (a self-pipe read by a socket notifier, so
// the signal handler itself only writes one byte): BeginSessionEnd(mainWindow), then
// closeMain(). Also works while a modal dialog's own loop or a run's yield is the loop that
// is turning.
void EndSessionOnTerminate(QWidget *mainWindow, std::function<void()> closeMain);

// Back to a running session (for tests).
void resetSessionEnd();

}  // namespace tv
