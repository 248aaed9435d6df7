// GetScanData on crafted files, through the real catalogue: add and update mode, measuring,
// the duplicate result, the missing file's log line and the two message forms.

#include "app/activitylog.h"
#include "app/scriptedprompts.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "midi/scandata.h"
#include "support/appsandbox.h"
#include "support/fakeclock.h"
#include "support/fakesequencer.h"
#include "support/midibuilder.h"
#include "support/tempcatalogue.h"
#include "synth/fluidsequencer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace tv;
using namespace tv::test::midi;

namespace {

// Default modification time for the songs. Whole seconds let LastDate be compared for equality.
const QDateTime kStamp(QDate(2021, 6, 5), QTime(10, 20, 30));

// A format 1 song with a value for each fact the scan looks for. The header names four tracks but
// the tests expect NumberOfTracks 3, because the count is lowered by one when it is above 1. The
// first title found wins, so "Piano" never shows.
QByteArray fullSong()
{
    // 60,000,000 / 461538 gives tempo 130. The pair 6, 3 means 6 over 2^3, so 6 / 8. Key byte 0xFD
    // is -3 as a signed byte and the 1 after it selects minor: C minor. The lone byte 0xA9 is not
    // valid UTF-8, so "©" comes out right only if the text is decoded as Windows-1252.
    const QByteArray conductor = meta(0x03, "Moonlight") + meta(0x02, QByteArray("\xA9 1998 Band")) + tempo(461538)
                                 + meta(0x58, bytes({6, 3, 24, 8})) + meta(0x59, bytes({0xFD, 1})) + endOfTrack();
    const QByteArray notes = meta(0x03, "Piano") + noteOn(0, 60, 90) + noteOff(0, 60, 96) + endOfTrack();
    return smf(1, 96, {conductor, notes, notes, notes});
}

}  // namespace

class TestGetScanData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addMode_data();
    void addMode();
    void updateModeKeepsPathVolumeTitle();
    void measuring_data();
    void measuring();
    void deviceThatCannotOpenTheFileStoresNothing();
    void realDeviceMeasuresWithoutSoundOutput();
    void withoutMeasuringDeviceUntouched();
    void duplicate();
    void missingFile();
    void errors_data();
    void errors();
    void driveNotReady();
    void brokenFileKeepsOldValues();

private:
    QString song(const QString &name, const QByteArray &content, const QDateTime &stamp = kStamp);
    // Built anew for each call, because init() replaces the recordset and the prompts for each
    // test. The pointers do not own anything, so a context must not outlive cleanup().
    ScanContext context() { return ScanContext{m_rs.get(), &m_device, m_prompts.get()}; }
    // Gives an empty string when the log cannot be opened, for instance because nothing was logged
    // yet.
    QString logText() const
    {
        QFile f(logFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The owners are declared in the order they depend on each other. Members are destroyed in
    // reverse, which matches cleanup(): the recordset goes before its database, and the database
    // before the folder that holds its file.
    std::unique_ptr<test::AppSandbox> m_sandbox;
    std::unique_ptr<test::TempCatalogue> m_catalogue;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<test::FakeClock> m_clock;
    DatabasePtr m_db;
    RecordsetPtr m_rs;
    // One device serves all tests of the run. init() clears its log and reported length but not
    // openError, so a test that sets openError has to put it back.
    test::FakeSequencer m_device;
};

// Writes a song below the catalogue's folder, stamps it and returns its full path. Failure ends
// the run through qFatal, since the QtTest check macros return without a value and cannot be used
// in a function that returns a string.
QString TestGetScanData::song(const QString &name, const QByteArray &content, const QDateTime &stamp)
{
    const QString p = m_catalogue->folder() + QStringLiteral("/songs/") + name;
    // The name may carry a folder of its own, as in "my.songs/a.mid", so the parent of the
    // finished path is created.
    QDir().mkpath(QFileInfo(p).path());
    if (!writeFile(p, content))
        qFatal("cannot write %s", qPrintable(p));
    // The stamp comes after the content, because writing would set the time anew. setFileTime
    // needs an open file, and ReadWrite opens it without emptying it.
    QFile f(p);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(stamp, QFileDevice::FileModificationTime))
        qFatal("cannot stamp %s", qPrintable(p));
    return p;
}

