#pragma once
// Small builders for crafted song files and header windows.
//
//   using namespace tv::test::midi;
//   QByteArray song = smf(1, 480, {track(meta(0x03, "Title") + endOfTrack())});

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tv::test::midi {

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b & 0xFF));
    return out;
}

inline QByteArray be16(int v) { return bytes({v >> 8, v}); }
inline QByteArray be32(quint32 v) { return bytes({int(v >> 24), int(v >> 16), int(v >> 8), int(v)}); }
inline QByteArray le32(quint32 v) { return bytes({int(v), int(v >> 8), int(v >> 16), int(v >> 24)}); }

// A variable-length quantity.
inline QByteArray vlq(quint32 v)
{
    QByteArray out(1, char(v & 0x7F));
    while (v >>= 7)
        out.prepend(char(0x80 | (v & 0x7F)));
    return out;
}

// A meta event at delta time 0 (or the given delta): FF type len data.
inline QByteArray meta(int type, const QByteArray &data, quint32 delta = 0)
{
    return vlq(delta) + bytes({0xFF, type}) + vlq(quint32(data.size())) + data;
}

inline QByteArray tempo(quint32 microsPerQuarter, quint32 delta = 0)
{
    return meta(0x51, bytes({int(microsPerQuarter >> 16), int(microsPerQuarter >> 8), int(microsPerQuarter)}), delta);
}

inline QByteArray endOfTrack(quint32 delta = 0) { return meta(0x2F, QByteArray(), delta); }

inline QByteArray noteOn(int channel, int key, int velocity, quint32 delta = 0)
{
    return vlq(delta) + bytes({0x90 | channel, key, velocity});
}

inline QByteArray noteOff(int channel, int key, quint32 delta) { return vlq(delta) + bytes({0x80 | channel, key, 0}); }

inline QByteArray header(int format, int tracks, int division)
{
    return QByteArray("MThd") + be32(6) + be16(format) + be16(tracks) + be16(division);
}

inline QByteArray track(const QByteArray &events) { return QByteArray("MTrk") + be32(quint32(events.size())) + events; }

// A standard MIDI file with the given tracks (the header counts them).
inline QByteArray smf(int format, int division, const QList<QByteArray> &trackEvents)
{
    QByteArray out = header(format, int(trackEvents.size()), division);
    for (const QByteArray &t : trackEvents)
        out += track(t);
    return out;
}

// A RIFF MIDI file around a standard MIDI file ("MThd" then stands at position 21).
inline QByteArray rmid(const QByteArray &smfBytes)
{
    QByteArray data = QByteArray("data") + le32(quint32(smfBytes.size())) + smfBytes;
    if (smfBytes.size() & 1)
        data.append('\0');
    return QByteArray("RIFF") + le32(quint32(4 + data.size())) + QByteArray("RMID") + data;
}

// A short real song: one track, a few notes at 120 bpm; lasts about quarters / 2 seconds.
inline QByteArray shortSong(int quarters = 2, int division = 96)
{
    QByteArray ev = meta(0x03, "Short song") + tempo(500000);
    for (int i = 0; i < quarters; ++i)
        ev += noteOn(0, 60 + i, 100) + noteOff(0, 60 + i, quint32(division));
    ev += endOfTrack();
    return smf(0, division, {ev});
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

}  // namespace tv::test::midi
