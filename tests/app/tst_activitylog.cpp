// The activity log: lines on disk at once, the viewer rules, the messages.

#include "app/activitylog.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"

#include "platform/tverror.h"

#include "support/appsandbox.h"
#include "support/specialfile.h"
#include "support/fakeclock.h"
#include "support/recordingprocessstarter.h"

#include <QtTest>

using tv::test::AppSandbox;
using tv::test::FakeClock;
using tv::test::RecordingProcessStarter;

namespace {
// Tests the activity log from the text of one line up to the start of the viewer. LogFileNotFound
// writes a line and sets bLogWritten, ShowLogIfWritten acts on that flag and clears it, while
// ViewLogfile goes by the log file itself. The tests check three outlets: the bytes on disk, read
// back here without line end conversion, the boxes caught by ScriptedPrompts, and the programs
// caught by RecordingProcessStarter. The last two have to exist before the call they observe. A
// file that can't be opened reads as empty here, so tests of a missing log ask QFile::exists
// instead.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
}  // namespace

class TestActivityLog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test and each data row. The default locale is shared by the
    // process, so without the reset the last row's German format would carry over into later
    // tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void logLivesInProgramFolder();
    void notFoundLineUsesLocaleDateAndTime_data();
    void notFoundLineUsesLocaleDateAndTime();
    void eachLineIsOnDiskAtOnceWithCrLf();
    void unwritableLogThrows();
    void runWithoutMissingFilesOpensNothing();
    void twoMissingFilesThenOneViewerStart();
    void viewerProgram_data();
    void viewerProgram();
    void viewerThatCannotStartIsReportedAndFlagCleared();
    void viewLogfileWithoutLog();
    void viewLogfileOpensExistingLog();
    void specialLogIsNeitherReadNorWritten_data();
    void specialLogIsNeitherReadNorWritten();
};

void TestActivityLog::logLivesInProgramFolder()
{
    AppSandbox box;
    QCOMPARE(tv::logFilePath(), box.filePath(QStringLiteral("tuneVAULT.log")));
}

void TestActivityLog::notFoundLineUsesLocaleDateAndTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("expected");
    // Both rows show the same moment, 9 March 2024 at 14:05:07. English gives 12 hours without
    // leading zeros, and a narrow no-break space (U+202F) before PM; German gives 24 hours and
    // two-digit day and month.
    QTest::newRow("English") << "en_US" << tv::kUpdateNotFound
                             << "UPDATE - FILE NOT FOUND: 3/9/24, 2:05:07\u202FPM, /music/a b.mid";
    QTest::newRow("German") << "de_DE" << tv::kCompareNotFound
                            << "COMPARE - FILE NOT FOUND: 09.03.24, 14:05:07, /music/a b.mid";
}

void TestActivityLog::notFoundLineUsesLocaleDateAndTime()
{
    QFETCH(QString, locale);
    QFETCH(QString, prefix);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(locale));
    FakeClock clock;
    QString line = tv::notFoundLine(prefix, QStringLiteral("/music/a b.mid"));
    // Older locale data writes a plain blank before AM/PM.
    line.replace(QStringLiteral(":07 PM"), QStringLiteral(":07\u202FPM"));
    QCOMPARE(line, expected);
}

void TestActivityLog::eachLineIsOnDiskAtOnceWithCrLf()
{
    AppSandbox box;
    QVERIFY(!QFile::exists(tv::logFilePath()));
    tv::appendLogLine(QStringLiteral("first"));
    QCOMPARE(readAll(tv::logFilePath()), QByteArray("first\r\n"));
    tv::appendLogLine(QStringLiteral("/Musik/Lieder/Grüße.mid"));
    tv::appendLogLine(QString());
    QCOMPARE(readAll(tv::logFilePath()),
             QByteArray("first\r\n") + QStringLiteral("/Musik/Lieder/Grüße.mid").toUtf8() + "\r\n\r\n");
}

void TestActivityLog::unwritableLogThrows()
{
    AppSandbox box;
    tv::setProgramFolderOverride(box.filePath(QStringLiteral("no/such/folder")));
    QVERIFY_THROWS_EXCEPTION(tv::TvError, tv::appendLogLine(QStringLiteral("x")));
}

void TestActivityLog::runWithoutMissingFilesOpensNothing()
{
    AppSandbox box;
    RecordingProcessStarter starter;
    tv::ScriptedPrompts prompts;
    tv::ShowLogIfWritten();
    QVERIFY(starter.starts.isEmpty());
    QVERIFY(!QFile::exists(tv::logFilePath()));
    QCOMPARE(prompts.count(), 0);
}

void TestActivityLog::twoMissingFilesThenOneViewerStart()
{
    AppSandbox box;
    // a program folder with a blank in its name: the path still reaches the viewer whole
    const QString folder = box.filePath(QStringLiteral("my programs"));
    QVERIFY(QDir().mkpath(folder));
    tv::setProgramFolderOverride(folder);
    FakeClock clock;
    RecordingProcessStarter starter;
    tv::ScriptedPrompts prompts;
    tv::logFileNotFound(tv::kCompareNotFound, QStringLiteral("/songs/one.mid"));
    QVERIFY(tv::shared().bLogWritten);
    tv::logFileNotFound(tv::kCompareNotFound, QStringLiteral("/songs/two.mid"));
    tv::ShowLogIfWritten();
    QVERIFY(!tv::shared().bLogWritten);

    const QList<QByteArray> lines = readAll(tv::logFilePath()).split('\n');
    QCOMPARE(lines.size(), 4);  // two lines, the empty line, and the end after the last CR LF
    QVERIFY(lines[0].startsWith("COMPARE - FILE NOT FOUND: "));
    QVERIFY(lines[0].endsWith(", /songs/one.mid\r"));
    QVERIFY(lines[1].endsWith(", /songs/two.mid\r"));
    QCOMPARE(lines[2], QByteArray("\r"));
    QCOMPARE(lines[3], QByteArray());

    QCOMPARE(starter.starts.size(), 1);
    QCOMPARE(starter.starts[0].program, QStringLiteral("xdg-open"));
    QCOMPARE(starter.starts[0].args, QStringList{folder + QStringLiteral("/tuneVAULT.log")});
    QCOMPARE(prompts.count(), 0);

    // closing the next window without new lines opens nothing
    tv::ShowLogIfWritten();
    QCOMPARE(starter.starts.size(), 1);
}