// Runs before every test function and every data row. The database needs the catalogue's file and
// the recordset needs the database, so this order matters.
void TestGetScanData::init()
{
    m_sandbox = std::make_unique<test::AppSandbox>();
    m_catalogue = std::make_unique<test::TempCatalogue>();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_clock = std::make_unique<test::FakeClock>();
    m_db = Database::open(m_catalogue->path());
    m_rs = m_db->OpenRecordset(QStringLiteral("tabData"));
    m_device.log.clear();
    m_device.lengthToReport = 0;
    // The volume is stored with a new record and, together with the path, decides what counts as a
    // duplicate.
    shared().sDiskVolume = QStringLiteral("MUSIC_1");
}

// Undoes init() backwards, so that nothing still has the catalogue open when its folder goes.
void TestGetScanData::cleanup()
{
    m_rs.reset();
    m_db.reset();
    m_clock.reset();
    m_prompts.reset();
    m_catalogue.reset();
    m_sandbox.reset();
}

// The map names just the fields a row cares about; a field left out is not checked for that row.
void TestGetScanData::addMode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("companion");  // written beside the song when not empty
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("type 1 with every fact")
        << "moon.mid" << fullSong() << ""
        << QVariantMap{{"Title", "Moonlight"}, {"Tempo", 130},    {"CopyrightNotice", QString::fromUtf8("© 1998 Band")},
                       {"KeySign", "C minor"}, {"MidiFormat", 1}, {"TimeSign", " 6 / 8"},
                       {"NumberOfTracks", 3},  {"Lyrics", false}};
    // With no marker in the file each fact takes its default. A missing header counts as format 0
    // with one track.
    QTest::newRow("nothing found") << "plain.mid" << QByteArray(400, 'x') << ""
                                   << QVariantMap{{"Title", ""},
                                                  {"Tempo", 120},
                                                  {"CopyrightNotice", "no Copyright found"},
                                                  {"KeySign", "C (no KeySign)"},
                                                  {"MidiFormat", 0},
                                                  {"TimeSign", " 4 / 4"},
                                                  {"NumberOfTracks", 1},
                                                  {"Lyrics", false}};
    // The song is in capitals and its text file in small letters, yet Lyrics is expected to be
    // true: the companion is found whatever its letter case.
    QTest::newRow("RIFF MIDI with lyrics")
        << "RIFF.RMI" << rmid(fullSong()) << "riff.txt"
        << QVariantMap{
               {"Title", "Moonlight"}, {"Tempo", 130}, {"MidiFormat", 1}, {"NumberOfTracks", 3}, {"Lyrics", true}};
    // The dot in the folder name must not be taken for the start of the extension, or the
    // companion would be looked for under a wrong name.
    QTest::newRow("dotted folder, companion of the song's own name")
        << "my.songs/a.mid" << smf(0, 96, {endOfTrack()}) << "my.songs/a.TXT"
        << QVariantMap{{"MidiFormat", 0}, {"NumberOfTracks", 1}, {"Lyrics", true}};
    // An empty file is no error: it is stored with size 0 and the default values.
    QTest::newRow("empty file") << "empty.mid" << QByteArray() << ""
                                << QVariantMap{{"FileSize", 0}, {"Tempo", 120}, {"Title", ""}};
}

