// Start entry: the splash, then the main window. The program ends when the main window has
// been unloaded.

#include "about/helpwindow.h"
#include "app/programicon.h"
#include "app/sessionend.h"
#include "app/settings.h"
#include "app/startup.h"
#include "mainwindow/frmtabdata.h"
#include "mainwindow/toolbaricons.h"
#include "mainwindow/wiring.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char *argv[])
{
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
    tv::EndSessionOnTerminate(&w, [&w] { w.endSession(); });

    if (!tv::StartWithSplash(w, [&w] { return w.Form_Load(); }))
        return 0;
    if (tv::SessionEnding()) {
        // the session ended while the window loaded
        w.endSession();
        return 0;
    }
    const int rc = app.exec();
    // The loop ended without the window closing (the session manager ended the program):
    // the window is unloaded as at the end of a session, so its position is kept.
    if (!unloaded)
        w.endSession();
    return rc;
}
