// Play mode: a real short song played to its end through the real sequencer device (an output
// that needs no sound card), the button springing back and the commands coming back; the two
// failures with their messages; the playing time stored on the first play.

#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "external/playmid.h"
#include "support/appsandbox.h"
#include "support/fakemainhost.h"
#include "support/fakesequencer.h"
#include "support/midibuilder.h"
#include "support/opensong.h"
#include "support/silentoutput.h"
#include "support/tempcatalogue.h"
#include "synth/chosenoutput.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tv;
using namespace tv::test;

namespace {

// The first 320 bytes of a song whose first tempo event is microsPerQuarter (0: none).
QByteArray songWithTempo(quint32 microsPerQuarter)
{
    QByteArray ev = test::midi::meta(0x03, "Timed");
    if (microsPerQuarter)
        ev += test::midi::tempo(microsPerQuarter);
    ev += test::midi::noteOn(0, 60, 100) + test::midi::noteOff(0, 60, 96) + test::midi::endOfTrack();
    return test::midi::smf(0, 96, {ev});
}

}  // namespace

class TestPlayMid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void realSongPlaysToItsEndAndButtonSpringsBack();
    void releasingTheButtonStops();
    void missingFile();
    void notAMidiFile();
    void writeTime_data();
    void writeTime();
    void timedSongIsNotWrittenAgain();
    void unreadableTempoWritesNothing();
    void playFailure_data();
    void playFailure();
    void realDeviceWithoutSoundFontTimesTheSong();
    void missingMidiOutputGivesTheDeviceError();

private:
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir->filePath(name);
        if (!test::midi::writeFile(path, content))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    void addSong(const QString &path, const QVariant &lengthTime = QVariant())
    {
        QVariantMap values{{QStringLiteral("LongName"), path},
                           {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")},
                           {QStringLiteral("Title"), QStringLiteral("Short song")}};
        if (lengthTime.isValid())
            values.insert(QStringLiteral("LengthTime"), lengthTime);
        m_host->addRecord(values);
    }
    // The user presses the play-mode button.
    void press(PlayMid &player)
    {
        m_host->pressPlayMode(true);
        player.EnablePlayMid(true);
    }
    void verifyOff(SequencerDevice &dev)
    {
        QVERIFY(!m_host->bMode());
        QVERIFY(!m_host->playModeButton.isChecked());
        QVERIFY(!m_host->commandsDisabled);
        QCOMPARE(m_host->caption, QStringLiteral("tuneVAULT32"));
        QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);
        QCOMPARE(dev.updateInterval(), 0);
        QCOMPARE(dev.fileName(), QStringLiteral(" "));
    }

    // Owns the host, the prompts and the folder; the three raw pointers below point into it and
    // must not be used after cleanup().
    std::unique_ptr<HostedCatalogue> m_f;
    FakeMainHost *m_host = nullptr;
    ScriptedPrompts *m_prompts = nullptr;
    QTemporaryDir *m_dir = nullptr;
};

void TestPlayMid::init()
{
    // Qt Test calls init() before each test function and again before each data row, so every run
    // starts with its own catalogue, prompts and folder.
    m_f = std::make_unique<HostedCatalogue>();
    m_host = &m_f->host;
    m_prompts = &m_f->prompts;
    m_dir = &m_f->dir;
    QVERIFY(m_dir->isValid());
}

void TestPlayMid::cleanup() { m_f.reset(); }

