// tunevault-cli as a script runs it: its JSON lines, exit codes and the catalogue it creates.

#include "app/scriptedprompts.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/recordset.h"
#include "midi/scandata.h"
#include "midi/volumecheck.h"
#include "support/appsandbox.h"
#include "support/clirun.h"
#include "support/midibuilder.h"
#include "support/tempcatalogue.h"
#include "support/testmounts.h"
#include "synth/fluidsequencer.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;
using namespace tv::test::midi;

namespace {

using test::cliPath;
using test::runCli;
using Run = test::CliRun;

// A format 1 song of three chunks whose values the tests check by number. 461538 microseconds per
// quarter give 60,000,000 / 461538 = 130 bpm; in the time signature, 3 is a power of two, so 12
// over 2^3 is "12 / 8"; five sharps with the minor flag are "Gis minor". Changing one of them
// breaks the expectations in infoKeysAndValuesAreTheScans and infoTime.
QByteArray richSong()
{
    // The text is in single bytes, not UTF-8: E9, 80 and A9 must come out as é, € and ©. The
    // spaces after \xE9 and \x80 end those escapes, and the quotes, the backslash and the control
    // character test the JSON quoting.
    const QByteArray conductor = meta(0x03, QByteArray("Caf\xE9 \"Nr. 1\"\\\x01")) + meta(0x02, QByteArray("\x80 \xA9"))
                                 + tempo(461538) + meta(0x58, bytes({12, 3, 24, 8})) + meta(0x59, bytes({0x05, 1}))
                                 + noteOn(0, 60, 90) + noteOff(0, 60, 960) + endOfTrack();
    return smf(1, 96, {conductor, endOfTrack(), endOfTrack()});
}

// The keys of one info line without --time. The tests compare the number of keys as well as their
// presence, so a key added to the output must be added here too.
const QStringList kKeys = {"LongName",   "FileSize", "LastDate", "Tempo",          "CopyrightNotice", "KeySign",
                           "MidiFormat", "Title",    "TimeSign", "NumberOfTracks", "Lyrics"};

}  // namespace

// Most checks start the program as a process and look at its exit code and output. Where the
// values themselves matter, the same work is done in this process through GetScanData or a
// recordset and the two are compared.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void infoKeysAndValuesAreTheScans();
    void infoTime();
    void songTheDeviceCannotOpenGetsNoPlayingTime_data();
    void songTheDeviceCannotOpenGetsNoPlayingTime();
    void infoErrors();
    void infoWritesNothing();
    void usage();
    void infoEscapesControls();
    void argumentsShownEscaped_data();
    void argumentsShownEscaped();
    void create();
    void failuresInOneForm_data();
    void failuresInOneForm();
    void scanNamesAShareBySource();
    void scanRefusesATmpfs();

private:
    // One folder serves all the test functions, and what one writes is still there for the next.
    // File names must therefore not clash where a test counts on a file being absent.
    QTemporaryDir m_dir;
    // Returns the full path of the file written. A failure aborts the whole run, because the
    // QVERIFY macros return without a value and cannot be used in a function that returns a
    // string.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString p = m_dir.filePath(name);
        if (!writeFile(p, content))
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }
};

void TestCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A skip here, before the first test, skips every test function of the class.
    if (!QFileInfo(cliPath()).isExecutable())
        QSKIP("tunevault-cli is not built");
}

