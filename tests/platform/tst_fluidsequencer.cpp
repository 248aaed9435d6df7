// The sequencer device on the real FluidSynth, with an output that needs no sound card, and the
// file loading it rests on.

#include "support/midibuilder.h"
#include "support/opensong.h"
#include "synth/fluidsequencer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tv;
using namespace tv::test::midi;
using tv::test::openFile;

namespace {

// FluidSynth's "file" driver writes the sound to a file instead of a sound card, and /dev/null
// discards it. The SoundFont stays at its default, the one haveSoundFont() looks for.
FluidOptions silentOutput()
{
    FluidOptions o;
    o.audioDriver = QStringLiteral("file");
    o.audioFile = QStringLiteral("/dev/null");
    return o;
}

}  // namespace

// Tests the device from measuring a file up to playing it. The measuring tests call
// measureMidiFile() directly; the others build their own FluidSequencer and drive it by commands,
// in the order open, Play, Stop, Close. Opening must work without a synthesizer, so those tests
// run anywhere, while tests that need sound to be made skip when no SoundFont is installed.
class TestFluidSequencer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void measure_data();
    void measure();
    void refused_data();
    void refused();
    void openLength();
    void hugeFileRefusedUnread();
    void commandsOutOfTurn();
    void playsToItsEnd();
    void stopWhilePlaying();
    void noSoundFont();
    void noAudioOutput();

private:
    QTemporaryDir m_dir;
    QString write(const QString &name, const QByteArray &content)
    {
        const QString p = m_dir.path() + QLatin1Char('/') + name;
        // The test macros leave a function with a bare return, which one that returns a path
        // cannot use. qFatal() ends the whole program instead.
        if (!writeFile(p, content))
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }
    bool haveSoundFont() const { return QFile::exists(FluidOptions().soundFont); }
};

// Runs once before the other tests; if it fails, Qt Test runs none of them.
void TestFluidSequencer::initTestCase() { QVERIFY(m_dir.isValid()); }

// With a division in ticks a quarter, sixteenths are ticks * 4 / division: 1920 ticks at 480 a
// quarter make 16.
void TestFluidSequencer::measure_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<int>("sixteenths");
    // Each note-off comes 480 ticks after its note-on and the next note follows at once, so the
    // four notes take 1920 ticks.
    const QByteArray four = noteOn(0, 60, 90) + noteOff(0, 60, 480) + noteOn(0, 62, 90) + noteOff(0, 62, 480)
                            + noteOn(0, 64, 90) + noteOff(0, 64, 480) + noteOn(0, 65, 90) + noteOff(0, 65, 480);
    QTest::newRow("type 0, four quarters") << smf(0, 480, {four + endOfTrack()}) << qint64(1920) << 16;
    // The pause before the end event belongs to the song: 1920 + 480 = 2400 ticks, or 20
    // sixteenths.
    QTest::newRow("end of track delta counts") << smf(0, 480, {four + endOfTrack(480)}) << qint64(2400) << 20;
    // The first track has no length and the second has 960 ticks. The longest track sets the
    // length: 960 * 4 / 96 = 40.
    QTest::newRow("type 1, longest track")
        << smf(1, 96, {tempo(500000) + endOfTrack(), noteOn(0, 60, 1) + noteOff(0, 60, 960) + endOfTrack()})
        << qint64(960) << 40;
    // The second and third events leave out their status byte and go on with 0x90. Their deltas of
    // 0x60 are 96 ticks each, and with the 96 before the end event that makes 288.
    QTest::newRow("running status") << smf(0, 96,
                                           {bytes({0x00, 0x90, 60, 100, 0x60, 60, 0, 0x60, 62, 100}) + endOfTrack(96)})
                                    << qint64(288) << 12;
    // The sysex event is skipped by its length of 3. Program change and channel pressure carry one
    // data byte, not two; reading two would swallow the next delta. The deltas 0x10 and 0x20 add
    // up to 48 ticks.
    QTest::newRow("sysex and program change")
        << smf(0, 96, {bytes({0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x10, 0xC0, 0x05, 0x20, 0xD0, 0x40}) + endOfTrack()})
        << qint64(48) << 2;
    // A track that simply stops at the end of its chunk is accepted, and its length is that of its
    // last event.
    QTest::newRow("no end event") << smf(0, 96, {noteOn(0, 60, 1) + noteOff(0, 60, 192)}) << qint64(192) << 8;
    QTest::newRow("RIFF MIDI") << rmid(smf(0, 480, {four + endOfTrack()})) << qint64(1920) << 16;
    // The unknown chunk has an odd length and no padding byte, so the track chunk starts right
    // after "abc". Rounding the length up to an even number would miss it.
    QByteArray withJunk = header(1, 1, 96) + QByteArray("XFIH") + be32(3) + "abc" + track(endOfTrack(96));
    QTest::newRow("unknown chunk skipped") << withJunk << qint64(96) << 4;
    // SMPTE 25 frames of 40 ticks: 1000 ticks a second, eight sixteenths a second.
    QTest::newRow("SMPTE") << smf(0, 0xE728, {endOfTrack(3000)}) << qint64(3000) << 24;
    // A song of no length is still a valid file: the measure must succeed with 0 and not report an
    // error.
    QTest::newRow("empty song") << smf(0, 96, {endOfTrack()}) << qint64(0) << 0;
}

