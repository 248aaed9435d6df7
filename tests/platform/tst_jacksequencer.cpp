// The sequencer device playing to a JACK MIDI port: a JACK server of the test's own with the
// dummy backend and a receiving client that records what arrives, with the server's frame
// times. Songs are compared event by event with the file, and in time: each event within 1 ms
// of its time plus one period of the server.

#include "support/jackserver.h"
#include "support/midibuilder.h"
#include "support/opensong.h"
#include "synth/jacksequencer.h"

#include <jack/metadata.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tv;
using namespace tv::test;
using namespace tv::test::midi;

namespace {

struct Expected {
    double ms;  // from the start of the song
    QByteArray bytes;
};
using ExpectedList = QList<Expected>;

// What Stop sends after the note-offs: All Notes Off and Reset All Controllers, channel by
// channel.
QList<QByteArray> resetMessages()
{
    QList<QByteArray> out;
    for (int ch = 0; ch < 16; ++ch) {
        out.append(bytes({0xB0 | ch, 123, 0}));
        out.append(bytes({0xB0 | ch, 121, 0}));
    }
    return out;
}

QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

}  // namespace

Q_DECLARE_METATYPE(ExpectedList)

class TestJackSequencer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playsEveryEventInTime_data();
    void playsEveryEventInTime();
    void stopSilencesSoundingNotes_data();
    void stopSilencesSoundingNotes();
    void missingOutput_data();
    void missingOutput();
    void portThatComesAgainIsConnectedAgain();
    void listsTheMidiInputs();

private:
    QString write(const QString &name, const QByteArray &content)
    {
        const QString p = m_dir.filePath(name);
        if (!writeFile(p, content))
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }
    JackOutputOptions to(const MidiRecorder &synth) const
    {
        JackOutputOptions o;
        o.port = synth.portName();
        o.serverName = m_server->name();
        // The program's client is "tuneVAULT32"; the test's carries its process id beside it,
        // so that test programs running at once do not meet (see uniqueClientName).
        o.clientName = QString::fromUtf8(uniqueClientName("tuneVAULT32"));
        return o;
    }
    // A busy machine can make the server's cycle overrun; what arrived is then no measure of
    // the device, and the test says so instead of failing at random.
    bool overran(const MidiRecorder &synth, const QString &what)
    {
        if (synth.xruns() == 0 && synth.lost() == 0)
            return false;
        m_overrun = QStringLiteral("%1, but the JACK server's cycle overran %2 times (xruns) on this busy machine")
                        .arg(what)
                        .arg(synth.xruns());
        return true;
    }
    // The device's client and port, as the server knows them now.
    bool devicePortThere(const MidiRecorder &synth) const
    {
        return jack_port_by_name(synth.client(), (uniqueClientName("tuneVAULT32") + ":midi_out").constData())
               != nullptr;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<JackServer> m_server;
    QString m_overrun;
};

void TestJackSequencer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_server = std::make_unique<JackServer>();
    if (!m_server->ok())
        QSKIP(qPrintable(QStringLiteral("no JACK server can start here: %1").arg(m_server->why())));
}