void TestPlayMid::realSongPlaysToItsEndAndButtonSpringsBack()
{
    if (!QFile::exists(FluidOptions().soundFont))
        QSKIP("no General MIDI SoundFont installed");
    FluidSequencer dev(silentOutput());
    PlayMid player(*m_host, dev);
    const QString path = write(QStringLiteral("short song.mid"), test::midi::shortSong(2, 96));  // one second
    addSong(path);

    QElapsedTimer sincePlay;
    sincePlay.start();
    press(player);

    QCOMPARE(dev.error(), 0);
    QCOMPARE(dev.mode(), SequencerDevice::kModePlaying);
    QCOMPARE(dev.deviceType(), QStringLiteral("Sequencer"));
    QCOMPARE(dev.updateInterval(), PlayMid::kStatusInterval);
    QVERIFY(m_host->commandsDisabled);
    QVERIFY(m_host->playModeButton.isChecked());
    QCOMPARE(m_host->caption, QStringLiteral("tuneVAULT32, playing Short song"));
    QCOMPARE(m_prompts->count(), 0);
    // The first play stored the song's length: 8 sixteenths at 120 bpm, one second.
    QCOMPARE(m_host->value(QStringLiteral("Length")).toInt(), 8);
    QCOMPARE(m_host->value(QStringLiteral("LengthTime")).toDateTime().time(), QTime(0, 0, 1));
    QCOMPARE(m_host->storedValues(QStringLiteral("Length")), QVariantList{8});

    // The end of the song is noticed on the next notification; a shorter interval keeps the
    // test from waiting six seconds for it. The button springs back no earlier than the song
    // ends, a second after Play was pressed: a busy machine makes that later, never earlier.
    qint64 upAfterMs = -1;
    connect(&dev, &SequencerDevice::statusUpdate, this, [&] {
        if (upAfterMs < 0 && !m_host->bMode())
            upAfterMs = sincePlay.elapsed();
    });
    dev.setUpdateInterval(100);
    QVERIFY(m_host->bMode());  // still playing
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->bMode(), 10000);
    QVERIFY2(upAfterMs >= 800, qPrintable(QString::number(upAfterMs)));  // the song lasts about a second
    verifyOff(dev);
    QCOMPARE(m_host->log.last(), QStringLiteral("enable"));
    QCOMPARE(m_prompts->count(), 0);
}

void TestPlayMid::releasingTheButtonStops()
{
    FakeSequencer dev;
    PlayMid player(*m_host, dev);
    const QString path = write(QStringLiteral("a.mid"), songWithTempo(500000));
    addSong(path, QDateTime(QDate(1899, 12, 30), QTime(0, 3, 0)));
    press(player);
    QCOMPARE(dev.mode(), SequencerDevice::kModePlaying);

    m_host->pressPlayMode(false);
    player.EnablePlayMid(false);

    verifyOff(dev);
    QCOMPARE(dev.log, (QStringList{QStringLiteral("Open ") + path, QStringLiteral("Play ") + path,
                                   QStringLiteral("Stop  "), QStringLiteral("Close  ")}));
}

void TestPlayMid::missingFile()
{
    FakeSequencer dev;
    PlayMid player(*m_host, dev);
    // The record names a path at which no file is written.
    addSong(m_dir->filePath(QStringLiteral("gone.mid")));

    press(player);

    QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("File not found")});
    QCOMPARE(m_prompts->last().title, kMciErrorTitle);
    QCOMPARE(m_prompts->last().icon, Icon::Critical);
    QCOMPARE(m_prompts->last().buttons, Buttons::OK);
    verifyOff(dev);
    // The missing file is noticed before the device is opened, so no Open may appear in the log.
    QVERIFY(!dev.log.join(QLatin1Char(' ')).contains(QStringLiteral("Open")));
    QVERIFY(m_host->value(QStringLiteral("LengthTime")).isNull());
    // Searches all captions set so far, since verifyOff() would not notice a "playing" caption
    // that was shown for a moment and taken back.
    QVERIFY(!m_host->captions.join(QLatin1Char('|')).contains(QStringLiteral("playing")));
}

void TestPlayMid::notAMidiFile()
{
    if (!QFile::exists(FluidOptions().soundFont))
        QSKIP("no General MIDI SoundFont installed");
    FluidSequencer dev(silentOutput());
    PlayMid player(*m_host, dev);
    // The file exists, so the refusal has to come from its contents and not from the check for a
    // missing file.
    addSong(write(QStringLiteral("notes.mid"), "This is a text about a song, not a song."));

    press(player);

    QCOMPARE(m_prompts->messageTexts(), QStringList{kMciErrorMessage});
    QCOMPARE(m_prompts->last().title, kMciErrorTitle);
    QCOMPARE(m_prompts->last().icon, Icon::Critical);
    verifyOff(dev);
    // Nothing was measured, so nothing is stored as if it had been.
    QVERIFY(m_host->value(QStringLiteral("LengthTime")).isNull());
    QVERIFY(m_host->value(QStringLiteral("Length")).isNull());
}

