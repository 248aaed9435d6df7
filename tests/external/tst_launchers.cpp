// External programs: clsProcess with real short-lived programs (arguments as a list, a path
// with blanks and shell characters arriving as one argument, a program that cannot start), the
// sequencer and mixer launches with their button off during the wait and on after it, their
// messages and the configuration dialog they open, and the lyrics viewer.

#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "external/clsprocess.h"
#include "external/frmconfig.h"
#include "external/launchers.h"
#include "support/appsandbox.h"
#include "support/fakemainhost.h"
#include "support/recordingprocessstarter.h"
#include "support/tempcatalogue.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace tv;
using namespace tv::test;

namespace {

// A program that writes its argument count and arguments, one a line, to the file $TV_ARGS_OUT
// and, when $TV_RELEASE names a file, runs until that file exists and then leaves
// "$TV_RELEASE.done".
const QByteArray kScript = "#!/bin/sh\n"
                           "printf '%s\\n' \"$#\" \"$@\" > \"$TV_ARGS_OUT\"\n"
                           "if [ -n \"$TV_RELEASE\" ]; then\n"
                           "  while [ ! -e \"$TV_RELEASE\" ]; do sleep 0.02; done\n"
                           "  echo done > \"$TV_RELEASE.done\"\n"
                           "fi\n";

// Returns true only when the file opened and every byte was accepted. An existing file is
// replaced, and the file is closed by the time the caller goes on.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Runs p to its end the way the launches wait, for at most ten seconds.
bool waitFor(clsProcess &p)
{
    // The loop has no pause of its own. Apart from the clock it calls only IsTerminated, so the
    // end of the program has to be noticed through that call.
    QElapsedTimer t;
    t.start();
    while (!p.IsTerminated()) {
        if (t.elapsed() > 10000)
            return false;
    }
    return true;
}

}  // namespace

// The tests talk to the script through two files. It writes what it was given to m_argsOut, and
// when TV_RELEASE is set it keeps running until the test creates m_release, so a test decides how
// long a launch waits.
class TestLaunchers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void processRunsToItsEnd();
    void argumentArrivesWhole_data();
    void argumentArrivesWhole();
    void processThatCannotStart_data();
    void processThatCannotStart();
    void sequencerWaitKeepsButtonOffAndWindowWorking();
    void closingTheWindowEndsTheWaitNotTheProgram();
    void sequencerNotChosen_data();
    void sequencerNotChosen();
    void sequencerThatCannotStart();
    void mixerRunsWithoutArgument();
    void mixerNotChosen();
    void lyrics_data();
    void lyrics();

