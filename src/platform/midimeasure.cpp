#include "midimeasure.h"

#include "filesystem.h"

#include <QFile>

#include <algorithm>

namespace tv {

namespace {

quint32 be32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint32 le32(const unsigned char *p)
{
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

bool isId(const unsigned char *p, const char *id)
{
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

// Receives the events of a track as the walk meets them, at their tick from the track's start.
class TrackEventSink {
public:
    virtual ~TrackEventSink() = default;
    // The walk of track chunk index (0, 1, ... in file order) begins.
    virtual void beginTrack(int index) = 0;
    // A channel event, its status written out where the file used running status.
    virtual void channelEvent(qint64 tick, int status, const unsigned char *data, int size) = 0;
    // A system exclusive event (F0) or an escape (F7) with the data that follows its length.
    virtual void sysexEvent(qint64 tick, int status, const unsigned char *data, qsizetype size) = 0;
    virtual void metaEvent(qint64 tick, int type, const unsigned char *data, qsizetype size) = 0;
};

// Reads the events of one track chunk; the end of the track in ticks, or -1 when it breaks.
// With a sink, each event goes to it as it is read.
class TrackWalker {
public:
    TrackWalker(const unsigned char *p, qsizetype n, TrackEventSink *sink = nullptr) : m_p(p), m_n(n), m_sink(sink) {}

    qint64 walk(QString *error)
    {
        qint64 ticks = 0;
        int running = 0;
        while (m_pos < m_n) {
            quint32 delta = 0;
            if (!vlq(&delta))
                return fail(error, "broken delta time");
            ticks += delta;
            if (m_pos >= m_n)
                return fail(error, "event missing after a delta time");
            int status = m_p[m_pos];
            if (status & 0x80) {
                ++m_pos;
            } else if (running) {
                status = running;  // running status: the byte is the first data byte
            } else {
                return fail(error, "data byte without a status");
            }
            if (status < 0xF0) {
                running = status;
                const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;  // Cn, Dn take one
                const qsizetype at = m_pos;
                if (!skip(dataBytes))
                    return fail(error, "channel event runs past the track");
                if (m_sink)
                    m_sink->channelEvent(ticks, status, m_p + at, dataBytes);
            } else if (status == 0xF0 || status == 0xF7) {
                running = 0;
                quint32 len = 0;
                if (!vlq(&len) || !skip(len))
                    return fail(error, "system exclusive event runs past the track");
                if (m_sink)
                    m_sink->sysexEvent(ticks, status, m_p + m_pos - len, len);
            } else if (status == 0xFF) {
                running = 0;
                if (m_pos >= m_n)
                    return fail(error, "meta event without a type");
                const int type = m_p[m_pos++];
                quint32 len = 0;
                if (!vlq(&len) || !skip(len))
                    return fail(error, "meta event runs past the track");
                if (m_sink)
                    m_sink->metaEvent(ticks, type, m_p + m_pos - len, len);
                if (type == 0x2F)
                    return ticks;  // end of track
            } else {
                return fail(error, "status byte not allowed in a file");
            }
        }
        return ticks;  // a track without its end event ends with its chunk
    }

private:
    static qint64 fail(QString *error, const char *why)
    {
        *error = QString::fromLatin1(why);
        return -1;
    }
    bool vlq(quint32 *out)
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i) {
            if (m_pos >= m_n)
                return false;
            const unsigned char b = m_p[m_pos++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = v;
                return true;
            }
        }
        return false;
    }
    bool skip(quint64 count)
    {
        if (count > quint64(m_n - m_pos))
            return false;
        m_pos += qsizetype(count);
        return true;
    }

    const unsigned char *m_p;
    qsizetype m_n;
    TrackEventSink *m_sink;
    qsizetype m_pos = 0;
};

// Locates the standard MIDI file inside a RIFF MIDI file ("RIFF" size "RMID", chunk "data").
bool findRiffData(const unsigned char *p, qsizetype n, qsizetype *offset, qsizetype *size)
{
    qsizetype pos = 12;
    while (pos + 8 <= n) {
        const quint64 len = le32(p + pos + 4);
        if (isId(p + pos, "data")) {
            *offset = pos + 8;
            *size = qsizetype(qMin<quint64>(len, quint64(n - *offset)));
            return true;
        }
        pos += 8 + qsizetype(qMin<quint64>(len + (len & 1), quint64(n)));
    }
    return false;
}

// Measures the file; with a sink, every event of every track goes to it on the way.
MidiFileMeasure measureWith(QByteArrayView bytes, TrackEventSink *sink)
{
    MidiFileMeasure m;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    qsizetype size = n;
    if (n >= 12 && isId(p, "RIFF") && isId(p + 8, "RMID")) {
        if (!findRiffData(p, n, &start, &size)) {
            m.error = QStringLiteral("RIFF MIDI file without a data chunk");
            return m;
        }
    }
    const unsigned char *s = p + start;
    if (size < 14 || !isId(s, "MThd")) {
        m.error = QStringLiteral("no MIDI file header");
        return m;
    }
    const quint32 headerLen = be32(s + 4);
    if (headerLen < 6 || headerLen > quint64(size - 8)) {
        m.error = QStringLiteral("broken MIDI file header");
        return m;
    }
    m.format = quint16((s[8] << 8) | s[9]);
    m.tracks = quint16((s[10] << 8) | s[11]);
    m.division = quint16((s[12] << 8) | s[13]);
    if (m.format > 2 || m.tracks == 0 || m.division == 0) {
        m.error = QStringLiteral("unsupported MIDI file header");
        return m;
    }
    qsizetype pos = 8 + qsizetype(headerLen);
    int found = 0;
    while (found < m.tracks) {
        if (pos + 8 > size) {
            m.error = QStringLiteral("the file ends before its last track");
            return m;
        }
        const quint64 len = be32(s + pos + 4);
        if (len > quint64(size - pos - 8)) {
            m.error = QStringLiteral("a chunk runs past the end of the file");
            return m;
        }
        if (isId(s + pos, "MTrk")) {
            if (sink)
                sink->beginTrack(found);
            TrackWalker walker(s + pos + 8, qsizetype(len), sink);
            const qint64 end = walker.walk(&m.error);
            if (end < 0)
                return m;
            m.totalTicks = qMax(m.totalTicks, end);
            ++found;
        }
        pos += 8 + qsizetype(len);
    }
    m.ok = true;
    m.smfOffset = start;
    m.smfSize = size;
    m.sixteenths = sixteenthsOf(m.totalTicks, m.division);
    return m;
}

// Collects what playing needs: the events that leave, and the tempo changes.
class ScheduleSink : public TrackEventSink {
public:
    struct Tempo {
        qint64 tick;
        quint32 microsPerQuarter;
    };

