#pragma once
// The sequencer device on FluidSynth. "Open" reads and measures the file alone; the synthesizer
// and its SoundFont are loaded on the first "Play", which also starts the audio output, ended by
// "Stop" and "Close". A machine without a sound device or SoundFont gets an error code from
// "Play", never a crash or a wait, and still learns every song's length.

#include "sequencerdevice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace tv {

struct FluidOptions {
    // The General MIDI SoundFont.
    QString soundFont = QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2");
    // FluidSynth's audio driver ("pulseaudio", "alsa", "file", ...); empty: its default.
    QString audioDriver;
    // Output of the "file" driver (it plays in real time); "/dev/null" plays to nowhere.
    QString audioFile;
};

// What loading a song file finds: the standard MIDI file in it (a RIFF MIDI file's data chunk,
// or the file itself) and its length, from walking every track's events.
struct MidiFileMeasure {
    bool ok = false;
    QString error;              // why the file is refused
    qsizetype smfOffset = 0;    // where the standard MIDI file starts in the bytes
    qsizetype smfSize = 0;
    quint16 format = 0;
    quint16 tracks = 0;
    quint16 division = 0;       // ticks per quarter note; bit 15 set: SMPTE timing
    qint64 totalTicks = 0;      // end of the longest track
    qint32 sixteenths = 0;      // the device's length
};

// Pure; never reads outside bytes. Refuses anything FluidSynth's player could not read whole:
// no header chunk, fewer track chunks than the header counts, a chunk or event running past
// the end, a data byte without a status.
MidiFileMeasure measureMidiFile(QByteArrayView bytes);

// Song files larger than this are refused by "Open" without being read.
constexpr qint64 MaxSongFileSize = 32 * 1024 * 1024;

class FluidSequencer : public SequencerDevice {
    Q_OBJECT
public:
    explicit FluidSequencer(FluidOptions options = {}, QObject *parent = nullptr);
    ~FluidSequencer() override;

    int mode() const override;
    qint32 length() const override;
    QString outputName() const override;

    // True once the synthesizer and its SoundFont are loaded.
    bool synthLoaded() const { return m_synth != nullptr; }

protected:
    int doOpen() override;
    int doPlay() override;
    int doStop() override;
    int doClose() override;
    bool isOpen() const override { return m_open; }

private:
    int ensureSynth();
    int ensurePlayer();
    void endAudio();

    FluidOptions m_options;
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
    fluid_player_t *m_player = nullptr;
    fluid_audio_driver_t *m_driver = nullptr;
    QByteArray m_song;
    MidiFileMeasure m_measure;
    bool m_open = false;
};

}  // namespace tv