void TestGetScanData::addMode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, companion);
    QFETCH(QVariantMap, expected);
    const QString p = song(name, content);
    if (!companion.isEmpty())
        song(companion, "la la la");

    // False means "not a duplicate", not "success": a failed scan returns false too. The prompt
    // count and the record count are what tell the two apart.
    QCOMPARE(GetScanData(p, context()), false);
    QCOMPARE(m_prompts->count(), 0);
    QCOMPARE(m_rs->RecordCount(), 1);
    // None shows that the new record was saved and no edit is left pending on the set.
    QCOMPARE(m_rs->EditMode(), EditModeValue::None);

    // Read back from the file, not from the set that wrote it.
    auto fresh = m_db->OpenRecordset(QStringLiteral("tabData"));
    fresh->MoveFirst();
    QCOMPARE(fresh->Value("LongName").toString(), p);
    QCOMPARE(fresh->Value("DiskVolume").toString(), QStringLiteral("MUSIC_1"));
    QCOMPARE(fresh->Value("FileSize").toInt(), int(content.size()));
    QCOMPARE(fresh->Value("LastDate").toDateTime(), kStamp);
    // Without measuring, both length fields stay Null rather than 0. Author is not something the
    // scan fills in.
    QVERIFY(fresh->Value("Length").isNull());
    QVERIFY(fresh->Value("LengthTime").isNull());
    QVERIFY(fresh->Value("Author").isNull());
    // Both sides are compared as text, so the type a field has in the database need not match the
    // literal in the map.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(fresh->Value(it.key()).toString(), it.value().toString());
}

void TestGetScanData::updateModeKeepsPathVolumeTitle()
{
    const QString p = song("upd.mid", fullSong());
    // Tempo and KeySign differ from what the song holds (99 against 130, "old" against "C minor"),
    // so a field the update forgot would show.
    test::TempCatalogue::addRecord(*m_rs, {{"LongName", p},
                                           {"DiskVolume", "OLDDISK"},
                                           {"Title", "My own title"},
                                           {"Author", "Someone"},
                                           {"Comments", "kept"},
                                           {"Tempo", 99},
                                           {"KeySign", "old"},
                                           {"Length", 1234}});
    // Update mode works on the current record, so the set has to stand on it before the call.
    m_rs->MoveFirst();
    shared().bUpdateMode = true;
    // Differs from the stored volume, to prove that an update does not write it.
    shared().sDiskVolume = QStringLiteral("OTHER");
    QCOMPARE(GetScanData(p, context()), false);
    QCOMPARE(m_prompts->count(), 0);
    QCOMPARE(m_rs->RecordCount(), 1);

    auto fresh = m_db->OpenRecordset(QStringLiteral("tabData"));
    fresh->MoveFirst();
    QCOMPARE(fresh->Value("LongName").toString(), p);
    QCOMPARE(fresh->Value("DiskVolume").toString(), QStringLiteral("OLDDISK"));
    QCOMPARE(fresh->Value("Title").toString(), QStringLiteral("My own title"));
    QCOMPARE(fresh->Value("Author").toString(), QStringLiteral("Someone"));
    QCOMPARE(fresh->Value("Comments").toString(), QStringLiteral("kept"));
    QCOMPARE(fresh->Value("Length").toInt(), 1234);  // not measured: left alone
    QCOMPARE(fresh->Value("Tempo").toInt(), 130);
    QCOMPARE(fresh->Value("KeySign").toString(), QStringLiteral("C minor"));
    QCOMPARE(fresh->Value("NumberOfTracks").toInt(), 3);
    QCOMPARE(fresh->Value("LastDate").toDateTime(), kStamp);
}

// A length unit is a quarter of a beat, so seconds = length * 15 / tempo. 1000 at 120 gives 125 s,
// or 2:05. 479 gives 59.875 s, which rounds to 60 and carries into the minute. Lengths above
// 200000 are stored as 0.
void TestGetScanData::measuring_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("length");
    QTest::addColumn<QTime>("time");
    const QByteArray at120 = smf(0, 96, {endOfTrack()});
    QTest::newRow("479 at 120 -> 00:01:00") << 479 << at120 << 479 << QTime(0, 1, 0);
    QTest::newRow("1000 at 120 -> 00:02:05") << 1000 << at120 << 1000 << QTime(0, 2, 5);
    QTest::newRow("200001 -> 0") << 200001 << at120 << 0 << QTime(0, 0, 0);
    // The tempo comes from the song itself: 7800 * 15 / 130 = 900 s, which is 15 minutes.
    QTest::newRow("at 130 bpm") << 7800 << fullSong() << 7800 << QTime(0, 15, 0);
}

