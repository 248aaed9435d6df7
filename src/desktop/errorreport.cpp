#include "errorreport.h"

#include "app/settings.h"

#include "platform/tverror.h"

#include <QCursor>
#include <QGuiApplication>
#include <exception>

namespace tv {

namespace {

struct LastError {
    int number = 0;
    QString message;
    QString source;
    QString description;
};

LastError g_last;

// Keeps the error number within the 16-bit range the box stores.
int asShort(int n) { return int(qint16(n)); }

}  // namespace

static Answer showBox(const QString &message, const QString &source, int number, const QString &description,
                      Buttons buttons, Icon icon)
{
    // 1. a pointer other than the normal one gives way to the normal one while the box is up
    const QCursor *current = QGuiApplication::overrideCursor();
    const bool switched = current && current->shape() != Qt::ArrowCursor;
    if (switched)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    // 2. remember the error
    g_last = {asShort(number), message, source, description};
    // 3., 4. the box
    const Answer answer = prompts().message(ErrorBoxPrompt(message, description), buttons, icon, kAppName);
    // 5. the pointer of before comes back
    if (switched)
        QGuiApplication::restoreOverrideCursor();
    // 6. Abort ends the operation: the normal pointer, whatever was shown before
    if (answer == Answer::Abort) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    return answer;
}

Answer ShowErrorBox(const QString &message, const QString &source, const TvError &error, Buttons buttons, Icon icon)
{
    return showBox(message, source, error.number(), error.description(), buttons, icon);
}

Answer ShowErrorBox(const QString &message, const QString &source)
{
    int number = 0;
    QString description;
    if (std::exception_ptr p = std::current_exception()) {
        try {
            std::rethrow_exception(p);
        } catch (const TvError &e) {
            number = e.number();
            description = e.description();
        } catch (const std::exception &e) {
            description = QString::fromLocal8Bit(e.what());
        } catch (...) {
            description = QStringLiteral("Unknown error");
        }
    }
    return showBox(message, source, number, description, Buttons::AbortRetryIgnore, Icon::Exclamation);
}

int LastErrorNumber() { return g_last.number; }
QString LastErrorMessage() { return g_last.message; }
QString LastErrorSource() { return g_last.source; }
QString LastErrorDescription() { return g_last.description; }
void ClearLastError() { g_last = LastError(); }

Answer runWithErrorBox(const QString &message, const QString &source, const std::function<void()> &body)
{
    for (;;) {
        Answer answer;
        try {
            body();
            return Answer::OK;
        } catch (...) {
            answer = ShowErrorBox(message, source);
        }
        if (answer != Answer::Retry)
            return answer == Answer::Ignore ? Answer::Ignore : Answer::Abort;
    }
}

}  // namespace tv
