// The programs' own options, as a shell runs them: --help and --version print on standard
// output and end the program with 0, before any window, display or setting; a command line
// not understood is an error on standard error with exit code 2.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the built programs as child processes, each in a fresh temporary home, and compares exit
// code and output with a table row. options_data supplies program, arguments and expected texts to
// options, which names a platform that does not exist, so that only a program answering before it
// opens a window can succeed. windowWithoutDisplay starts the window program without arguments,
// with and without such a platform name. Both build on homeWithoutDisplay and end with filesBelow,
// which must find the home still empty. The programs are looked for in TV_BINARY_DIR, which has to
// be set beforehand.
QString program(const QString &name) { return qEnvironmentVariable("TV_BINARY_DIR") + QLatin1Char('/') + name; }

// Every file below folder, for "nothing was written".
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    // QDir::Files alone would miss dot files and, on Unix, sockets and broken links. Folders are
    // searched but not listed themselves, so an empty folder left behind does not count as a file.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// The environment with a home of its own and no display or platform named.
QProcessEnvironment homeWithoutDisplay(const QTemporaryDir &home)
{
    // Starts from the full environment, so that search paths the programs may need to start are
    // kept.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The XDG variables take precedence over HOME for settings and data. Were they inherited from
    // the session, files could be written outside the folder that is searched afterwards.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Removed rather than set to an empty text, so that nothing inherited leads a program to the
    // screen of whoever runs the tests.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

}  // namespace

// QtTest runs each test function once per row of its _data function. Each run starts one process
// in a home of its own, so the rows do not depend on one another.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void options_data();
    void options();
    void windowWithoutDisplay_data();
    void windowWithoutDisplay();
};

void TestOptions::initTestCase()
{
    // One missing program skips the whole class, as QSKIP in initTestCase stops the other tests
    // too. An unset TV_BINARY_DIR usually ends here as well, since the path is then just
    // /tunevault32.
    for (const char *name : {"tunevault32", "tunevault-cli"}) {
        if (!QFileInfo(program(QString::fromLatin1(name))).isExecutable())
            QSKIP("the programs are not built");
    }
}