void TestCli::infoKeysAndValuesAreTheScans()
{
    // Four kinds of input: a full song, fifty bytes that are no MIDI data, the same song in a RIFF
    // wrapper, and a song with a text file beside it. Their order matters, as lines and records
    // are matched by position below.
    const QStringList files = {write("rich.mid", richSong()), write("plain.mid", QByteArray(50, 'x')),
                               write("riff.rmi", rmid(richSong())), write("lyric.mid", smf(0, 96, {endOfTrack()}))};
    // Must exist before the program runs: it is what makes Lyrics true for lyric.mid, although the
    // two names differ in case.
    write("LYRIC.txt", "words");
    const Run r = runCli(QStringList{"info"} + files);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.size(), files.size());

    // The same files through GetScanData in add mode, into a real catalogue.
    test::AppSandbox sandbox;
    test::TempCatalogue catalogue;
    ScriptedPrompts prompts;
    auto db = Database::open(catalogue.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // The null pointer stands where the device goes, so no playing time is measured, as with info
    // without --time. The return value is false here and also for the song that cannot be opened
    // in a later test, so it is the prompt count that shows that nothing went wrong.
    for (const QString &f : files)
        QCOMPARE(GetScanData(f, ScanContext{rs.get(), nullptr, &prompts}), false);
    QCOMPARE(prompts.count(), 0);

    rs->MoveFirst();
    for (int i = 0; i < files.size(); ++i, rs->MoveNext()) {
        const QJsonObject &o = r.lines.at(i);
        // An equal count together with the presence of each key below means that the line has
        // exactly these keys.
        QCOMPARE(o.keys().size(), kKeys.size());
        for (const QString &k : kKeys) {
            QVERIFY2(o.contains(k), qPrintable(k));
            // The stored value has the type of its field, while JSON knows only text, numbers and
            // booleans. Dates are therefore compared as dates, and the rest as text, such as "130"
            // against "130".
            const QVariant stored = rs->Value(k);
            if (k == QLatin1String("LastDate"))
                QCOMPARE(QDateTime::fromString(o.value(k).toString(), Qt::ISODate), stored.toDateTime());
            else if (o.value(k).isString())
                QCOMPARE(o.value(k).toString(), stored.toString());
            else
                QCOMPARE(o.value(k).toVariant().toString(), stored.toString());
        }
    }
    // Fixed values as well, since the comparison above would pass if the program and GetScanData
    // made the same mistake.
    QCOMPARE(r.lines.at(0).value("Title").toString(), QString::fromUtf8("Café \"Nr. 1\"\\\x01"));
    QCOMPARE(r.lines.at(0).value("CopyrightNotice").toString(), QString::fromUtf8("€ ©"));
    QCOMPARE(r.lines.at(0).value("KeySign").toString(), QStringLiteral("Gis minor"));
    QCOMPARE(r.lines.at(0).value("TimeSign").toString(), QStringLiteral(" 12 / 8"));
    // The file has three track chunks, and the number expected is 2.
    QCOMPARE(r.lines.at(0).value("NumberOfTracks").toInt(), 2);
    QCOMPARE(r.lines.at(3).value("Lyrics").toBool(), true);
}

void TestCli::infoTime()
{
    if (!QFileInfo::exists(FluidOptions().soundFont))
        QSKIP("no General MIDI SoundFont installed");
    const QString p = write("timed.mid", richSong());  // 960 ticks at 96 per quarter: 40 sixteenths
    const Run r = runCli({"info", "--time", p});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.size(), 1);
    const QJsonObject o = r.lines.first();
    // Length and LengthTime come on top of the usual keys, which makes 13.
    QCOMPARE(o.keys().size(), kKeys.size() + 2);
    QCOMPARE(o.value("Length").toInt(), 40);
    // 40 / 520 of a minute is 4.6 seconds, shown as 5.
    QCOMPARE(o.value("LengthTime").toString(), QStringLiteral("00:00:05"));  // 40 / 520 min at 130 bpm
}

void TestCli::songTheDeviceCannotOpenGetsNoPlayingTime_data()
{
    // "info" goes through the program; the other two call GetScanData here and differ in the
    // update flag and in the record that is there beforehand.
    QTest::addColumn<QString>("way");
    QTest::newRow("scan") << "scan";
    QTest::newRow("update") << "update";
    QTest::newRow("info --time") << "info";
}

