// Start entry: the splash, then the main window. The program ends when the main window has
// been unloaded.

#include "about/helpwindow.h"
#include "app/programicon.h"
#include "app/settings.h"
#include "app/startup.h"
#include "mainwindow/frmtabdata.h"
#include "mainwindow/toolbaricons.h"
#include "mainwindow/wiring.h"
#include "platform/filesystem.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_termPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &c, 1);
}

// The system asks the program to end (SIGTERM, as a desktop's task manager sends it): the
// main window closes as at the end of a session, without a question.
void closeOnTerminate(tv::frmtabData &w)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_termPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, &w);
    QObject::connect(notifier, &QSocketNotifier::activated, &w, [&w, notifier] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_termPipe[0], &c, 1);
        notifier->setEnabled(false);
        w.setSessionEnding(true);
        w.close();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char *argv[])
{
    tv::IgnoreFileSizeSignal();   // a catalogue at the size limit fails its write, reported as a full disk
    QApplication app(argc, argv);
    QApplication::setApplicationName(tv::kAppName);
    QApplication::setDesktopFileName(QStringLiteral("tunevault32"));
    QApplication::setWindowIcon(tv::programIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    // the help shows the toolbar's buttons with the pictures the toolbar has
    tv::setHelpToolbarIcons([](const QString &key) { return tv::toolbarIcon(key); });

    tv::frmtabData w;
    tv::connectMainCommands(w);
    bool unloaded = false;
    QObject::connect(&w, &tv::frmtabData::unloaded, &app, [&unloaded] { unloaded = true; });
    QObject::connect(&w, &tv::frmtabData::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Logging off or shutting down closes the window without a question.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &w, [&w](QSessionManager &) { w.setSessionEnding(true); });
    closeOnTerminate(w);

    // 1. the splash, on top; 2. the main window loads behind it; 3. the splash's timer closes
    // it and brings the main window forward.
    tv::frmSplash::showSplash(&w);
    if (!w.Form_Load())
        return 0;
    w.show();
    if (tv::frmSplash *splash = tv::frmSplash::active())
        splash->raise();
    const int rc = app.exec();
    // The loop ended without the window closing (the session manager ended the program):
    // the window is unloaded as at the end of a session, so its position is kept.
    if (!unloaded) {
        w.setSessionEnding(true);
        w.close();
    }
    return rc;
}