    void beginTrack(int index) override { m_track = index; }
    void channelEvent(qint64 tick, int status, const unsigned char *data, int size) override
    {
        QByteArray bytes(1, char(status));
        bytes.append(reinterpret_cast<const char *>(data), size);
        add(tick, std::move(bytes));
    }
    void sysexEvent(qint64 tick, int status, const unsigned char *data, qsizetype size) override
    {
        // F0 goes out with its data; an F7 event's data are the bytes to send as they stand.
        QByteArray bytes;
        if (status == 0xF0)
            bytes.append(char(0xF0));
        bytes.append(reinterpret_cast<const char *>(data), size);
        if (!bytes.isEmpty())
            add(tick, std::move(bytes));
    }
    void metaEvent(qint64 tick, int type, const unsigned char *data, qsizetype size) override
    {
        if (type == 0x51 && size == 3)
            m_tempos.push_back({tick, (quint32(data[0]) << 16) | (quint32(data[1]) << 8) | quint32(data[2])});
    }

    struct Pending {
        qint64 tick;
        int track;
        qsizetype order;
        QByteArray bytes;
    };
    std::vector<Pending> events;
    std::vector<Tempo> &tempos() { return m_tempos; }

private:
    void add(qint64 tick, QByteArray bytes)
    {
        events.push_back({tick, m_track, qsizetype(events.size()), std::move(bytes)});
    }

