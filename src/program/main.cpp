// Start entry: the splash, then the main window. The program ends when the main window has
// been unloaded.

#include "about/helpwindow.h"
#include "app/commandline.h"
#include "app/settings.h"
#include "desktop/programicon.h"
#include "desktop/sessionclose.h"
#include "desktop/startup.h"
#include "mainwindow/frmtabdata.h"
#include "mainwindow/toolbaricons.h"
#include "platform/filesystem.h"
#include "program/wiring.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSessionManager>

#include <cstdlib>

namespace {

const QString kProgram = QStringLiteral("tunevault32");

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
        tv::writeErr(tv::failureText(kProgram, QString(),
                                     QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()))
                     + QStringLiteral("Try 'tunevault32 --help' for more information.\n"));
        return tv::ExitUsage;
    }
    if (rc == 0) {
        // The help or the version went to standard output: a failure when it did not arrive.
        const QString failure = tv::closeStandardOutput();
        if (!failure.isEmpty()) {
            tv::writeErr(tv::failureText(kProgram, QStringLiteral("standard output"), failure));
            return 1;
        }
    }
    return rc;
}

// Qt ends the program (abort) when no platform plugin can be loaded; before the window's
// application is made, a missing display is told apart, and a plugin that fails all the same
// ends the program with a message and exit code 1 instead.
bool haveDisplay(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

QtMessageHandler g_qtMessages = nullptr;

void platformFailure(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        tv::writeErr(tv::failureText(kProgram, QString(),
                                     QStringLiteral("cannot open a window: no Qt platform plugin could be started "
                                                    "(check DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)")));
        std::_Exit(1);
    }
    if (g_qtMessages)
        g_qtMessages(type, context, message);
}

}  // namespace

int main(int argc, char *argv[])
{
    tv::IgnoreFileSizeSignal();   // a catalogue at the size limit fails its write, reported as a full disk
    if (const int rc = readCommandLine(argc, argv); rc >= 0)
        return rc;
    if (!haveDisplay(argc, argv)) {
        tv::writeErr(tv::failureText(kProgram, QString(),
                                     QStringLiteral("no display: set DISPLAY or WAYLAND_DISPLAY (start it in a desktop "
                                                    "session), or name a platform with QT_QPA_PLATFORM")));
        return 1;
    }
    g_qtMessages = qInstallMessageHandler(platformFailure);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_qtMessages);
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
