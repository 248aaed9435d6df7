#pragma once
// How failures are reported.
//
// The data-form windows (the main window, the Style and Class editors) report through the
// error report box: the handler's message, two line breaks and the error's description, with
// Abort, Retry and Ignore. The box remembers the last error it reported.
//
// All other procedures show the plain box: the error's description directly followed by their
// location, "( " + module + ".(Allgemein)_" + procedure + ")", OK button, no icon; several of
// them show "Drive not ready" (critical icon) instead for the errors 68 to 71.

#include "prompts.h"

#include <QString>
#include <functional>

namespace tv {

class TvError;

// The message of the error report box for a failure no handler expects.
inline const QString kOops = QStringLiteral("oops! it's not a feature, it's a bug");

// The box's answers as numbers: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
int answerCode(Answer a);

// Shows the error report box for error, with the caller's message; source is the failing
// operation's name (stored, not shown). Returns the user's answer. While the box is up the
// normal pointer is shown; afterwards a busy pointer that was shown comes back, except after
// Abort, which leaves the normal pointer.
Answer ShowErrorBox(const QString &message, const QString &source, const TvError &error,
                    Buttons buttons = Buttons::AbortRetryIgnore, Icon icon = Icon::Exclamation);
// The same for the exception being handled; call it inside a catch block. Exceptions other
// than TvError report their text with number 0.
Answer ShowErrorBox(const QString &message, const QString &source);

// The prompt the box shows: message + LF CR + LF CR + description.
QString ErrorBoxPrompt(const QString &message, const QString &description);

// The last error reported through the box.
int LastErrorNumber();
QString LastErrorMessage();
QString LastErrorSource();
QString LastErrorDescription();
// Forgets the last error (for tests).
void ClearLastError();

// Runs body; when it throws, shows the error report box and acts on the answer: Retry runs
// body again, Ignore and Abort return. Returns OK when body ran through, else Ignore (go on
// with the next step) or Abort (end the operation).
Answer runWithErrorBox(const QString &message, const QString &source, const std::function<void()> &body);

// "( " + module + ".(Allgemein)_" + procedure + ")".
QString ErrorLocation(const QString &module, const QString &procedure);

// The plain box: description directly followed by location, OK, no icon, title "tuneVAULT32".
// These three show through the process-wide prompts unless the caller names others.
void ShowPlainError(const TvError &e, const QString &location, Prompts &to = prompts());
// "Drive not ready", critical icon, OK, title "tuneVAULT32".
void ShowDriveNotReady(Prompts &to = prompts());
// For the errors 68 to 71 "Drive not ready", for all others the plain box.
void ShowDriveOrPlainError(const TvError &e, const QString &location, Prompts &to = prompts());

}  // namespace tv