void TestGetScanData::measuring()
{
    QFETCH(int, reported);
    QFETCH(QByteArray, content);
    const QString p = song("timed.mid", content);
    m_device.lengthToReport = reported;
    // Measuring happens only while this flag is set.
    shared().bScanFlag = true;
    QCOMPARE(GetScanData(p, context()), false);
    QCOMPARE(m_prompts->count(), 0);
    QCOMPARE(m_device.log.first(), QStringLiteral("Open ") + p);
    // State the scan leaves behind on the device: the type stays set, the file name is a single
    // space rather than empty, and the device is closed.
    QCOMPARE(m_device.deviceType(), QStringLiteral("Sequencer"));
    QCOMPARE(m_device.fileName(), QStringLiteral(" "));
    QVERIFY(!m_device.opened());

    auto fresh = m_db->OpenRecordset(QStringLiteral("tabData"));
    fresh->MoveFirst();
    QTEST(fresh->Value("Length").toInt(), "length");
    QFETCH(QTime, time);
    // A time of day is stored as a date value on day zero of OLE dates, 30 December 1899.
    QCOMPARE(fresh->Value("LengthTime").toDateTime(), QDateTime(QDate(1899, 12, 30), time));
}

void TestGetScanData::deviceThatCannotOpenTheFileStoresNothing()
{
    // Whatever length the device would report for a file it could not open, none is stored:
    // the device failed, as the message says.
    const QString p = song("timed.mid", smf(0, 96, {endOfTrack()}));
    m_device.openError = SequencerDevice::ErrInvalidFile;
    m_device.lengthToReport = 479;
    shared().bScanFlag = true;
    QCOMPARE(GetScanData(p, context()), false);
    // Put back at once, since the device is shared with the tests that follow.
    m_device.openError = SequencerDevice::NoError;
    QCOMPARE(m_prompts->messageTexts(),
             QStringList{QStringLiteral("Sequencer error 296( modTuneVault.(Allgemein)_GetScanData)")});
    // After the failed open the device gets no further logged command.
    QCOMPARE(m_device.log, QStringList{QStringLiteral("Open ") + p});
    QCOMPARE(m_device.fileName(), QStringLiteral(" "));
    QVERIFY(!m_device.opened());
    // The header of this song is readable, but the failed measuring still keeps the whole record
    // out.
    QCOMPARE(m_rs->RecordCount(), 0);
}

void TestGetScanData::realDeviceMeasuresWithoutSoundOutput()
{
    // No SoundFont and an audio driver that does not exist: the length comes from the file.
    FluidOptions o;
    o.soundFont = m_catalogue->folder() + QStringLiteral("/none.sf2");
    o.audioDriver = QStringLiteral("no-such-driver");
    FluidSequencer device(o);
    // The note ends 96 * 250 ticks after it starts, which is 250 beats at 96 ticks each, or 1000
    // length units. With no tempo in the file 120 applies, so the time is 125 s.
    const QString p = song("timed.mid", smf(0, 96, {noteOn(0, 60, 90) + noteOff(0, 60, 96 * 250) + endOfTrack()}));
    shared().bScanFlag = true;
    QCOMPARE(GetScanData(p, ScanContext{m_rs.get(), &device, m_prompts.get()}), false);
    QCOMPARE(m_prompts->count(), 0);
    auto fresh = m_db->OpenRecordset(QStringLiteral("tabData"));
    fresh->MoveFirst();
    QCOMPARE(fresh->Value("Length").toInt(), 1000);
    QCOMPARE(fresh->Value("LengthTime").toDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 2, 5)));
}