private:
    // The first entry is the number of arguments, the rest are the arguments. The output
    // "1\n/m/a.mid\n" splits into three parts, and the empty last one is dropped. A script that
    // ran without arguments gives "0", which differs from "<not run>".
    QStringList argsSeen() const
    {
        QFile f(m_argsOut);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not run>")};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    void addSong(const QString &path, bool lyrics = false)
    {
        m_host->addRecord({{QStringLiteral("LongName"), path},
                           {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")},
                           {QStringLiteral("Lyrics"), lyrics}});
    }

    std::unique_ptr<HostedCatalogue> m_f;
    // This pointer and the next two point into the object m_f owns. They are valid from init until
    // cleanup resets it.
    FakeMainHost *m_host = nullptr;
    ScriptedPrompts *m_prompts = nullptr;
    QTemporaryDir *m_dir = nullptr;
    QString m_program;  // the script, in a folder whose name has blanks
    QString m_argsOut;
    // Only the path is set up by init. The file must not exist when a waiting script starts, or
    // the script would not wait.
    QString m_release;
    QList<bool> m_configOpened;  // modal flags of the configuration dialogs opened
};

void TestLaunchers::init()
{
    m_f = std::make_unique<HostedCatalogue>();
    m_host = &m_f->host;
    m_prompts = &m_f->prompts;
    m_dir = &m_f->dir;
    QVERIFY(m_dir->isValid());
    // Both the folder and the script's name contain a blank, so each launch of it also shows that
    // the program path is not split.
    const QString folder = m_dir->filePath(QStringLiteral("my programs"));
    QVERIFY(QDir().mkpath(folder));
    m_program = folder + QStringLiteral("/seq 1.sh");
    QVERIFY(writeFile(m_program, kScript));
    // The execute permission is what lets the file start as a program; without it every launch
    // would end up in the "not executable" case.
    QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_argsOut = m_dir->filePath(QStringLiteral("args.txt"));
    m_release = m_dir->filePath(QStringLiteral("release"));
    // A started program inherits the environment, so this must be set before any launch.
    // TV_RELEASE is cleared so that the script ends at once unless a test asks it to wait.
    qputenv("TV_ARGS_OUT", QFile::encodeName(m_argsOut));
    qunsetenv("TV_RELEASE");
    m_configOpened.clear();
    // In place of a dialog, only the modal flag is noted. The function keeps a pointer to this
    // object, so cleanup takes it out again.
    setConfigOpener([this](QWidget *, bool modal) { m_configOpened.append(modal); });
}

void TestLaunchers::cleanup()
{
    setConfigOpener({});
    qunsetenv("TV_ARGS_OUT");
    qunsetenv("TV_RELEASE");
    // Frees the host, the prompts and the folder together, so a test must have let its script
    // finish before it gets here.
    m_f.reset();
}

void TestLaunchers::processRunsToItsEnd()
{
    clsProcess p;
    p.setProgramName(QStringLiteral("/bin/true"));
    p.Exec();
    QVERIFY(!p.startFailed());
    QVERIFY(waitFor(p));
    QVERIFY(p.IsTerminated());  // and stays ended

    // A program still running is not ended by the test.
    qputenv("TV_RELEASE", QFile::encodeName(m_release));
    clsProcess running;
    running.setProgramName(m_program);
    running.Exec();
    QVERIFY(!running.startFailed());
    // Certain at this point, since the script loops until the release file appears and the test
    // has not written it yet.
    QVERIFY(!running.IsTerminated());
    QVERIFY(writeFile(m_release, "go"));
    QVERIFY(waitFor(running));
}

void TestLaunchers::argumentArrivesWhole_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("path with blanks") << "/music/My Songs/a song.mid" << QStringList{"1", "/music/My Songs/a song.mid"};
    // Quotes, a command substitution, backquotes and a wildcard would all be changed by a shell.
    // They arrive as typed only if the text is handed over directly as one argument.
    QTest::newRow("shell characters") << "/m/it's \"a\" $(rm) `x`; y & z|w*.mid"
                                      << QStringList{"1", "/m/it's \"a\" $(rm) `x`; y & z|w*.mid"};
    // Empty text means no argument, not one empty argument, which the script would have counted as
    // "1".
    QTest::newRow("empty: no argument at all") << "" << QStringList{"0"};
}

void TestLaunchers::argumentArrivesWhole()
{
    QFETCH(QString, arguments);
    QFETCH(QStringList, seen);
    clsProcess p;
    p.setProgramName(m_program);
    p.setArguments(arguments);
    p.Exec();
    // The output file is complete only once the script has ended, so the wait must come before it
    // is read.
    QVERIFY(waitFor(p));
    QCOMPARE(argsSeen(), seen);
}

void TestLaunchers::processThatCannotStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no such program") << "missing";
    QTest::newRow("not executable") << "plain";
    QTest::newRow("empty path") << "empty";
}

void TestLaunchers::processThatCannotStart()
{
    QFETCH(QString, kind);
    // Stays empty for the "empty" row, so the error text expected there starts with a pair of
    // quotes with nothing between them.
    QString program;
    if (kind == QLatin1String("missing"))
        program = m_dir->filePath(QStringLiteral("no such program"));
    else if (kind == QLatin1String("plain")) {
        program = m_dir->filePath(QStringLiteral("text file"));
        // The file exists but has no execute permission, so the start fails for another reason
        // than a missing file.
        QVERIFY(writeFile(program, "not a program"));
    }
    clsProcess p;
    p.setProgramName(program);
    p.setArguments(QStringLiteral("/music/a.mid"));
    p.Exec();
    QVERIFY(p.startFailed());
    // A program that did not start counts as ended. Otherwise a loop that waits for IsTerminated
    // would not finish.
    QVERIFY(p.IsTerminated());
    QVERIFY2(p.errorText().startsWith(QStringLiteral("Cannot start \"") + program + QLatin1Char('"')),
             qPrintable(p.errorText()));
}

