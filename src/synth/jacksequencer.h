#pragma once
// The sequencer device playing to a MIDI port of a JACK server (a synthesizer, a sound module
// reached through a MIDI interface, another program). "Open" reads and measures the file as
// every device does; "Play" makes the JACK client "tuneVAULT32" with one MIDI output port,
// connects it to the chosen port and sends the song's events at their times; "Stop" and
// "Close" (and the device's end) send a note-off for every note still sounding and All Notes
// Off and Reset All Controllers on the 16 channels, then take the client away again. No
// server, or no such port, gives "Play" the error of a sound output that cannot be opened.

#include "platform/midimeasure.h"

#include <QList>
#include <QString>

#include <memory>

namespace tv {

struct JackOutputOptions {
    // The port to play to, by its full name (or an alias of it).
    QString port;
    // The JACK server; empty: JACK's default (JACK_DEFAULT_SERVER where set, else "default").
    QString serverName;
    QString clientName = QStringLiteral("tuneVAULT32");
};

class JackSequencer : public MeasuringSequencer {
    Q_OBJECT
public:
    explicit JackSequencer(JackOutputOptions options, QObject *parent = nullptr);
    ~JackSequencer() override;

    int mode() const override;
    QString outputName() const override;

    // While playing: the full name of the device's own output port; empty otherwise.
    QString clientPortName() const;

protected:
    int doPlay() override;
    int doStop() override;
    int doClose() override;

private:
    struct Engine;
    void endPlaying();
    void connectAgain();

    JackOutputOptions m_options;
    std::unique_ptr<Engine> m_engine;
};

// The MIDI inputs the JACK server offers now, in its order; empty when no server runs.
QList<MidiOutputPort> jackMidiInputPorts(const QString &serverName = {});

}  // namespace tv
