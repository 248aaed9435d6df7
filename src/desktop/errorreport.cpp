/*
 * Turns a thrown failure into an error box and the user's answer into control flow.
 * runWithErrorBox calls a step and, from its catch block, the ShowErrorBox overload that reads the
 * exception in flight. Both overloads end in showBox, which asks through prompts() and keeps the
 * override cursor stack balanced, except after Abort.
 */
#include "errorreport.h"

#include "app/settings.h"

#include "platform/tverror.h"

#include <QCursor>
#include <QGuiApplication>
#include <exception>

namespace tv {

namespace {

Answer showBox(const QString &message, const QString &description, Buttons buttons, Icon icon)
{
    // 1. a pointer other than the normal one gives way to the normal one while the box is up
    const QCursor *current = QGuiApplication::overrideCursor();
    // Kept as a flag so that the restore after the box matches exactly one push.
    const bool switched = current && current->shape() != Qt::ArrowCursor;
    if (switched)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    // 2. the box
    const Answer answer = prompts().message(errorBoxPrompt(message, description), buttons, icon, kAppName);
    // 3. the pointer of before comes back
    if (switched)
        QGuiApplication::restoreOverrideCursor();
    // 4. Abort ends the operation: the normal pointer, whatever was shown before
    if (answer == Answer::Abort) {
        // Overrides nest: with two wait cursors stacked, a single restore would still show one.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    return answer;
}

}  // namespace

Answer ShowErrorBox(const QString &message, const QString &, const TvError &error, Buttons buttons, Icon icon)
{
    return showBox(message, error.description(), buttons, icon);
}

Answer ShowErrorBox(const QString &message, const QString &)
{
    QString description;
    // Null outside a catch block; the description then stays empty.
    if (std::exception_ptr p = std::current_exception()) {
        try {
            std::rethrow_exception(p);
        } catch (const TvError &e) {
            description = e.description();
        } catch (const std::exception &e) {
            description = QString::fromLocal8Bit(e.what());
        } catch (...) {
            description = QStringLiteral("Unknown error");
        }
    }
    return showBox(message, description, Buttons::AbortRetryIgnore, Icon::Exclamation);
}

Answer runWithErrorBox(const QString &message, const QString &source, const std::function<void()> &body)
{
    for (;;) {
        Answer answer;
        try {
            // Retry starts body from its beginning, so work done before the throw is repeated.
            body();
            return Answer::OK;
        } catch (...) {
            answer = ShowErrorBox(message, source);
        }
        // An answer other than Retry or Ignore, such as Cancel, counts as Abort.
        if (answer != Answer::Retry)
            return answer == Answer::Ignore ? Answer::Ignore : Answer::Abort;
    }
}

}  // namespace tv