void TestLaunchers::sequencerWaitKeepsButtonOffAndWindowWorking()
{
    saveSetting(key::kActiveSequencer, key::Sequencer2);
    saveSetting(key::Sequencer2, m_program);
    addSong(QStringLiteral("/music/My Songs/it's a song.mid"));
    qputenv("TV_RELEASE", QFile::encodeName(m_release));
    QAction button;
    QAction mixer;
    bool offDuringWait = false;
    bool mixerOnDuringWait = false;
    // Runs from the wait's event processing: the window goes on working meanwhile.
    bool offAfterPlayModeEnds = false;
    // Set up before the launch because StartSequenzer returns only after its wait. The function
    // can therefore run only from events handled during that wait; without them the release file
    // would not be written and the script would go on running.
    QTimer::singleShot(100, this, [&] {
        offDuringWait = !button.isEnabled();
        mixerOnDuringWait = mixer.isEnabled();
        // A song played meanwhile ends: play mode gives its commands back, this one among them.
        button.setEnabled(true);
        // Read straight after the button was switched on, with no event loop in between, so the
        // launch has to switch it off again within the setEnabled call itself.
        offAfterPlayModeEnds = !button.isEnabled();
        // Written last, so that the states above are recorded while the program is certainly still
        // running.
        writeFile(m_release, "go");
    });

    StartSequenzer(*m_host, &button);

    QVERIFY(offDuringWait);
    QVERIFY(offAfterPlayModeEnds);
    QVERIFY(mixerOnDuringWait);
    QVERIFY(button.isEnabled());
    QVERIFY(QFile::exists(m_release));  // the program ran until the test let it go
    // The song's path reaches the program as one argument in spite of its blanks and the
    // apostrophe.
    QCOMPARE(argsSeen(), (QStringList{QStringLiteral("1"), QStringLiteral("/music/My Songs/it's a song.mid")}));
    QCOMPARE(m_prompts->count(), 0);
    QVERIFY(m_configOpened.isEmpty());
}

void TestLaunchers::closingTheWindowEndsTheWaitNotTheProgram()
{
    saveSetting(key::Mixer, m_program);
    addSong(QStringLiteral("/music/a.mid"));
    qputenv("TV_RELEASE", QFile::encodeName(m_release));
    // The window is shown first so that closing it is a real change of state that the wait can
    // notice.
    m_host->window.show();
    QAction button;
    QTimer::singleShot(50, this, [this] { m_host->window.close(); });

    StartMixer(*m_host, &button);

    // The script ends only after this file appears. That it is missing here proves the call
    // returned because of the closed window and not because the program had ended.
    QVERIFY(!QFile::exists(m_release));  // returned while the program still ran
    QVERIFY(button.isEnabled());
    QVERIFY(writeFile(m_release, "go"));
    // Only a script that is still alive can write the ".done" file. Waiting for it also keeps the
    // temporary folder in place until the script has finished.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_release + QStringLiteral(".done")), 10000);
}

void TestLaunchers::sequencerNotChosen_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<bool>("message");
    QTest::newRow("no active sequencer: the dialog, modal, no message") << "" << false;
    QTest::newRow("active sequencer without path: message, dialog not modal") << "Sequencer4" << true;
    // The key exists and init's script is stored under it, so using its value as a program would
    // really run something and be seen in argsSeen.
    QTest::newRow("a key that names no sequencer counts as none") << "DatabaseName" << true;
}

void TestLaunchers::sequencerNotChosen()
{
    QFETCH(QString, active);
    QFETCH(bool, message);
    saveSetting(key::kActiveSequencer, active);
    // Sequencer1 holds a program that would run, but it is not the active row. It must not be used
    // as a substitute.
    saveSetting(key::Sequencer1, m_program);
    saveSetting(key::DatabaseName, m_program);
    addSong(QStringLiteral("/music/a.mid"));
    QAction button;

    StartSequenzer(*m_host, &button);

    QCOMPARE(argsSeen(), QStringList{QStringLiteral("<not run>")});
    QVERIFY(button.isEnabled());
    if (message) {
        QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("There's no Sequencer selected")});
        QCOMPARE(m_prompts->last().icon, Icon::Information);
        QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Configuration"));
        // With an active but unusable sequencer the dialog opens non-modal after the message; with
        // none chosen it opens modal and without a message.
        QCOMPARE(m_configOpened, QList<bool>{false});
    } else {
        QCOMPARE(m_prompts->count(), 0);
        QCOMPARE(m_configOpened, QList<bool>{true});
    }
}

