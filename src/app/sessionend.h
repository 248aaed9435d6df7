#pragma once
// The end of the user's session (a desktop's log-off or shutdown, SIGTERM from the system):
// the program closes without a question, whatever window or dialog is open at the time. This is
// the flag the loops and the prompts ask; desktop/sessionclose.h ends the windows.

namespace tv {

// True once the session is ending.
bool sessionEnding();

// Marks the session's end: a scan, update or compare loop stops at its next file (bRunning is
// cleared as well), and every dialog asked for from now on gets its close box's answer at once.
void markSessionEnding();

// Back to a running session (for tests).
void resetSessionEnd();

}  // namespace tv
