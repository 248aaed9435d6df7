// Header rules throughput: windows per second over a mix of real-looking song starts.
//   bench_headerrules [seconds]

#include "midi/headerrules.h"
#include "platform/tverror.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

namespace {

// Times readHeaderFacts on song starts built in memory, so no file access enters the figure.
// songStart strings random MIDI events, encoded by meta and vlq, into 320-byte windows; main
// builds all of them before the clock starts, then reads them pass after pass.
QByteArray vlq(quint32 v)
{
    QByteArray out(1, char(v & 0x7F));
    // Higher groups of seven bits go in front with the top bit set: 200 leaves 0x48, then 1 is
    // prepended as 0x81, giving 81 48.
    while (v >>= 7)
        out.prepend(char(0x80 | (v & 0x7F)));
    return out;
}

QByteArray meta(int type, const QByteArray &data)
{
    return QByteArray(1, '\0') + char(0xFF) + char(type) + vlq(quint32(data.size())) + data;
}

// A song start: header, a conductor track with some of the facts, then note bytes, cut to 320.
QByteArray songStart(QRandomGenerator &rnd)
{
    QByteArray w = QByteArray("MThd") + QByteArray::fromHex("00000006000100050060") + "MTrk" + QByteArray(4, '\0');
    if (rnd.bounded(4))
        w += meta(0x03, QByteArray(int(rnd.bounded(40)), 'T'));
    if (rnd.bounded(2))
        w += meta(0x02, QByteArray(int(rnd.bounded(60)), char(0xA9)));
    if (rnd.bounded(4))
        w += meta(0x51, QByteArray::fromHex("07A120"));
    if (rnd.bounded(3))
        w += meta(0x58, QByteArray::fromHex("04021808"));
    if (rnd.bounded(2))
        w += meta(0x59, QByteArray(1, char(rnd.bounded(256))) + char(rnd.bounded(2)));
    if (rnd.bounded(8) == 0)
        w.prepend(QByteArray("RIFF") + QByteArray(4, 'x') + "RMIDdata" + QByteArray(4, 'x'));
    // Three bytes at a time can overshoot to 322, hence the cut below. An optional RIFF wrapper is
    // already in place, so its 20 bytes count towards the 320.
    while (w.size() < 320)
        w += char(rnd.bounded(0x80)) + char(0x90 | rnd.bounded(16)) + char(rnd.bounded(0x80));
    return w.left(320);
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    QRandomGenerator rnd(1234);
    QList<QByteArray> windows;
    for (int i = 0; i < 1024; ++i)
        windows << songStart(rnd);

    qint64 done = 0;
    qint64 checksum = 0;
    QElapsedTimer clock;
    clock.start();
    // The clock is read once per pass of 1024 windows, so the last pass runs past the limit.
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        for (const QByteArray &w : windows) {
            try {
                const tv::HeaderFacts f = tv::readHeaderFacts(w);
                // Printed at the end, so that the reads cannot be optimised away.
                checksum += f.tempo + f.title.size() + f.keySign.size();
            } catch (const tv::TvError &) {
                ++checksum;
            }
        }
        done += windows.size();
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    std::printf("header rules: %lld windows in %.2f s = %.0f windows/s (%.0f ns each; goal >= 1000000/s) [%lld]\n",
                static_cast<long long>(done), elapsed, double(done) / elapsed, elapsed * 1e9 / double(done),
                static_cast<long long>(checksum % 10));
    return 0;
}