void TestOptions::options_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    // In the rows below, 0 stands for help and version, 2 for a command line not understood, and 1
    // for one that was understood but could not be carried out, such as a file not found.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");  // texts standard output holds; empty: it is empty
    QTest::addColumn<QStringList>("err");  // the same for standard error

    const QString window = QStringLiteral("tunevault32");
    const QString cli = QStringLiteral("tunevault-cli");
    // The texts are searched for one by one, so neither their order nor what stands between them
    // matters. A text ending in a line break also fixes where its line ends.
    const QStringList windowHelp = {"Usage: tunevault32 [options] [FILE...]\n", "-h, --help", "--version",
                                    "Song files to open"};
    // Expected from --help, -h and help on standard output, and on standard error when no command
    // is given.
    const QStringList commands = {"create [PATH | --catalogue FILE]", "info [--time] FILE...",
                                  "scan FOLDER [--catalogue FILE] [--volume LABEL] [--time]",
                                  "Without --catalogue a command works on the catalogue the window uses"};

    QTest::newRow("window --help") << window << QStringList{"--help"} << 0 << windowHelp << QStringList();
    QTest::newRow("window -h") << window << QStringList{"-h"} << 0 << windowHelp << QStringList();
    QTest::newRow("window --version") << window << QStringList{"--version"} << 0
                                      << QStringList{"tunevault32 (tuneVAULT32) 2.50.50\n",
                                                     "License GPLv3+: GNU GPL version 3 or later"}
                                      << QStringList();
    // Qt's own option has a single dash and a value. It must be neither refused as unknown nor
    // keep --version from being answered.
    QTest::newRow("window: Qt's option passes")
        << window << QStringList{"-platform", "offscreen", "--version"} << 0 << QStringList{"2.50.50"} << QStringList();
    QTest::newRow("window unknown option")
        << window << QStringList{"--bogus"} << 2 << QStringList()
        << QStringList{"tunevault32: unknown option 'bogus'\n", "tunevault32 --help"};
    // The unknown option wins over the --help after it: exit code 2 and nothing on standard
    // output.
    QTest::newRow("window unknown short option") << window << QStringList{"-x", "--help"} << 2 << QStringList()
                                                 << QStringList{"tunevault32: unknown option 'x'\n"};
    // a song file to open: past the options, the window needs its platform
    QTest::newRow("window argument") << window << QStringList{"song.mid"} << 1 << QStringList()
                                     << QStringList{"tunevault32: cannot open a window: "};

    QTest::newRow("cli --help") << cli << QStringList{"--help"} << 0
                                << (QStringList{"Usage: tunevault-cli [options] COMMAND [ARGUMENT...]\n", "--version",
                                                "Commands:", "      catalogue the song files of a folder tree\n",
                                                "help [COMMAND]"}
                                    + commands)
                                << QStringList();
    QTest::newRow("cli -h") << cli << QStringList{"-h"} << 0 << commands << QStringList();
    QTest::newRow("cli --version") << cli << QStringList{"--version"} << 0
                                   << QStringList{"tunevault-cli (tuneVAULT32) 2.50.50\n", "There is NO WARRANTY"}
                                   << QStringList();
    QTest::newRow("cli unknown option") << cli << QStringList{"-x"} << 2 << QStringList()
                                        << QStringList{"tunevault-cli: unknown option 'x'\n", "tunevault-cli --help"};
    // An option before the command belongs to the program itself, so it is refused before info
    // gets to look at a.mid.
    QTest::newRow("cli unknown option before a command")
        << cli << QStringList{"--fast", "info", "a.mid"} << 2 << QStringList()
        << QStringList{"tunevault-cli: unknown option 'fast'\n"};
    // The same list of commands as in the help, but as an error: on standard error, with standard
    // output left empty.
    QTest::newRow("cli without command") << cli << QStringList() << 2 << QStringList() << commands;
    QTest::newRow("cli unknown command") << cli << QStringList{"bogus"} << 2 << QStringList()
                                         << QStringList{"tunevault-cli: unknown command 'bogus'\n"};
    QTest::newRow("help") << cli << QStringList{"help"} << 0
                          << (QStringList{"Usage: tunevault-cli [options]"} + commands) << QStringList();
    QTest::newRow("help find") << cli << QStringList{"help", "find"} << 0
                               << QStringList{"Usage: tunevault-cli find [CRITERIA]", "--sort SORT"} << QStringList();
    // The topic is checked like a command and gives the same message as running bogus itself.
    QTest::newRow("help of an unknown command") << cli << QStringList{"help", "bogus"} << 2 << QStringList()
                                                << QStringList{"tunevault-cli: unknown command 'bogus'\n"};
    QTest::newRow("create --help") << cli << QStringList{"create", "--help"} << 0
                                   << QStringList{"Usage: tunevault-cli create [PATH | --catalogue FILE]\n",
                                                  "new, empty catalogue"}
                                   << QStringList();
    QTest::newRow("info --help") << cli << QStringList{"info", "--help"} << 0
                                 << QStringList{"Usage: tunevault-cli info [--time] FILE...\n", "--time", "JSON"}
                                 << QStringList();
    // -h is honoured after a file name too. There is no a.mid in the empty home, yet the exit code
    // is 0.
    QTest::newRow("info -h among files") << cli << QStringList{"info", "a.mid", "-h"} << 0
                                         << QStringList{"Usage: tunevault-cli info"} << QStringList();
    QTest::newRow("scan --help") << cli << QStringList{"scan", "--help"} << 0
                                 << QStringList{"Usage: tunevault-cli scan FOLDER", "--catalogue FILE",
                                                "--volume LABEL", "130"}
                                 << QStringList();
    // After -- the word --help is an ordinary file name. The missing file is reported within the
    // output of info, so standard error stays empty although the exit code is 1.
    QTest::newRow("after --, --help is a file") << cli << QStringList{"info", "--", "--help"} << 1
                                                << QStringList{"\"error\": \"File not found\""} << QStringList();
    // An option after the command is reported with its dashes, unlike 'x' and 'fast' before a
    // command.
    QTest::newRow("info unknown option") << cli << QStringList{"info", "--frobnicate", "a.mid"} << 2 << QStringList()
                                         << QStringList{"tunevault-cli: unknown option '--frobnicate'\n"};
    // --catalogue is the last word, so there is no value for it to take.
    QTest::newRow("find: option value missing") << cli << QStringList{"find", "--catalogue"} << 2 << QStringList()
                                                << QStringList{"tunevault-cli: missing value after '--catalogue'\n"};
}