void TestGetScanData::withoutMeasuringDeviceUntouched()
{
    const QString p = song("untimed.mid", fullSong());
    shared().bScanFlag = false;
    // A null device is allowed as long as measuring is off. The second call passes a device and
    // shows that the flag alone keeps it unused; it takes another name so as not to be a
    // duplicate.
    QCOMPARE(GetScanData(p, ScanContext{m_rs.get(), nullptr, m_prompts.get()}), false);
    QCOMPARE(GetScanData(song("untimed2.mid", fullSong()), context()), false);
    QVERIFY(m_device.log.isEmpty());
    QCOMPARE(m_rs->RecordCount(), 2);
}

void TestGetScanData::duplicate()
{
    const QString p = song("dup.mid", fullSong());
    QCOMPARE(GetScanData(p, context()), false);
    // The same path on the same volume gives true, without a message, a second record or a pending
    // edit.
    QCOMPARE(GetScanData(p, context()), true);
    QCOMPARE(m_prompts->count(), 0);
    QCOMPARE(m_rs->RecordCount(), 1);
    QCOMPARE(m_rs->EditMode(), EditModeValue::None);
    // The same path on another disk is another song.
    shared().sDiskVolume = QStringLiteral("MUSIC_2");
    QCOMPARE(GetScanData(p, context()), false);
    QCOMPARE(m_rs->RecordCount(), 2);
    // Letter case makes another file.
    const QString upper = song("DUP.MID", fullSong());
    // The volume is still MUSIC_2, where "dup.mid" is already stored, so letter case is the one
    // difference left.
    QCOMPARE(GetScanData(upper, context()), false);
    QCOMPARE(m_rs->RecordCount(), 3);
}

void TestGetScanData::missingFile()
{
    const QString p = song("gone.mid", fullSong());
    QCOMPARE(GetScanData(p, context()), false);
    QVERIFY(QFile::remove(p));
    m_rs->MoveFirst();
    shared().bUpdateMode = true;
    // Measuring is on, so the empty device log further down proves that the file is looked for
    // before the device is used.
    shared().bScanFlag = true;
    QVERIFY(!shared().bLogWritten);
    QCOMPARE(GetScanData(p, context()), false);
    QCOMPARE(m_prompts->count(), 0);
    QVERIFY(shared().bLogWritten);
    QVERIFY(!QFile::exists(p));  // not recreated
    QVERIFY(m_device.log.isEmpty());
    // The expected text uses the log's own date and time helpers, so it does not depend on their
    // format. Comparing the whole log also proves that exactly one entry was written.
    const QString line = QStringLiteral("UPDATE - FILE NOT FOUND: ") + logDateText(QDate(2024, 3, 9))
                         + QStringLiteral(", ") + logTimeText(QTime(14, 5, 7)) + QStringLiteral(", ") + p
                         + QStringLiteral("\r\n");
    QCOMPARE(logText(), line);
    auto fresh = m_db->OpenRecordset(QStringLiteral("tabData"));
    fresh->MoveFirst();
    QCOMPARE(fresh->Value("Tempo").toInt(), 130);  // the old values stay

    // Add mode and a hidden file alike: a second line, nothing added.
    shared().bUpdateMode = false;
    // A leading dot hides a file on Unix, and the scan treats it as not found although it exists.
    // The log text begins with "UPDATE" in add mode as well.
    const QString hidden = song(".hidden.mid", fullSong());
    QCOMPARE(GetScanData(hidden, context()), false);
    QCOMPARE(m_rs->RecordCount(), 1);
    QCOMPARE(logText().count(QStringLiteral("UPDATE - FILE NOT FOUND: ")), 2);
}

