#pragma once
// The error report box of the data-form windows (the main window, the Style and Class
// editors): the handler's message, two line breaks and the error's description, with Abort,
// Retry and Ignore. The plain box of all other
// procedures is in app/errorbox.h.

#include "app/errorbox.h"

#include <QString>
#include <functional>

namespace tv {

// The message of the error report box for a failure no handler expects.
inline const QString kOops = QStringLiteral("oops! it's not a feature, it's a bug");

// Shows the error report box for error, with the caller's message; source names the failing
// operation where the box is called (not shown). Returns the user's answer. While the box is up the
// normal pointer is shown; afterwards a busy pointer that was shown comes back, except after
// Abort, which leaves the normal pointer.
Answer ShowErrorBox(const QString &message, const QString &source, const TvError &error,
                    Buttons buttons = Buttons::AbortRetryIgnore, Icon icon = Icon::Exclamation);
// The same for the exception being handled; call it inside a catch block. Exceptions other
// than TvError report their text with number 0.
Answer ShowErrorBox(const QString &message, const QString &source);

// Runs body; when it throws, shows the error report box and acts on the answer: Retry runs
// body again, Ignore and Abort return. Returns OK when body ran through, else Ignore (go on
// with the next step) or Abort (end the operation).
Answer runWithErrorBox(const QString &message, const QString &source, const std::function<void()> &body);

}  // namespace tv