void TestFluidSequencer::measure()
{
    QFETCH(QByteArray, file);
    const MidiFileMeasure m = measureMidiFile(file);
    // The error text is shown when the measure fails, and the lengths are compared only after it
    // succeeded.
    QVERIFY2(m.ok, qPrintable(m.error));
    QTEST(m.totalTicks, "ticks");
    QTEST(int(m.sixteenths), "sixteenths");
}

void TestFluidSequencer::refused_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray song = shortSong();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("This is no MIDI file at all, only text.\n");
    // A header chunk is 14 bytes: four for the name, four for the length and six of data. What is
    // left here has no track at all.
    QTest::newRow("header only") << song.left(14);
    // The track chunk's length now promises three bytes more than the file holds.
    QTest::newRow("truncated track") << song.left(song.size() - 3);
    QTest::newRow("fewer tracks than counted") << (header(1, 3, 96) + track(endOfTrack()));
    // 0x3C is below 0x80 and so a data byte, but no earlier event has set a status it could go on
    // with.
    QTest::newRow("data byte without status") << smf(0, 96, {bytes({0x00, 0x3C, 0x40}) + endOfTrack()});
    QTest::newRow("header length 2") << (QByteArray("MThd") + be32(2) + be16(0));
    // With no ticks to the quarter there is no way to turn ticks into time, and computing it would
    // divide by zero.
    QTest::newRow("division 0") << smf(0, 0, {endOfTrack()});
    QTest::newRow("format 3") << smf(3, 96, {endOfTrack()});
    QTest::newRow("RIFF without data") << (QByteArray("RIFF") + le32(4) + QByteArray("RMID"));
    // Added to a position in 32 bits, this length wraps round: 0xFFFFFFF0 + 16 is 0. A bounds
    // check done that way would let the chunk pass.
    QTest::newRow("huge chunk length") << (header(0, 1, 96) + QByteArray("MTrk") + be32(0xFFFFFFF0) + endOfTrack());
    // A delta time has at most four bytes, and the high bit says that another follows. Here the
    // fourth byte still has it set.
    QTest::newRow("endless delta") << smf(0, 96, {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00})});
}

void TestFluidSequencer::refused()
{
    QFETCH(QByteArray, file);
    const MidiFileMeasure m = measureMidiFile(file);
    QVERIFY(!m.ok);
    QVERIFY(!m.error.isEmpty());

    // The same bytes then go through the device, which must turn the failed measure into its own
    // error code, stay closed and leave the synthesizer unloaded.
    FluidSequencer dev(silentOutput());
    QCOMPARE(openFile(dev, write(QStringLiteral("refused.mid"), file)), int(SequencerDevice::ErrInvalidFile));
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);
    QCOMPARE(dev.length(), 0);
    QVERIFY(!dev.errorText().isEmpty());
    QVERIFY(!dev.synthLoaded());
}

void TestFluidSequencer::openLength()
{
    // Opening only reads the file: its length needs no synthesizer, SoundFont or sound output.
    FluidOptions o = silentOutput();
    // Nothing exists at this path, so an open that reached for the SoundFont would have nothing to
    // load.
    o.soundFont = m_dir.path() + QStringLiteral("/none.sf2");
    FluidSequencer dev(o);
    QVERIFY(!dev.synthLoaded());
    const QString p = write(QStringLiteral("len.mid"), shortSong(8, 96));
    QCOMPARE(openFile(dev, p), 0);
    QVERIFY(!dev.synthLoaded());
    QCOMPARE(dev.length(), 32);  // eight quarters
    QCOMPARE(dev.mode(), SequencerDevice::kModeStopped);
    dev.setCommand(QStringLiteral("Close"));
    QCOMPARE(dev.error(), 0);
    QCOMPARE(dev.length(), 0);
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);

    // Reopen, and a RIFF MIDI file.
    QCOMPARE(openFile(dev, write(QStringLiteral("len.rmi"), rmid(shortSong(4, 96)))), 0);
    QCOMPARE(dev.length(), 16);
    dev.setCommand(QStringLiteral("close"));
}