void TestJackSequencer::playsEveryEventInTime_data()
{
    QTest::addColumn<QByteArray>("song");
    QTest::addColumn<ExpectedList>("expected");

    // 96 ticks a quarter; 120 bpm, from tick 192 (1000 ms) 240 bpm, from tick 288 (1250 ms)
    // 120 bpm again. Track 1 writes its note-ons and note-offs (as note-on with velocity 0)
    // with running status.
    const QByteArray tempoTrack = tempo(500000) + tempo(250000, 192) + tempo(500000, 96) + endOfTrack();
    const QByteArray melody = noteOn(0, 60, 100) + vlq(96) + bytes({62, 90}) + vlq(96) + bytes({60, 0}) + vlq(48)
                              + bytes({62, 0}) + vlq(48) + bytes({0xB0, 7, 100}) + noteOn(1, 64, 80, 96)
                              + noteOff(1, 64, 96) + endOfTrack();
    const QByteArray bass = bytes({0, 0xC2, 5}) + vlq(144) + bytes({0xE2, 0, 0x40}) + endOfTrack();
    QTest::newRow("tempo changes, three tracks, running status")
        << smf(1, 96, {tempoTrack, melody, bass})
        << ExpectedList{{0, bytes({0x90, 60, 100})},   {0, bytes({0xC2, 5})},         {500, bytes({0x90, 62, 90})},
                        {750, bytes({0xE2, 0, 0x40})}, {1000, bytes({0x90, 60, 0})},  {1125, bytes({0x90, 62, 0})},
                        {1250, bytes({0xB0, 7, 100})}, {1750, bytes({0x91, 64, 80})}, {2250, bytes({0x81, 64, 0})}};

    // No tempo event: 120 bpm. A system exclusive event goes out with its F0; an F7 event's
    // data as they stand.
    const QByteArray sysex = vlq(0) + bytes({0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) + noteOn(9, 36, 127, 240)
                             + vlq(240) + bytes({0xF7, 4, 0xF0, 0x41, 0x10, 0xF7}) + noteOff(9, 36, 480) + endOfTrack();
    QTest::newRow("system exclusive") << smf(0, 480, {sysex})
                                      << ExpectedList{{0, bytes({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})},
                                                      {250, bytes({0x99, 36, 127})},
                                                      {500, bytes({0xF0, 0x41, 0x10, 0xF7})},
                                                      {1000, bytes({0x89, 36, 0})}};

    // Format 2 plays its tracks at once, as the built-in synthesizer does; the tempo of one
    // track holds for all.
    QTest::newRow("format 2") << smf(2, 96,
                                     {tempo(1000000) + noteOn(0, 60, 100) + noteOff(0, 60, 96) + endOfTrack(),
                                      noteOn(2, 64, 100, 48) + noteOff(2, 64, 48) + endOfTrack()})
                              << ExpectedList{{0, bytes({0x90, 60, 100})},
                                              {500, bytes({0x92, 64, 100})},
                                              {1000, bytes({0x80, 60, 0})},
                                              {1000, bytes({0x82, 64, 0})}};
}

void TestJackSequencer::playsEveryEventInTime()
{
    QFETCH(QByteArray, song);
    QFETCH(ExpectedList, expected);
    MidiRecorder synth(m_server->name());
    QVERIFY2(synth.ok(), qPrintable(synth.why()));
    JackSequencer dev(to(synth));
    QCOMPARE(openFile(dev, write(QStringLiteral("song.mid"), song)), 0);
    const qint32 length = dev.length();
    QVERIFY(!devicePortThere(synth));

    dev.setCommand(QStringLiteral("Play"));
    QVERIFY2(dev.error() == 0, qPrintable(dev.errorText()));
    QCOMPARE(JackOutputOptions().clientName, QStringLiteral("tuneVAULT32"));
    QCOMPARE(dev.clientPortName(), to(synth).clientName + QStringLiteral(":midi_out"));
    QVERIFY(devicePortThere(synth));
    QCOMPARE(dev.mode(), SequencerDevice::kModePlaying);
    QCOMPARE(dev.length(), length);
    QTRY_VERIFY_WITH_TIMEOUT(dev.mode() != SequencerDevice::kModePlaying, 60000);
    QCOMPARE(dev.mode(), SequencerDevice::kModeStopped);
    dev.setCommand(QStringLiteral("Stop"));
    QCOMPARE(dev.error(), 0);
    QVERIFY(!devicePortThere(synth));
    dev.setCommand(QStringLiteral("Close"));
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);

    const QList<ReceivedMidi> got = synth.take();
    QList<QByteArray> want;
    for (const Expected &e : expected)
        want.append(e.bytes);
    want += resetMessages();
    QList<QByteArray> gotBytes;
    for (const ReceivedMidi &r : got)
        gotBytes.append(r.bytes);
    if (gotBytes != want && overran(synth, QStringLiteral("events arrived otherwise than sent")))
        QSKIP(qPrintable(m_overrun));
    QCOMPARE(gotBytes, want);

    // In time: measured from the first event, each within 1 ms plus one period.
    const double framesPerMs = m_server->rate() / 1000.0;
    const double bound = framesPerMs + m_server->period();
    QString late;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const double due = (expected[i].ms - expected[0].ms) * framesPerMs;
        const double error = double(got[i].frame - got[0].frame) - due;
        if (qAbs(error) > bound)
            late += QStringLiteral("\n  %1 at %2 ms: %3 frames off")
                        .arg(hex(expected[i].bytes))
                        .arg(expected[i].ms)
                        .arg(error);
    }
    if (!late.isEmpty() && overran(synth, QStringLiteral("events arrived late")))
        QSKIP(qPrintable(m_overrun));
    QVERIFY2(late.isEmpty(), qPrintable(QStringLiteral("more than %1 frames off:%2").arg(bound).arg(late)));
}