void TestActivityLog::viewerProgram_data()
{
    QTest::addColumn<QString>("setting");
    // Tells a key that was never stored from one stored as an empty string; the first two rows
    // differ in this alone.
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("program");
    QTest::newRow("absent") << "" << false << "xdg-open";
    QTest::newRow("empty") << "" << true << "xdg-open";
    QTest::newRow("blanks") << "  " << true << "xdg-open";
    // This stored value counts as no choice, like the blanks above, and gives the desktop's own
    // opener.
    QTest::newRow("the old default") << "notepad.EXE" << true << "xdg-open";
    QTest::newRow("configured") << "/usr/bin/mousepad" << true << "/usr/bin/mousepad";
}

void TestActivityLog::viewerProgram()
{
    QFETCH(QString, setting);
    QFETCH(bool, write);
    QFETCH(QString, program);
    AppSandbox box;
    if (write)
        tv::saveSetting(tv::key::Viewer, setting);
    QCOMPARE(tv::viewerProgram(), program);
}

void TestActivityLog::viewerThatCannotStartIsReportedAndFlagCleared()
{
    AppSandbox box;
    RecordingProcessStarter starter;
    starter.failWith = QStringLiteral("No such file or directory");
    tv::ScriptedPrompts prompts;
    tv::saveSetting(tv::key::Viewer, QStringLiteral("no-such-viewer"));
    tv::logFileNotFound(tv::kUpdateNotFound, QStringLiteral("/a.mid"));
    tv::ShowLogIfWritten();
    QVERIFY(!tv::shared().bLogWritten);
    QCOMPARE(starter.starts.size(), 1);
    QCOMPARE(starter.starts[0].program, QStringLiteral("no-such-viewer"));
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().text, QStringLiteral("No such file or directory"));
    QCOMPARE(prompts.last().buttons, tv::Buttons::OK);
    QCOMPARE(prompts.last().icon, tv::Icon::None);
    QCOMPARE(prompts.last().title, QStringLiteral("tuneVAULT32"));
}

void TestActivityLog::viewLogfileWithoutLog()
{
    AppSandbox box;
    RecordingProcessStarter starter;
    tv::ScriptedPrompts prompts;
    tv::ViewLogfile();
    QVERIFY(starter.starts.isEmpty());
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().text, QStringLiteral("There's no logfile to view"));
    QCOMPARE(prompts.last().icon, tv::Icon::Exclamation);
    QCOMPARE(prompts.last().buttons, tv::Buttons::OK);
    QCOMPARE(prompts.last().title, QStringLiteral("tuneVAULT32 View logfile"));
}

void TestActivityLog::viewLogfileOpensExistingLog()
{
    AppSandbox box;
    RecordingProcessStarter starter;
    tv::ScriptedPrompts prompts;
    tv::appendLogLine(QStringLiteral("x"));
    tv::ViewLogfile();
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(starter.starts.size(), 1);
    QCOMPARE(starter.starts[0].args, QStringList{tv::logFilePath()});
    // viewing leaves the log as it was
    QCOMPARE(readAll(tv::logFilePath()), QByteArray("x\r\n"));
}

void TestActivityLog::specialLogIsNeitherReadNorWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

// Opening a FIFO for writing waits for a reader for ever: the log is refused before it is
// opened, once a run, and the runs go on without it.
void TestActivityLog::specialLogIsNeitherReadNorWritten()
{
    QFETCH(QString, kind);
    AppSandbox box;
    RecordingProcessStarter starter;
    tv::ScriptedPrompts prompts;
    const QString log = tv::logFilePath();
    QVERIFY(tv::test::makeSpecialFile(kind, log));
    const QString refusal = QStringLiteral(
                                "The activity log '%1' is not a regular file. tuneVAULT32 neither reads nor writes it.")
                                .arg(log);
    tv::logFileNotFound(tv::kUpdateNotFound, QStringLiteral("/songs/one.mid"));
    tv::logFileNotFound(tv::kUpdateNotFound, QStringLiteral("/songs/two.mid"));
    QVERIFY(!tv::shared().bLogWritten);  // nothing to show afterwards
    tv::ShowLogIfWritten();
    QVERIFY(starter.starts.isEmpty());
    QCOMPARE(prompts.messageTexts(), QStringList{refusal});
    QCOMPARE(prompts.last().icon, tv::Icon::Exclamation);
    QCOMPARE(prompts.last().title, QStringLiteral("tuneVAULT32"));
    // asked for, the log is refused again, and not handed to the viewer
    tv::ViewLogfile();
    QCOMPARE(prompts.messageTexts(), QStringList({refusal, refusal}));
    QVERIFY(starter.starts.isEmpty());
    QVERIFY(tv::test::isSpecialFileOf(kind, log));
}

// The moc file included next holds the meta-object code of the test class. It is needed here
// because the class is declared in a .cpp file and not in a header.
QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