void TestPlayMid::writeTime_data()
{
    QTest::addColumn<quint32>("tempo");
    QTest::addColumn<int>("deviceLength");
    QTest::addColumn<int>("length");
    QTest::addColumn<QTime>("time");
    // deviceLength counts sixteenths, so the time is the length times a quarter of the tempo: 1000
    // x 0.125 = 125 seconds, or 2:05.
    QTest::newRow("1000 at 120 bpm") << 500000u << 1000 << 1000 << QTime(0, 2, 5);
    // 479 x 0.125 = 59.875 seconds, which rounds to 60 and has to appear as 0:01:00, not as a
    // second value of 60.
    QTest::newRow("479: 60 seconds carry into a minute") << 500000u << 479 << 479 << QTime(0, 1, 0);
    // The largest length that is accepted: 200000 x 0.125 = 25000 seconds, or 6:56:40. One more,
    // in the next row, is stored as 0 with a time of 0.
    QTest::newRow("200000 stays") << 500000u << 200000 << 200000 << QTime(6, 56, 40);
    QTest::newRow("200001 counts as 0") << 500000u << 200001 << 0 << QTime(0, 0, 0);
    QTest::newRow("no tempo event: 120 bpm") << 0u << 1000 << 1000 << QTime(0, 2, 5);
    // 100000 microseconds per quarter are 600 bpm; taken literally, 1000 sixteenths would last 25
    // seconds instead of 2:05.
    QTest::newRow("600 bpm is above 400: 120") << 100000u << 1000 << 1000 << QTime(0, 2, 5);
    // At 60 bpm a sixteenth takes 0.25 seconds, so 960 of them make 240 seconds.
    QTest::newRow("60 bpm") << 1000000u << 960 << 960 << QTime(0, 4, 0);
}

void TestPlayMid::writeTime()
{
    QFETCH(quint32, tempo);
    QFETCH(int, deviceLength);
    QFETCH(int, length);
    QFETCH(QTime, time);
    FakeSequencer dev;
    // Has to be set before press(), because the length is measured and stored during that call.
    dev.lengthToReport = deviceLength;
    PlayMid player(*m_host, dev);
    addSong(write(QStringLiteral("t.mid"), songWithTempo(tempo)));

    press(player);

    QCOMPARE(m_prompts->count(), 0);
    QCOMPARE(m_host->value(QStringLiteral("Length")).toInt(), length);
    const QDateTime stored = m_host->value(QStringLiteral("LengthTime")).toDateTime();
    QCOMPARE(stored.time(), time);
    QCOMPARE(stored.date(), QDate(1899, 12, 30));
    QCOMPARE(m_host->storedValues(QStringLiteral("Length")), QVariantList{length});
    // The record's tempo is not touched.
    QVERIFY(m_host->value(QStringLiteral("Tempo")).isNull());
}

void TestPlayMid::timedSongIsNotWrittenAgain()
{
    FakeSequencer dev;
    dev.lengthToReport = 1000;
    PlayMid player(*m_host, dev);
    // Chosen to differ from the 2:05 that 1000 sixteenths at 120 bpm would give, so an overwritten
    // time would show.
    const QDateTime time(QDate(1899, 12, 30), QTime(0, 3, 7));
    addSong(write(QStringLiteral("t.mid"), songWithTempo(500000)), time);

    press(player);

    QCOMPARE(m_host->value(QStringLiteral("LengthTime")).toDateTime(), time);
    // Length stays null too: a song with a time gets neither of the two fields written.
    QVERIFY(m_host->value(QStringLiteral("Length")).isNull());
    QCOMPARE(m_host->caption, QStringLiteral("tuneVAULT32, playing Short song"));
}

void TestPlayMid::unreadableTempoWritesNothing()
{
    // A tempo of 0 microseconds per quarter note: no time can be computed, and play goes on.
    FakeSequencer dev;
    dev.lengthToReport = 1000;
    PlayMid player(*m_host, dev);
    QByteArray song = songWithTempo(500000);
    const qsizetype at = song.indexOf(QByteArray("\xFF\x51", 2));
    song[at + 3] = song[at + 4] = song[at + 5] = 0;
    addSong(write(QStringLiteral("zero.mid"), song));

    press(player);

    QCOMPARE(m_prompts->count(), 0);
    QVERIFY(m_host->value(QStringLiteral("LengthTime")).isNull());
    QCOMPARE(dev.mode(), SequencerDevice::kModePlaying);
    QCOMPARE(m_host->caption, QStringLiteral("tuneVAULT32, playing Short song"));
}

