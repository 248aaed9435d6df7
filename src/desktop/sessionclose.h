#pragma once
// The end of the user's session for the windows: every open dialog ends with its close box's
// answer, the other windows close, and SIGTERM becomes an event of the event loop.

#include "app/sessionend.h"

#include <functional>

class QWidget;

namespace tv {

// Marks the session's end: a scan, update or compare loop stops at its next file (bRunning is
// cleared as well); every open modal dialog ends with the answer its close box gives, and
// every dialog asked for from now on gets that answer at once; the windows other than
// mainWindow are closed.
void beginSessionEnd(QWidget *mainWindow);

// Turns SIGTERM into an event of the event loop (a self-pipe read by a socket notifier, so
// the signal handler itself only writes one byte): beginSessionEnd(mainWindow), then
// closeMain(). Also works while a modal dialog's own loop or a run's yield is the loop that
// is turning.
void endSessionOnTerminate(QWidget *mainWindow, std::function<void()> closeMain);

}  // namespace tv
