// Start entry: the splash, then the main window. The program ends when the main window has
// been unloaded.

#include "about/helpwindow.h"
#include "app/commandline.h"
#include "app/programicon.h"
#include "app/sessionend.h"
#include "app/settings.h"
#include "app/startup.h"
#include "mainwindow/frmtabdata.h"
#include "mainwindow/toolbaricons.h"
#include "mainwindow/wiring.h"
#include "platform/filesystem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSessionManager>

namespace {

// The program's only options are --help and --version, which print and end the program;
// Qt's own options (-platform, -style, -session, ...) pass on to QApplication. Read before
// any window or setting, with no display needed. -1 when the program goes on.
int readCommandLine(int argc, char *argv[])
{
    if (argc <= 1)
        return -1;
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(tv::kAppName);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The catalogue of your MIDI song files."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowicon", "qwindowtitle", "style", "stylesheet", "display", "geometry", "session",
                             "title", "name", "visual", "widgetcount"}) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const char *name : {"reverse", "nograb", "dograb", "sync"}) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    const int rc = tv::handleStandardOptions(parser, QCoreApplication::arguments());
    if (rc < 0 && !parser.positionalArguments().isEmpty()) {
        tv::writeErr(QStringLiteral("tunevault32: unexpected argument \"%1\"\nTry 'tunevault32 --help' for more information.\n")
                         .arg(parser.positionalArguments().first()));
        return tv::ExitUsage;
    }
    return rc;
}

}  // namespace

int main(int argc, char *argv[])
{
    tv::IgnoreFileSizeSignal();   // a catalogue at the size limit fails its write, reported as a full disk
    if (const int rc = readCommandLine(argc, argv); rc >= 0)
        return rc;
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
