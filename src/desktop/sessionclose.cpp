#include "sessionclose.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tv {

namespace {

int g_termPipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &c, 1);
    errno = saved;
}

}  // namespace

void beginSessionEnd(QWidget *mainWindow)
{
    markSessionEnding();
    // The open modal dialogs, innermost first: each one's own loop returns to its caller,
    // which gets the close box's answer and asks nothing more (see above).
    for (int guard = 0; guard < 64; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        // A progress dialog's close box cancels what it shows (an export): its loop asks
        // wasCanceled(), which hiding it alone leaves false.
        if (auto *progress = qobject_cast<QProgressDialog *>(modal))
            progress->cancel();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    // A file dialog the desktop draws itself is no modal widget of the program: ended here.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *files = qobject_cast<QFileDialog *>(w))
            static_cast<QDialog *>(files)->done(QDialog::Rejected);
    const QList<QPointer<QWidget>> others = [&] {
        QList<QPointer<QWidget>> list;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != mainWindow && w->isVisible())
                list.append(w);
        return list;
    }();
    for (const QPointer<QWidget> &w : others)
        if (w)
            w->close();
}

void endSessionOnTerminate(QWidget *mainWindow, std::function<void()> closeMain)
{
    // Non-blocking: a signal that finds the pipe full (signals repeated while the loop does not
    // turn) drops its byte, since one waiting byte ends the session; a blocking write would
    // hang the program in its own handler.
    if (g_termPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_termPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, mainWindow);
    QPointer<QWidget> window(mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow,
                     [notifier, window, closeMain = std::move(closeMain)] {
                         char c = 0;
                         [[maybe_unused]] const ssize_t n = ::read(g_termPipe[0], &c, 1);
                         notifier->setEnabled(false);
                         beginSessionEnd(window.data());
                         if (closeMain)
                             closeMain();
                     });
    struct sigaction sa = {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace tv