void TestLaunchers::sequencerThatCannotStart()
{
    // Neither the folder "gone" nor the file is created, so the setting is filled in but the start
    // fails.
    const QString missing = m_dir->filePath(QStringLiteral("gone/seq"));
    saveSetting(key::kActiveSequencer, key::Sequencer1);
    saveSetting(key::Sequencer1, missing);
    addSong(QStringLiteral("/music/a.mid"));
    QAction button;

    StartSequenzer(*m_host, &button);

    QVERIFY(button.isEnabled());
    QCOMPARE(m_prompts->messageTexts().size(), 1);
    QVERIFY(m_prompts->last().text.startsWith(QStringLiteral("Cannot start \"") + missing + QLatin1Char('"')));
    // The message begins with the process's own error text and ends with the name of the
    // procedure, so only the two ends are compared and the system's wording in between is left
    // open.
    QVERIFY(m_prompts->last().text.endsWith(QStringLiteral("( frmtabData.(Allgemein)_StartSequenzer)")));
    QCOMPARE(m_prompts->last().icon, Icon::None);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32"));
}

void TestLaunchers::mixerRunsWithoutArgument()
{
    saveSetting(key::Mixer, m_program);
    // A song is present here too, so the count of "0" below shows that the mixer is not given its
    // path.
    addSong(QStringLiteral("/music/a.mid"));
    qputenv("TV_RELEASE", QFile::encodeName(m_release));
    QAction button;
    bool offDuringWait = false;
    QTimer::singleShot(50, this, [&] {
        offDuringWait = !button.isEnabled();
        writeFile(m_release, "go");
    });

    StartMixer(*m_host, &button);

    QVERIFY(offDuringWait);
    QVERIFY(button.isEnabled());
    QCOMPARE(argsSeen(), QStringList{QStringLiteral("0")});
    QCOMPARE(m_prompts->count(), 0);
}

void TestLaunchers::mixerNotChosen()
{
    // No mixer is stored. The message is followed by a modal dialog, unlike the sequencer's
    // message, which goes with a non-modal one.
    addSong(QStringLiteral("/music/a.mid"));
    QAction button;

    StartMixer(*m_host, &button);

    QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("There's no mixer selected")});
    QCOMPARE(m_prompts->last().icon, Icon::Information);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Configuration"));
    QCOMPARE(m_configOpened, QList<bool>{true});
    QVERIFY(button.isEnabled());
}

void TestLaunchers::lyrics_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("textFile");  // beside SONG.MID; empty: none
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("program");  // started; empty: the message instead
    // An empty viewer setting falls back to xdg-open, which leaves the choice of program to the
    // desktop.
    QTest::newRow("viewer not set") << true << "SONG.TXT"
                                    << ""
                                    << "xdg-open";
    QTest::newRow("viewer of the setting") << true << "SONG.TXT"
                                           << "/usr/bin/mousepad"
                                           << "/usr/bin/mousepad";
    // The song is SONG.MID and the file song.txt, so the name is matched without regard to case.
    // The viewer must still get the spelling found on the disk.
    QTest::newRow("letter case loose") << true << "song.txt"
                                       << ""
                                       << "xdg-open";
    // This row and the next show that both conditions are needed: the record's box must be checked
    // and the text file must exist.
    QTest::newRow("box unchecked, file there") << false << "SONG.TXT"
                                               << ""
                                               << "";
    QTest::newRow("box checked, no file") << true << ""
                                          << ""
                                          << "";
}

void TestLaunchers::lyrics()
{
    QFETCH(bool, checked);
    QFETCH(QString, textFile);
    QFETCH(QString, viewer);
    QFETCH(QString, program);
    // Made before ShowLyrics is called, so that the start is recorded in its list and can be
    // compared below.
    RecordingProcessStarter starter;
    saveSetting(key::Viewer, viewer);
    const QString song = m_dir->filePath(QStringLiteral("SONG.MID"));
    QVERIFY(writeFile(song, "MThd"));
    if (!textFile.isEmpty())
        QVERIFY(writeFile(m_dir->filePath(textFile), "la la la"));
    addSong(song, checked);

    ShowLyrics(*m_host);

    if (program.isEmpty()) {
        QCOMPARE(starter.starts.size(), 0);
        QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("There's no textfile to view")});
        QCOMPARE(m_prompts->last().icon, Icon::Exclamation);
        QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 View Lyrics"));
    } else {
        QCOMPARE(m_prompts->count(), 0);
        // Exactly one start is expected, with the text file as its only argument and not the song.
        QCOMPARE(starter.starts.size(), 1);
        QCOMPARE(starter.starts.first().program, program);
        QCOMPARE(starter.starts.first().args, QStringList{m_dir->filePath(textFile)});
    }
}

// A QApplication is needed here because the fake host has a real window, which one of the tests
// shows and closes.
QTEST_MAIN(TestLaunchers)
#include "tst_launchers.moc"