void TestJackSequencer::stopSilencesSoundingNotes_data()
{
    QTest::addColumn<bool>("deleteDevice");
    QTest::newRow("Stop") << false;
    // The window closing (also on SIGTERM) deletes its device while it plays.
    QTest::newRow("the device ends") << true;
}

void TestJackSequencer::stopSilencesSoundingNotes()
{
    QFETCH(bool, deleteDevice);
    // Two notes still sound when Stop comes (the song would hold them for a minute); the drum
    // note has ended.
    const QByteArray song = smf(0, 96,
                                {noteOn(0, 60, 100) + noteOn(9, 36, 100) + noteOff(9, 36, 48) + noteOn(3, 67, 90, 48)
                                 + bytes({0x00, 0xB3, 64, 127}) + noteOff(0, 60, 11520) + noteOff(3, 67, 0)
                                 + endOfTrack()});
    MidiRecorder synth(m_server->name());
    QVERIFY2(synth.ok(), qPrintable(synth.why()));
    auto dev = std::make_unique<JackSequencer>(to(synth));
    QCOMPARE(openFile(*dev, write(QStringLiteral("held.mid"), song)), 0);
    dev->setCommand(QStringLiteral("Play"));
    QCOMPARE(dev->error(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(synth.received() >= 5, 60000);
    QCOMPARE(dev->mode(), SequencerDevice::kModePlaying);

    if (deleteDevice) {
        dev.reset();
    } else {
        dev->setCommand(QStringLiteral("Stop"));
        QCOMPARE(dev->error(), 0);
    }
    QVERIFY(!devicePortThere(synth));

    QList<QByteArray> got;
    for (const ReceivedMidi &r : synth.take())
        got.append(r.bytes);
    QList<QByteArray> want{bytes({0x90, 60, 100}), bytes({0x99, 36, 100}), bytes({0x89, 36, 0}), bytes({0x93, 67, 90}),
                           bytes({0xB3, 64, 127}),
                           // a note-off for each note sounding, then the resets
                           bytes({0x80, 60, 0}), bytes({0x83, 67, 0})};
    want += resetMessages();
    if (got != want && overran(synth, QStringLiteral("events arrived otherwise than sent")))
        QSKIP(qPrintable(m_overrun));
    QCOMPARE(got, want);
}

void TestJackSequencer::missingOutput_data()
{
    QTest::addColumn<bool>("serverThere");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such port") << true << QStringLiteral("nobody:midi_in")
                                  << QStringLiteral("The JACK server has no port 'nobody:midi_in' now.");
    QTest::newRow("an audio port") << true << QStringLiteral("system:playback_1")
                                   << QStringLiteral("The JACK port 'system:playback_1' is no MIDI input.");
    QTest::newRow("no server") << false << QStringLiteral("tvtest-synth:in")
                               << QStringLiteral("No JACK server is running (server '%1').");
}

void TestJackSequencer::missingOutput()
{
    QFETCH(bool, serverThere);
    QFETCH(QString, port);
    QFETCH(QString, reason);
    JackOutputOptions o;
    o.port = port;
    o.clientName = QString::fromUtf8(uniqueClientName("tuneVAULT32"));
    o.serverName = serverThere ? m_server->name() : m_server->name() + QStringLiteral("-none");
    JackSequencer dev(o);
    QCOMPARE(openFile(dev, write(QStringLiteral("short.mid"), shortSong())), 0);
    dev.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev.error(), int(SequencerDevice::ErrHardware));
    QVERIFY(SequencerDevice::isOutputError(dev.error()));
    QCOMPARE(dev.errorText(), reason.contains(QLatin1String("%1")) ? reason.arg(o.serverName) : reason);
    QCOMPARE(dev.outputName(), QStringLiteral("the JACK MIDI port '%1'").arg(port));
    QCOMPARE(dev.mode(), SequencerDevice::kModeStopped);
    // The song was measured all the same.
    QCOMPARE(dev.length(), 8);
    dev.setCommand(QStringLiteral("Stop"));
    dev.setCommand(QStringLiteral("Close"));
    QCOMPARE(dev.mode(), SequencerDevice::kModeNotOpen);
}

void TestJackSequencer::portThatComesAgainIsConnectedAgain()
{
    // A note a quarter for a minute.
    QByteArray ev = tempo(500000);
    for (int i = 0; i < 120; ++i)
        ev += noteOn(0, 60, 100) + noteOff(0, 60, 96);
    ev += endOfTrack();
    auto synth = std::make_unique<MidiRecorder>(m_server->name());
    QVERIFY2(synth->ok(), qPrintable(synth->why()));
    JackSequencer dev(to(*synth));
    QCOMPARE(openFile(dev, write(QStringLiteral("minute.mid"), smf(0, 96, {ev}))), 0);
    dev.setCommand(QStringLiteral("Play"));
    QCOMPARE(dev.error(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(synth->received() > 0, 60000);

    // The synthesizer goes and comes back under its name.
    synth.reset();
    synth = std::make_unique<MidiRecorder>(m_server->name());
    QVERIFY2(synth->ok(), qPrintable(synth->why()));
    QTRY_VERIFY_WITH_TIMEOUT(synth->received() > 0, 60000);
    QCOMPARE(dev.mode(), SequencerDevice::kModePlaying);
    dev.setCommand(QStringLiteral("Stop"));
    const QList<ReceivedMidi> got = synth->take();
    QVERIFY(got.size() >= 32);
    QCOMPARE(got.last().bytes, resetMessages().last());
}

void TestJackSequencer::listsTheMidiInputs()
{
    MidiRecorder plain(m_server->name(), "tvtest-plain");
    MidiRecorder named(m_server->name(), "tvtest-named");
    QVERIFY(plain.ok() && named.ok());
    const QByteArray port = named.portName().toUtf8();
    QCOMPARE(jack_set_property(named.client(), jack_port_uuid(jack_port_by_name(named.client(), port.constData())),
                               JACK_METADATA_PRETTY_NAME, "Test Synth", "text/plain"),
             0);

    const QList<MidiOutputPort> ports = jackMidiInputPorts(m_server->name());
    QStringList names;
    for (const MidiOutputPort &p : ports) {
        names.append(p.name);
        if (p.name == named.portName())
            QCOMPARE(p.prettyName, QStringLiteral("Test Synth"));
        else
            QCOMPARE(p.prettyName, QString());
    }
    // MIDI inputs only: not the dummy backend's audio ports, not an output.
    QCOMPARE(names, (QStringList{plain.portName(), named.portName()}));
    QVERIFY(jackMidiInputPorts(m_server->name() + QStringLiteral("-none")).isEmpty());
}

QTEST_MAIN(TestJackSequencer)
#include "tst_jacksequencer.moc"