// A text file named like a song, with playing times measured: the real device cannot open it,
// which is a failure of the device, not a playing time of 00:00:00.
void TestCli::songTheDeviceCannotOpenGetsNoPlayingTime()
{
    QFETCH(QString, way);
    const QString bad = write("bad.mid", "This is a text file, not a song.\n");
    if (way == QLatin1String("info")) {
        const Run r = runCli({"info", "--time", bad});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines.size(), 1);
        const QJsonObject o = r.lines.first();
        // A line for a failed file has no scan values at all. QJsonObject returns its keys sorted,
        // capitals first, hence this order.
        QCOMPARE(o.keys(), QStringList({"LongName", "error"}));
        QVERIFY2(o.value("error").toString().startsWith("No MIDI file"), qPrintable(o.value("error").toString()));
        return;
    }
    test::AppSandbox sandbox;
    test::TempCatalogue catalogue;
    ScriptedPrompts prompts;
    FluidSequencer device;
    auto db = Database::open(catalogue.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    const bool update = way == QLatin1String("update");
    if (update) {
        // Values that the scan could not produce by chance: the file is 33 bytes long, so a
        // FileSize still at 7 shows that the record was not touched. The date 1899-12-30 is day
        // zero of OLE dates, which makes LengthTime a bare time of day.
        test::TempCatalogue::addRecord(*rs, {{"LongName", bad},
                                             {"DiskVolume", "D"},
                                             {"Length", 1234},
                                             {"LengthTime", QDateTime(QDate(1899, 12, 30), QTime(0, 2, 34))},
                                             {"Tempo", 99},
                                             {"FileSize", 7}});
        rs->MoveFirst();
    }
    shared().bUpdateMode = update;
    shared().bScanFlag = true;
    shared().sDiskVolume = QStringLiteral("D");
    QCOMPARE(GetScanData(bad, ScanContext{rs.get(), &device, &prompts}), false);
    // Set back before the checks that follow, because a failing check leaves the function at once
    // and the flag would stay on for later tests.
    shared().bUpdateMode = false;
    QCOMPARE(prompts.count(), 1);
    QVERIFY2(prompts.last().text.startsWith("No MIDI file"), qPrintable(prompts.last().text));
    QVERIFY(prompts.last().text.endsWith("( modTuneVault.(Allgemein)_GetScanData)"));
    // After the failure the device holds a single space as its file name, not the song's path and
    // not an empty string.
    QCOMPARE(device.fileName(), QStringLiteral(" "));

    // A second recordset reads what is stored in the catalogue, independent of the one the scan
    // worked with.
    auto fresh = db->OpenRecordset(QStringLiteral("tabData"));
    // A failed add leaves no record behind, and a failed update leaves the old one as it was.
    QCOMPARE(fresh->RecordCount(), update ? 1 : 0);
    if (update) {
        fresh->MoveFirst();
        QCOMPARE(fresh->Value("Length").toInt(), 1234);
        QCOMPARE(fresh->Value("LengthTime").toDateTime().time(), QTime(0, 2, 34));
        QCOMPARE(fresh->Value("Tempo").toInt(), 99);
        QCOMPARE(fresh->Value("FileSize").toInt(), 7);
    }
}

void TestCli::infoErrors()
{
    const QString good = write("good.mid", richSong());
    // After the header comes a tempo event (FF 51 03) of zero microseconds per quarter note, so
    // working out the beats per minute divides by zero.
    const QString bad = write("zero.mid", header(0, 1, 96) + bytes({0xFF, 0x51, 3, 0, 0, 0}));
    const QString missing = m_dir.filePath("missing.mid");
    const Run r = runCli({"info", good, bad, missing});
    QCOMPARE(r.exitCode, 1);
    // A bad file does not stop the run: each argument gets its line, in the order given, and the
    // exit code alone tells that one of them failed.
    QCOMPARE(r.lines.size(), 3);
    QVERIFY(r.lines.at(0).contains("Tempo"));
    QCOMPARE(r.lines.at(1), (QJsonObject{{"LongName", bad}, {"error", "Division by zero"}}));
    QCOMPARE(r.lines.at(2), (QJsonObject{{"LongName", missing}, {"error", "File not found"}}));

    // This file exists and can be opened, but reading it from the start fails because address zero
    // is not mapped. The error must differ from that of a missing file.
    const Run drive = runCli({"info", "/proc/self/mem"});
    QCOMPARE(drive.exitCode, 1);
    // value(0) gives an empty object if no line came, so the check fails instead of the test
    // crashing.
    QCOMPARE(drive.lines.value(0).value("error").toString(), QStringLiteral("Drive not ready"));
}

void TestCli::infoWritesNothing()
{
    const QString log = QFileInfo(cliPath()).path() + QStringLiteral("/tuneVAULT.log");
    // -1 stands for a missing log, so that creating an empty one, of size 0, is noticed too.
    const qint64 before = QFileInfo(log).exists() ? QFileInfo(log).size() : -1;
    const QStringList entriesBefore = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The file does not exist, so it is the failing path that must leave no log entry and no new
    // file.
    QCOMPARE(runCli({"info", m_dir.filePath("nothing.mid")}).exitCode, 1);
    QCOMPARE(QFileInfo(log).exists() ? QFileInfo(log).size() : -1, before);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), entriesBefore);
}

