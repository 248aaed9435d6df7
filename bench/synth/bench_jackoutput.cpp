// Timing of the JACK MIDI output: a 3-minute song (four tracks of sixteenth notes, running
// status) played at 120 and at 240 beats a minute to a recording client on a JACK server of
// the benchmark's own (jackd -d dummy), each event's arrival compared with its time in the
// song, measured from the first event. Prints the median, 99th percentile and maximum error.
//
//   bench_jackoutput [seconds] [period]     (default 180 seconds, 256 frames)

#include "support/jackserver.h"
#include "support/midibuilder.h"
#include "synth/jacksequencer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace tv;
using namespace tv::test;
using namespace tv::test::midi;

namespace {

constexpr int kDivision = 480;
constexpr int kSixteenth = kDivision / 4;

// Tracks 1 to 4 play a sixteenth note each sixteenth, channel by channel; the events' ticks.
QByteArray song(int bpm, int seconds, std::vector<qint64> *ticks)
{
    const int sixteenths = seconds * bpm * 4 / 60;
    QList<QByteArray> tracks{tempo(quint32(60000000 / bpm)) + endOfTrack()};
    std::vector<qint64> all;
    for (int ch = 0; ch < 4; ++ch) {
        QByteArray ev = bytes({0, 0x90 | ch, 60 + ch, 100});
        all.push_back(0);
        for (int i = 1; i <= sixteenths; ++i) {
            // running status: the note-off as a note-on with velocity 0, the next note-on
            ev += vlq(kSixteenth) + bytes({60 + ch + (i - 1) % 12, 0});
            all.push_back(qint64(i) * kSixteenth);
            if (i < sixteenths) {
                ev += vlq(0) + bytes({60 + ch + i % 12, 100});
                all.push_back(qint64(i) * kSixteenth);
            }
        }
        tracks.append(ev + endOfTrack());
    }
    std::sort(all.begin(), all.end());
    *ticks = all;
    return smf(1, kDivision, tracks);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 180;
    const int period = argc > 2 ? atoi(argv[2]) : 256;
    JackServer server(period);
    if (!server.ok()) {
        fprintf(stderr, "no JACK server: %s\n", qPrintable(server.why()));
        return 1;
    }
    QTemporaryDir dir;
    printf("JACK dummy server, %d frames a period at %d Hz (%.2f ms); a song of %d s\n", period, server.rate(),
           period * 1000.0 / server.rate(), seconds);
    for (int bpm : {120, 240}) {
        std::vector<qint64> ticks;
        const QString path = dir.filePath(QStringLiteral("bench%1.mid").arg(bpm));
        writeFile(path, song(bpm, seconds, &ticks));
        MidiRecorder synth(server.name());
        JackOutputOptions o;
        o.port = synth.portName();
        o.serverName = server.name();
        JackSequencer dev(o);
        dev.setDeviceType(QStringLiteral("Sequencer"));
        dev.setFileName(path);
        dev.setCommand(QStringLiteral("Open"));
        dev.setCommand(QStringLiteral("Play"));
        if (dev.error()) {
            fprintf(stderr, "Play failed: %s\n", qPrintable(dev.errorText()));
            return 1;
        }
        while (dev.mode() == SequencerDevice::kModePlaying)
            QThread::msleep(50);
        dev.setCommand(QStringLiteral("Stop"));
        const QList<ReceivedMidi> got = synth.take();
        const size_t n = std::min(ticks.size(), size_t(got.size()));
        const double nanosPerTick = 60e9 / bpm / kDivision;
        std::vector<double> errors;
        for (size_t i = 0; i < n; ++i) {
            const double due = double(ticks[i] - ticks[0]) * nanosPerTick * server.rate() / 1e9;
            errors.push_back(qAbs(double(got[qsizetype(i)].frame - got[0].frame) - due) * 1000.0 / server.rate());
        }
        printf("%3d bpm: %zu events (%zu sent, %lld received with the stop's 32), xruns %d; error median %.4f ms, "
               "p99 %.4f ms, max %.4f ms\n",
               bpm, n, ticks.size(), qlonglong(got.size()), synth.xruns(), percentile(errors, 0.5),
               percentile(errors, 0.99), errors.empty() ? 0.0 : *std::max_element(errors.begin(), errors.end()));
    }
    return 0;
}