void TestGetScanData::errors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("huge");
    QTest::addColumn<QString>("message");
    const QString where = QStringLiteral("( modTuneVault.(Allgemein)_GetScanData)");
    // The tempo marker follows the header directly, with no track chunk around it: the rules look
    // for marker bytes and do not walk through chunks. A tempo of 0 makes 60,000,000 / 0.
    QTest::newRow("tempo 0") << (header(0, 1, 96) + bytes({0xFF, 0x51, 3, 0, 0, 0})) << false
                             << QStringLiteral("Division by zero") + where;
    // The marker fills positions 318 to 320, so the key value would be at 321, just past the
    // 320-byte window.
    QByteArray truncatedKey(317, ' ');
    truncatedKey += bytes({0xFF, 0x59, 0x02});
    QTest::newRow("value byte beyond the window")
        << truncatedKey << false << QStringLiteral("Invalid procedure call or argument") + where;
    QTest::newRow("larger than 32-bit sizes") << QByteArray() << true << QStringLiteral("Overflow") + where;
}

void TestGetScanData::errors()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, huge);
    const QString p = song("bad.mid", content);
    // 3 GiB is 3,221,225,472 bytes, above the signed 32-bit limit of 2,147,483,647. The shift is
    // done in qint64 because it would overflow an int.
    if (huge) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(qint64(3) << 30));  // sparse
    }
    shared().bScanFlag = true;
    QCOMPARE(GetScanData(p, context()), false);
    QCOMPARE(m_prompts->count(), 1);
    const ScriptedPrompts::Ask ask = m_prompts->last();
    QTEST(ask.text, "message");
    // Runtime errors show a plain box with the procedure's name in the text; "Drive not ready" has
    // the critical icon and no such suffix.
    QCOMPARE(ask.buttons, Buttons::OK);
    QCOMPARE(ask.icon, Icon::None);
    QCOMPARE(ask.title, QStringLiteral("tuneVAULT32"));
    // The record begun for the bad file is dropped, and the set is back out of edit mode.
    QCOMPARE(m_rs->RecordCount(), 0);
    QCOMPARE(m_rs->EditMode(), EditModeValue::None);
    QVERIFY(!m_device.opened());
    QVERIFY(!shared().bLogWritten);
    // The set is still usable: the next file goes in.
    QCOMPARE(GetScanData(song("good.mid", fullSong()), context()), false);
    QCOMPARE(m_rs->RecordCount(), 1);
}

void TestGetScanData::driveNotReady()
{
    // The kernel's memory file of this very process reads with an input/output error at
    // offset 0: a plain file that the disk cannot deliver.
    const QString mem = QStringLiteral("/proc/self/mem");
    // Makes sure the test gets as far as reading, and does not end early as a missing file.
    QVERIFY(QFileInfo(mem).isFile());
    QCOMPARE(GetScanData(mem, context()), false);
    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().text, QStringLiteral("Drive not ready"));
    QCOMPARE(m_prompts->last().icon, Icon::Critical);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(m_rs->RecordCount(), 0);

    // Root may read a file whatever its permissions, so the locked file would prove nothing there.
    if (::geteuid() != 0) {
        const QString locked = song("locked.mid", fullSong());
        QFile::setPermissions(locked, QFileDevice::Permissions());
        QCOMPARE(GetScanData(locked, context()), false);
        QCOMPARE(m_prompts->last().text, QStringLiteral("Drive not ready"));
    }
}

void TestGetScanData::brokenFileKeepsOldValues()
{
    const QString p = song("later.mid", fullSong());
    QCOMPARE(GetScanData(p, context()), false);
    // Same path, now with tempo 0. The record from the first scan is still there to be updated.
    song("later.mid", header(0, 1, 96) + bytes({0xFF, 0x51, 3, 0, 0, 0}));
    m_rs->MoveFirst();
    shared().bUpdateMode = true;
    QCOMPARE(GetScanData(p, context()), false);
    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_rs->EditMode(), EditModeValue::None);
    auto fresh = m_db->OpenRecordset(QStringLiteral("tabData"));
    fresh->MoveFirst();
    QCOMPARE(fresh->Value("Tempo").toInt(), 130);
    // The new content is much shorter than the first song, so an unchanged size shows that no part
    // of the failed update was saved.
    QCOMPARE(fresh->Value("FileSize").toInt(), int(fullSong().size()));
}

QTEST_MAIN(TestGetScanData)
#include "tst_getscandata.moc"