    int m_track = 0;
    std::vector<Tempo> m_tempos;
};

// Ticks to nanoseconds through the tempo map, for ticks asked in rising order.
class TempoClock {
public:
    TempoClock(quint16 division, std::vector<ScheduleSink::Tempo> tempos) : m_tempos(std::move(tempos))
    {
        if (division & 0x8000) {
            // SMPTE: a fixed number of ticks a second; the tempo does not apply.
            const int fps = -static_cast<qint8>(division >> 8);
            m_ticksPerSecond = qint64(fps == 29 ? 30 : fps) * (division & 0xFF);
            if (m_ticksPerSecond <= 0)
                m_ticksPerSecond = 1;
        } else {
            m_division = division;
        }
        // Each change holds from its tick on, whichever track carries it; at one tick, the
        // last in track order wins.
        std::stable_sort(m_tempos.begin(), m_tempos.end(),
                         [](const ScheduleSink::Tempo &a, const ScheduleSink::Tempo &b) { return a.tick < b.tick; });
    }

    qint64 nanosAt(qint64 tick)
    {
        if (m_ticksPerSecond)
            return tick * 1000000000 / m_ticksPerSecond;
        while (m_next < m_tempos.size() && m_tempos[m_next].tick <= tick) {
            m_baseNanos = span(m_tempos[m_next].tick);
            m_baseTick = m_tempos[m_next].tick;
            m_micros = m_tempos[m_next].microsPerQuarter;
            ++m_next;
        }
        return span(tick);
    }

private:
    qint64 span(qint64 tick) const { return m_baseNanos + (tick - m_baseTick) * qint64(m_micros) * 1000 / m_division; }

    std::vector<ScheduleSink::Tempo> m_tempos;
    qint64 m_ticksPerSecond = 0;
    qint64 m_division = 1;
    size_t m_next = 0;
    qint64 m_baseTick = 0;
    qint64 m_baseNanos = 0;
    quint32 m_micros = 500000;  // 120 beats a minute until the first change
};

}  // namespace

MidiFileMeasure measureMidiFile(QByteArrayView bytes) { return measureWith(bytes, nullptr); }

MidiSchedule scheduleMidiFile(QByteArrayView bytes)
{
    MidiSchedule out;
    ScheduleSink sink;
    out.measure = measureWith(bytes, &sink);
    if (!out.measure.ok)
        return out;
    std::sort(
        sink.events.begin(), sink.events.end(), [](const ScheduleSink::Pending &a, const ScheduleSink::Pending &b) {
            return a.tick != b.tick ? a.tick < b.tick : a.track != b.track ? a.track < b.track : a.order < b.order;
        });
    TempoClock clock(out.measure.division, std::move(sink.tempos()));
    out.events.reserve(sink.events.size());
    for (ScheduleSink::Pending &e : sink.events)
        out.events.push_back({clock.nanosAt(e.tick), std::move(e.bytes)});
    out.endNanos = clock.nanosAt(out.measure.totalTicks);
    return out;
}

MeasuringSequencer::MeasuringSequencer(QObject *parent) : SequencerDevice(parent) {}

int MeasuringSequencer::doOpen()
{
    // Opening reads and measures the file only: its length needs neither the synthesizer nor a
    // sound output, so a song is timed on a machine that cannot play it.
    const QString path = fileName();
    if (!FileExists(path)) {
        failText(QStringLiteral("File not found: %1").arg(path));
        return ErrFileNotFound;
    }
    QFile file(path);
    if (file.size() > kMaxSongFileSize) {
        failText(QStringLiteral("The file is too large for a MIDI file"));
        return ErrInvalidFile;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        failText(file.errorString());
        return ErrFileNotFound;
    }
    QByteArray song = file.read(kMaxSongFileSize + 1);
    file.close();
    const MidiFileMeasure measure = measureMidiFile(song);
    if (!measure.ok) {
        failText(QStringLiteral("No MIDI file: %1").arg(measure.error));
        return ErrInvalidFile;
    }
    m_song = std::move(song);
    m_measure = measure;
    m_open = true;
    return NoError;
}

int MeasuringSequencer::doPlay()
{
    failText(QStringLiteral("This device measures songs and plays none"));
    return ErrHardware;
}

int MeasuringSequencer::doStop() { return NoError; }

int MeasuringSequencer::doClose()
{
    m_song.clear();
    m_measure = MidiFileMeasure();
    m_open = false;
    return NoError;
}

int MeasuringSequencer::mode() const { return m_open ? kModeStopped : kModeNotOpen; }

qint32 MeasuringSequencer::length() const { return m_open ? m_measure.sixteenths : 0; }

}  // namespace tv