void TestCli::usage()
{
    // Exit code 2 means a command line that makes no sense, 1 a command that was understood but
    // failed.
    QCOMPARE(runCli({}).exitCode, 2);
    QCOMPARE(runCli({"info"}).exitCode, 2);
    QCOMPARE(runCli({"info", "--frobnicate", "a.mid"}).exitCode, 2);
    QCOMPARE(runCli({"bogus"}).exitCode, 2);
    // --help and the other options: tst_options.
}

// A name with terminal controls comes out as JSON escapes, the C1 controls (which some
// terminals act on) too, and reads back as the name.
void TestCli::infoEscapesControls()
{
    // No such file is made. The error line still has to carry the name, and that is all this test
    // needs.
    const QString path = m_dir.filePath(QString::fromUtf8("x\x1b]0;TITLE\a\x7f\u009b2J\u0085.mid"));
    const Run r = runCli({"info", path});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines.first().value("LongName").toString(), path);
    QVERIFY2(r.stdOut.contains("\\u001b]0;TITLE\\u0007\\u007f\\u009b2J\\u0085.mid"), r.stdOut.constData());
    // The last byte, the newline, is left out as it is itself a control. C2 is the first UTF-8
    // byte of U+0080 to U+00BF, so its absence shows that no C1 control came through raw.
    for (const char c : r.stdOut.chopped(1))
        QVERIFY(quint8(c) >= 0x20 && quint8(c) != 0x7F && quint8(c) != 0xC2);
}

void TestCli::argumentsShownEscaped_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shown");
    const QString evil = QString::fromUtf8("x\x1b]0;TITLE\x07\x1b[2J");
    const QString escaped = QStringLiteral("x\\u001b]0;TITLE\\u0007\\u001b[2J");
    QTest::newRow("unknown command") << QStringList{evil} << escaped;
    QTest::newRow("unknown option") << QStringList{"info", "-" + evil} << "-" + escaped;
    QTest::newRow("catalogue that cannot be made")
        << QStringList{"create", "/nonexistent/" + evil + "/new.mdb"} << "/nonexistent/" + escaped + "/new.mdb";
}

void TestCli::argumentsShownEscaped()
{
    QFETCH(QStringList, args);
    QFETCH(QString, shown);
    const Run r = runCli(args);
    // Only a non-zero code is asked for, since the rows mix wrong usage with a create that fails.
    QVERIFY(r.exitCode != 0);
    const QString text = QString::fromUtf8(r.stdErr);
    QVERIFY2(!text.contains(QChar(0x1b)) && !text.contains(QChar(0x07)), qPrintable(text));
    QVERIFY2(text.contains(shown), qPrintable(text));
}

void TestCli::create()
{
    const QString path = m_dir.filePath("new.mdb");
    QCOMPARE(runCli({"create", path}).exitCode, 0);
    auto db = Database::open(path);
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 0);
    db->Close();
    const Run again = runCli({"create", path});
    QCOMPARE(again.exitCode, 1);
    QVERIFY(!again.stdErr.isEmpty());
    // The first path exists by now, which alone would give 1; the 2 shows that the surplus
    // argument is noticed first.
    QCOMPARE(runCli({"create", path, m_dir.filePath("second.mdb")}).exitCode, 2);
}