void TestPlayMid::playFailure_data()
{
    // A song that opened has its length from the file; what failed after that decides whether
    // the message blames the file or names the sound output.
    QTest::addColumn<int>("playError");
    QTest::addColumn<bool>("blamesOutput");
    QTest::newRow("no audio device") << int(SequencerDevice::ErrHardware) << true;
    QTest::newRow("no SoundFont") << int(SequencerDevice::ErrNoMidiPresent) << true;
    QTest::newRow("file the player refuses") << int(SequencerDevice::ErrInvalidFile) << false;
}

void TestPlayMid::playFailure()
{
    QFETCH(int, playError);
    QFETCH(bool, blamesOutput);
    FakeSequencer dev;
    dev.lengthToReport = 1000;
    dev.playError = playError;
    PlayMid player(*m_host, dev);
    addSong(write(QStringLiteral("t.mid"), songWithTempo(500000)));

    press(player);

    const QString expected = blamesOutput ? soundOutputMessage(dev.outputName(),
                                                               QStringLiteral("Sequencer error %1").arg(playError))
                                          : kMciErrorMessage;
    QCOMPARE(m_prompts->messageTexts(), QStringList{expected});
    QCOMPARE(m_prompts->last().title, kMciErrorTitle);
    QCOMPARE(m_prompts->last().icon, Icon::Critical);
    verifyOff(dev);
    QCOMPARE(m_host->value(QStringLiteral("Length")).toInt(), 1000);
    QCOMPARE(m_host->value(QStringLiteral("LengthTime")).toDateTime().time(), QTime(0, 2, 5));
}

void TestPlayMid::realDeviceWithoutSoundFontTimesTheSong()
{
    FluidOptions o = silentOutput();
    o.soundFont = m_dir->filePath(QStringLiteral("none.sf2"));
    FluidSequencer dev(o);
    PlayMid player(*m_host, dev);
    addSong(write(QStringLiteral("t.mid"), songWithTempo(500000)));

    press(player);

    QCOMPARE(m_prompts->count(), 1);
    QVERIFY(m_prompts->last().text.startsWith(QStringLiteral("No sound output: ")));
    QVERIFY(m_prompts->last().text.contains(o.soundFont));
    verifyOff(dev);
    QVERIFY(!m_host->value(QStringLiteral("LengthTime")).isNull());
    QVERIFY(m_host->value(QStringLiteral("Length")).toInt() > 0);
}

void TestPlayMid::missingMidiOutputGivesTheDeviceError()
{
    // The window's device plays to the output the setting names when Play is pressed; with no
    // JACK server under that name the device error names the port, and play mode ends.
    const QString server = QStringLiteral("tvtest-none-%1").arg(QCoreApplication::applicationPid());
    ChosenOutputSequencer dev(
        silentOutput(), [] { return getSetting(key::kMidiOutput); }, server);
    PlayMid player(*m_host, dev);
    addSong(write(QStringLiteral("t.mid"), songWithTempo(500000)));
    saveSetting(key::kMidiOutput, QStringLiteral("synth:midi_in"));

    press(player);

    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().text,
             QStringLiteral("No sound output: the JACK MIDI port 'synth:midi_in' could not be opened. "
                            "No JACK server is running (server '%1').")
                 .arg(server));
    QCOMPARE(m_prompts->last().title, kMciErrorTitle);
    QCOMPARE(m_prompts->last().icon, Icon::Critical);
    verifyOff(dev);
    // Nothing else changes: the song was timed as with the built-in synthesizer.
    QCOMPARE(m_host->value(QStringLiteral("Length")).toInt(), 4);

    // Back to the built-in synthesizer: the next Open plays there.
    saveSetting(key::kMidiOutput, QString());
    QCOMPARE(openFile(dev, m_host->value(QStringLiteral("LongName")).toString()), 0);
    QVERIFY(dev.outputName().startsWith(QStringLiteral("the built-in synthesizer")));
    dev.setCommand(QStringLiteral("Close"));
}

QTEST_MAIN(TestPlayMid)
#include "tst_playmid.moc"
