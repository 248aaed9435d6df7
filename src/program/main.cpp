// Start entry: the splash, then the main window (run.h). The program ends when the main window
// has been unloaded.

#include "app/commandline.h"
#include "platform/appname.h"
#include "platform/filesystem.h"
#include "program/openwith.h"
#include "program/run.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdlib>

namespace {

const QString kProgram = QStringLiteral("tunevault32");

// The program's options are --help and --version, which print and end the program, and the
// song files to open; Qt's own options (-platform, -style, -session, ...) pass on to
// QApplication. Read before any window or setting, with no display needed. -1 when the
// program goes on; files then holds the files named, as absolute paths.
int readCommandLine(int argc, char *argv[], QStringList *files)
{
    if (argc <= 1)
        return -1;
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(tv::kAppName);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The catalogue of your MIDI song files."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Song files to open: one the catalogue holds becomes the current "
                                                "record, another is offered for adding. Where tuneVAULT32 has the "
                                                "catalogue open already, it opens them."),
                                 QStringLiteral("[FILE...]"));
    for (const char *name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
          "style", "stylesheet", "display", "geometry", "session", "title", "name", "visual", "widgetcount"}) {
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
    if (rc < 0) {
        for (const QString &f : parser.positionalArguments())
            files->append(tv::absoluteSongPath(f));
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
    tv::ignoreFileSizeSignal();  // a catalogue at the size limit fails its write, reported as a full disk
    QStringList files;
    if (const int rc = readCommandLine(argc, argv, &files); rc >= 0)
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
    return tv::runWindowProgram(files);
}