void TestOptions::options()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);

    // A home of its own and no display: a program that went past its options would write
    // settings there, or fail for want of a platform.
    QTemporaryDir home;
    // Without a valid folder the path would be empty, and the program would not have a home of its
    // own.
    QVERIFY(home.isValid());
    QProcessEnvironment env = homeWithoutDisplay(home);
    // The row with song.mid depends on this name: its message about the window comes from a
    // platform that cannot be loaded.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    QProcess p;
    p.setProcessEnvironment(env);
    // Relative names such as a.mid are looked up in the empty home, and a file written to the
    // working directory is found by the last check.
    p.setWorkingDirectory(home.path());
    p.start(program(name), args);
    // A window that did open would wait for its user, so the limit turns that into a failure. p
    // kills the program when the function is left.
    QVERIFY2(p.waitForFinished(20000), "the program did not end");
    // Has to hold before the exit code is compared, as that code means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    // With an empty list the loop below checks nothing. This comparison is what catches a text
    // printed on the wrong stream.
    if (out.isEmpty())
        QCOMPARE(stdOut, QString());
    for (const QString &t : out)
        QVERIFY2(stdOut.contains(t), qPrintable(QStringLiteral("standard output lacks \"%1\":\n%2").arg(t, stdOut)));
    if (err.isEmpty())
        QCOMPARE(stdErr, QString());
    for (const QString &t : err)
        QVERIFY2(stdErr.contains(t), qPrintable(QStringLiteral("standard error lacks \"%1\":\n%2").arg(t, stdErr)));
    QCOMPARE(filesBelow(home.path()), QStringList());
}

void TestOptions::windowWithoutDisplay_data()
{
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; empty: not set
    QTest::addColumn<QString>("message");
    // With DISPLAY and WAYLAND_DISPLAY removed and no platform named, the message speaks of the
    // display. Naming a platform, as in the next row, changes it to the one about the window.
    QTest::newRow("no display, no platform named") << QString() << "tunevault32: no display: ";
    QTest::newRow("a platform that cannot start") << "no-such-platform"
                                                  << "tunevault32: cannot open a window: ";
}

// Without a display the window program ends with its own message and exit code 1, not with
// Qt's abort; it writes nothing.
void TestOptions::windowWithoutDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, message);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = homeWithoutDisplay(home);
    // For the empty row the variable stays removed, as homeWithoutDisplay left it, instead of
    // being set to an empty text.
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(program(QStringLiteral("tunevault32")), QStringList());
    QVERIFY2(p.waitForFinished(20000), "the program did not end");
    // An abort ends the process by a signal, which QProcess reports as CrashExit. This line tells
    // the program's own ending from that of Qt.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString stdErr = QString::fromUtf8(p.readAllStandardError());
    // Only the beginning of the message is fixed; what follows the colon is left open.
    QVERIFY2(stdErr.contains(message), qPrintable(stdErr));
    QCOMPARE(filesBelow(home.path()), QStringList());
}

// The test itself runs on a QCoreApplication, so it can start on a machine without a display.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
