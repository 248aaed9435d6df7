#pragma once
// How failures are reported: the parts without a window of their own. The error report box of
// the data-form windows is in desktop/errorreport.h.
//
// All procedures but the data forms' handlers show the plain box: the error's description
// directly followed by their location, "( " + module + ".(Allgemein)_" + procedure + ")", OK
// button, no icon; several of them show "Drive not ready" (critical icon) instead for the
// errors 68 to 71.

#include "prompts.h"

#include <QString>

namespace tv {

class TvError;

// The prompt the box shows: message + LF CR + LF CR + description.
QString errorBoxPrompt(const QString &message, const QString &description);

// "( " + module + ".(Allgemein)_" + procedure + ")".
QString errorLocation(const QString &module, const QString &procedure);

// The plain box: description directly followed by location, OK, no icon, title "tuneVAULT32".
// These three show through the process-wide prompts unless the caller names others.
void showPlainError(const TvError &e, const QString &location, Prompts &to = prompts());
// "Drive not ready", critical icon, OK, title "tuneVAULT32".
void showDriveNotReady(Prompts &to = prompts());
// For the errors 68 to 71 "Drive not ready", for all others the plain box.
void showDriveOrPlainError(const TvError &e, const QString &location, Prompts &to = prompts());

}  // namespace tv