void TestFluidSequencer::hugeFileRefusedUnread()
{
    // A song header followed by a great many bytes (sparse: takes no room).
    const QString p = write(QStringLiteral("huge.mid"), shortSong());
    {
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // One byte above the limit, the smallest size that has to be refused. The song at the
        // start is valid, so the size alone is the reason.
        QVERIFY(f.resize(kMaxSongFileSize + 1));
    }
    FluidSequencer dev(silentOutput());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(openFile(dev, p), int(SequencerDevice::ErrInvalidFile));
    // The short time shows that the size is judged before the contents are read.
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(dev.length(), 0);
    QVERIFY(!dev.synthLoaded());
}

void TestFluidSequencer::commandsOutOfTurn()
{
    FluidSequencer dev(silentOutput());
    dev.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev.error(), int(SequencerDevice::ErrNotOpen));
    dev.setCommand(QStringLiteral("Stop"));
    QCOMPARE(dev.error(), int(SequencerDevice::ErrNotOpen));
    // Closing a device that is not open is no error, and it also clears the error left by the Stop
    // before it.
    dev.setCommand(QStringLiteral("Close"));
    QCOMPARE(dev.error(), 0);
    dev.setCommand(QStringLiteral("Rewind"));
    QCOMPARE(dev.error(), int(SequencerDevice::ErrUnrecognizedCommand));

    const QString p = write(QStringLiteral("turn.mid"), shortSong());
    dev.setDeviceType(QStringLiteral("CDAudio"));
    dev.setFileName(p);
    dev.setCommand(QStringLiteral("Open"));
    QCOMPARE(dev.error(), int(SequencerDevice::ErrInvalidDeviceName));
    // A name made of blanks counts as no name, which is told apart from a name that leads to no
    // file.
    QCOMPARE(openFile(dev, QStringLiteral(" ")), int(SequencerDevice::ErrFileNameRequired));
    QCOMPARE(openFile(dev, m_dir.path() + QStringLiteral("/missing.mid")), int(SequencerDevice::ErrFileNotFound));
    QCOMPARE(openFile(dev, m_dir.path()), int(SequencerDevice::ErrFileNotFound));
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);
    // A plain return rather than a skip, so that the checks already passed count as a passed test.
    if (!haveSoundFont())
        return;
    QCOMPARE(openFile(dev, p), 0);
    // The refused second open must not disturb the first: the length is still 8, two quarters of
    // four sixteenths.
    QCOMPARE(openFile(dev, p), int(SequencerDevice::ErrDeviceOpen));
    QCOMPARE(dev.length(), 8);  // the open file stays open
}

void TestFluidSequencer::playsToItsEnd()
{
    if (!haveSoundFont())
        QSKIP("no General MIDI SoundFont installed");
    FluidSequencer dev(silentOutput());
    // The spy is attached before Play, so that notifications from the start of the song are
    // counted too.
    QSignalSpy status(&dev, &SequencerDevice::statusUpdate);
    QCOMPARE(openFile(dev, write(QStringLiteral("play.mid"), shortSong(2, 96))), 0);  // one second
    dev.setUpdateInterval(100);
    QElapsedTimer clock;
    clock.start();
    dev.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev.error(), 0);
    // Returns at once: while the song plays, not at its end. (Play loads the SoundFont, which a
    // busy machine may take a second for.)
    QCOMPARE(dev.mode(), SequencerDevice::kModePlaying);
    // The wait keeps the event loop running, which the device's notifications need. Ten seconds
    // leave room for a slow start of a song that lasts one.
    QTRY_VERIFY_WITH_TIMEOUT(dev.mode() != SequencerDevice::kModePlaying, 10000);
    QVERIFY2(clock.elapsed() >= 800, "the song lasts about a second");
    QCOMPARE(dev.mode(), SequencerDevice::kModeStopped);
    // An interval of 100 ms over one second gives about ten notifications; half of them are enough
    // on a busy machine.
    QVERIFY(status.count() >= 5);
    dev.setUpdateInterval(0);
    const int seen = int(status.count());
    // Three times the former interval, long enough for a timer still running to show itself.
    QTest::qWait(300);
    QCOMPARE(int(status.count()), seen);  // no notifications with interval 0
    // Stop and Close act on the song that is open, so a blank file name set in the meantime must
    // not make them fail.
    dev.setFileName(QStringLiteral(" "));
    dev.setCommand(QStringLiteral("Stop"));
    QCOMPARE(dev.error(), 0);
    dev.setCommand(QStringLiteral("Close"));
    QCOMPARE(dev.error(), 0);
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);
}

