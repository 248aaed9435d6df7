#pragma once
// The sequencer device on FluidSynth. "Open" reads and measures the file alone; the synthesizer
// and its SoundFont are loaded on the first "Play", which also starts the audio output, ended by
// "Stop" and "Close". A machine without a sound device or SoundFont gets an error code from
// "Play", never a crash or a wait, and still learns every song's length.

#include "platform/midimeasure.h"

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

class FluidSequencer : public MeasuringSequencer {
    Q_OBJECT
public:
    explicit FluidSequencer(FluidOptions options = {}, QObject *parent = nullptr);
    ~FluidSequencer() override;

    int mode() const override;
    QString outputName() const override;

    // True once the synthesizer and its SoundFont are loaded.
    bool synthLoaded() const { return m_synth != nullptr; }

protected:
    int doPlay() override;
    int doStop() override;
    int doClose() override;

private:
    int ensureSynth();
    int ensurePlayer();
    void endAudio();

    FluidOptions m_options;
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
    fluid_player_t *m_player = nullptr;
    fluid_audio_driver_t *m_driver = nullptr;
};

}  // namespace tv