void TestCli::failuresInOneForm_data()
{
    QTest::addColumn<QStringList>("args");  // NAME: a file of the test's folder that is no catalogue
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");  // the whole of standard error's first line
    QTest::newRow("create over a file") << QStringList{"create", "NAME"} << 1
                                        << "tunevault-cli: NAME: file already exists";
    QTest::newRow("find, no such catalogue") << QStringList{"find", "--catalogue", "NAME.missing"} << 1
                                             << "tunevault-cli: NAME.missing: could not find file";
    QTest::newRow("disks, not a catalogue")
        << QStringList{"disks", "--catalogue", "NAME"} << 1 << "tunevault-cli: NAME: unrecognized database format";
    // NAME is neither a folder nor a catalogue here, and the complaint about the folder is the one
    // expected.
    QTest::newRow("scan, not a folder") << QStringList{"scan", "NAME", "--catalogue", "NAME"} << 1
                                        << "tunevault-cli: NAME: not a folder";
    QTest::newRow("unknown option") << QStringList{"info", "--fast", "a.mid"} << 2
                                    << "tunevault-cli: unknown option '--fast'";
    QTest::newRow("option without its value")
        << QStringList{"find", "--catalogue"} << 2 << "tunevault-cli: missing value after '--catalogue'";
    // CAT becomes a real catalogue, so that the field name is the only thing wrong. It counts as
    // wrong usage, hence 2.
    QTest::newRow("unknown field") << QStringList{"find", "[Bogus] = 1", "--catalogue", "CAT"} << 2
                                   << "tunevault-cli: unknown field 'Bogus' in query expression '[Bogus] = 1'";
}

// Every failure as command-line tools write them: the program, the file once, the reason in
// lower case without a final full stop, quotes '...'.
void TestCli::failuresInOneForm()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    const QString name = write("plain.txt", "not a catalogue\n");
    test::TempCatalogue catalogue;
    // The replacement is case-sensitive, so "--catalogue" keeps its letters, and "NAME.missing"
    // becomes the path of the text file with ".missing" added, which does not exist.
    for (QString &a : args)
        a.replace(QLatin1String("NAME"), name).replace(QLatin1String("CAT"), catalogue.path());
    const Run r = runCli(args);
    QCOMPARE(r.exitCode, exitCode);
    // Only the first line is compared; further lines may follow it.
    QCOMPARE(QString::fromUtf8(r.stdErr).section(QLatin1Char('\n'), 0, 0),
             QString(err).replace(QLatin1String("NAME"), name));
}

// A folder on an SSHFS share is scanned without --volume: its records are on the disk
// "nas:/music", the share's source.
void TestCli::scanNamesAShareBySource()
{
    const QString folder = m_dir.filePath(QStringLiteral("export"));
    // Built from the resolved path, because the system lists mounts under resolved paths and the
    // temporary folder may be reached through a symbolic link.
    const QString at = QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/share");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Rock")));
    QVERIFY(QDir().mkpath(at));
    QVERIFY(writeFile(folder + QStringLiteral("/Rock/song.mid"), richSong()));
    test::FuseShare share(folder, at, QStringLiteral("nas:/music"), QStringLiteral("sshfs"));
    if (!share.mounted())
        QSKIP(qPrintable(share.skipReason()));
    test::TempCatalogue catalogue;

    const Run r = runCli({"scan", at, "--catalogue", catalogue.path()});
    QVERIFY2(r.exitCode == 0, r.stdErr.constData());
    auto db = Database::open(catalogue.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    QCOMPARE(rs->RecordCount(), 1);
    rs->MoveFirst();
    QCOMPARE(rs->Value(QStringLiteral("DiskVolume")).toString(), QStringLiteral("nas:/music"));
    // The record names the song by its path under the mount point, not by its place in the
    // exported folder.
    QCOMPARE(rs->Value(QStringLiteral("LongName")).toString(), at + QStringLiteral("/Rock/song.mid"));
}

// A tmpfs has no name of its own (its UUID lasts one mount): the scan refuses it and points
// to --volume.
void TestCli::scanRefusesATmpfs()
{
    const QString at = m_dir.filePath(QStringLiteral("ram"));
    test::TmpfsMount ram(at);
    if (!ram.mounted())
        QSKIP(qPrintable(ram.skipReason()));
    // With a song in place, the empty catalogue at the end comes from the refusal and not from an
    // empty folder.
    QVERIFY(writeFile(at + QStringLiteral("/song.mid"), richSong()));
    test::TempCatalogue catalogue;

    const Run r = runCli({"scan", at, "--catalogue", catalogue.path()});
    QCOMPARE(r.exitCode, 1);
    // The window's message as a reason: its first letter lowered.
    QVERIFY2(r.stdErr.contains(("tunevault-cli: " + at + ": t" + kNoVolumeMessage.mid(1) + "\n").toUtf8()),
             r.stdErr.constData());
    QVERIFY(r.stdErr.contains("--volume"));
    auto db = Database::open(catalogue.path());
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 0);
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
