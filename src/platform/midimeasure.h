#pragma once
// A song file's length read from the file alone, and the sequencer device that only measures:
// "Open" reads and measures the file, "Play" has no sound output to play to. The command line
// times its songs with it; the window's device plays on top of the same "Open".

#include "sequencerdevice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tv {

// What loading a song file finds: the standard MIDI file in it (a RIFF MIDI file's data chunk,
// or the file itself) and its length, from walking every track's events.
struct MidiFileMeasure {
    bool ok = false;
    QString error;            // why the file is refused
    qsizetype smfOffset = 0;  // where the standard MIDI file starts in the bytes
    qsizetype smfSize = 0;
    quint16 format = 0;
    quint16 tracks = 0;
    quint16 division = 0;   // ticks per quarter note; bit 15 set: SMPTE timing
    qint64 totalTicks = 0;  // end of the longest track
    qint32 sixteenths = 0;  // the device's length
};

// Pure; never reads outside bytes. Refuses anything the synthesizer's player could not read
// whole: no header chunk, fewer track chunks than the header counts, a chunk or event running
// past the end, a data byte without a status.
MidiFileMeasure measureMidiFile(QByteArrayView bytes);

// One event of a song as it goes out to a MIDI port, at its time from the start of the song: a
// channel event with its status byte (running status written out), a system exclusive event
// as F0 and the data that follow its length in the file, an F7 event's data alone.
struct TimedMidiEvent {
    qint64 nanos = 0;
    QByteArray bytes;
};

// The events of a song in the order they leave. Every track plays from the start at once, in
// format 2 as well (the built-in synthesizer plays that format so), and a Set Tempo of any
// track changes the tempo from its tick on (120 beats a minute until the first); an SMPTE
// division counts real time. Events of one tick leave in track order, each track's in file
// order. Meta events do not leave.
struct MidiSchedule {
    MidiFileMeasure measure;  // measure.ok false: the file is refused, no events
    std::vector<TimedMidiEvent> events;
    qint64 endNanos = 0;  // the end of the longest track
};

// Pure, as measureMidiFile, which it shares the reading of the file with.
MidiSchedule scheduleMidiFile(QByteArrayView bytes);

// Song files larger than this are refused by "Open" without being read.
constexpr qint64 kMaxSongFileSize = 32 * 1024 * 1024;

class MeasuringSequencer : public SequencerDevice {
    Q_OBJECT
public:
    explicit MeasuringSequencer(QObject *parent = nullptr);

    int mode() const override;
    qint32 length() const override;

protected:
    int doOpen() override;
    int doPlay() override;
    int doStop() override;
    int doClose() override;
    bool isOpen() const override { return m_open; }

    // The open file's bytes and what measuring them found.
    const QByteArray &song() const { return m_song; }
    const MidiFileMeasure &measure() const { return m_measure; }

private:
    QByteArray m_song;
    MidiFileMeasure m_measure;
    bool m_open = false;
};

}  // namespace tv