void TestFluidSequencer::stopWhilePlaying()
{
    if (!haveSoundFont())
        QSKIP("no General MIDI SoundFont installed");
    FluidSequencer dev(silentOutput());
    QCOMPARE(openFile(dev, write(QStringLiteral("long.mid"), shortSong(60, 96))), 0);  // thirty seconds
    dev.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev.error(), 0);
    // 200 ms into thirty seconds, the song cannot have ended by itself, so the Stop below meets a
    // device that plays.
    QTest::qWait(200);
    QCOMPARE(dev.mode(), SequencerDevice::kModePlaying);
    dev.setCommand(QStringLiteral("Stop"));
    QCOMPARE(dev.mode(), SequencerDevice::kModeStopped);
    // Playing again after a stop, then closing while it plays.
    dev.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev.error(), 0);
    QCOMPARE(dev.mode(), SequencerDevice::kModePlaying);
    dev.setCommand(QStringLiteral("Close"));
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);

    // A device that goes while it plays takes its output with it.
    auto playing = std::make_unique<FluidSequencer>(silentOutput());
    QCOMPARE(openFile(*playing, dev.fileName()), 0);
    // With notifications 10 ms apart, several fall into the 50 ms wait, and the device is
    // destroyed while they are still coming.
    playing->setUpdateInterval(10);
    playing->setCommand(QStringLiteral("Play"));
    QCOMPARE(playing->mode(), SequencerDevice::kModePlaying);
    QTest::qWait(50);
    playing.reset();
}

void TestFluidSequencer::noSoundFont()
{
    FluidOptions o = silentOutput();
    o.soundFont = m_dir.path() + QStringLiteral("/none.sf2");
    FluidSequencer dev(o);
    const QString p = write(QStringLiteral("nosf.mid"), shortSong());
    // The song opens and is measured; only playing it needs the SoundFont.
    QCOMPARE(openFile(dev, p), 0);
    QVERIFY(dev.length() > 0);
    dev.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev.error(), int(SequencerDevice::ErrNoMidiPresent));
    QVERIFY(SequencerDevice::isOutputError(dev.error()));
    // Both the error text and the output's name must carry the path, so that a user can see which
    // SoundFont is missing.
    QVERIFY(dev.errorText().contains(o.soundFont));
    QVERIFY(dev.outputName().contains(o.soundFont));
    QVERIFY(dev.mode() != SequencerDevice::kModePlaying);
    dev.setCommand(QStringLiteral("Stop"));
    dev.setCommand(QStringLiteral("Close"));
    QCOMPARE(dev.error(), 0);
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);

    // A file that is no SoundFont.
    o.soundFont = write(QStringLiteral("bad.sf2"), "not a sound bank");
    FluidSequencer dev2(o);
    QCOMPARE(openFile(dev2, p), 0);
    dev2.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev2.error(), int(SequencerDevice::ErrNoMidiPresent));
    QVERIFY(!dev2.synthLoaded());
}

void TestFluidSequencer::noAudioOutput()
{
    if (!haveSoundFont())
        QSKIP("no General MIDI SoundFont installed");
    // The system's default output: on a machine without a sound device "Play" fails with an
    // error code at once; with one, it plays. Either way within a few seconds, no crash.
    FluidSequencer dev;
    QCOMPARE(openFile(dev, write(QStringLiteral("default.mid"), shortSong())), 0);
    QElapsedTimer clock;
    clock.start();
    dev.setCommand(QStringLiteral("Play"));
    QVERIFY(clock.elapsed() < 5000);
    if (dev.error() != 0) {
        QCOMPARE(dev.error(), int(SequencerDevice::ErrHardware));
        QVERIFY(dev.mode() != SequencerDevice::kModePlaying);
    }
    dev.setCommand(QStringLiteral("Stop"));
    dev.setCommand(QStringLiteral("Close"));
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);

    // A driver FluidSynth does not have.
    FluidOptions o;
    o.audioDriver = QStringLiteral("no-such-driver");
    FluidSequencer dev2(o);
    QCOMPARE(openFile(dev2, write(QStringLiteral("nodriver.mid"), shortSong())), 0);
    dev2.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev2.error(), int(SequencerDevice::ErrHardware));
    QVERIFY(SequencerDevice::isOutputError(dev2.error()));
    QVERIFY(dev2.outputName().contains(QStringLiteral("'no-such-driver'")));
    QVERIFY(dev2.mode() != SequencerDevice::kModePlaying);
    // The failed Play leaves the song open with its measured length.
    QCOMPARE(dev2.length(), 8);
}

QTEST_GUILESS_MAIN(TestFluidSequencer)
#include "tst_fluidsequencer.moc"
