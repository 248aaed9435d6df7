#pragma once
// The sequencer device of the main window (MMControl1): driven from code only, it opens a song
// file by path, plays it asynchronously from the beginning, stops and closes, reports the open
// file's length in sixteenth notes, whether it plays, and the error code of the last command.
// While the status update interval is not 0 it raises statusUpdate() every interval, on the
// event loop of the thread it lives in.
//
//   dev.setDeviceType("Sequencer");
//   dev.setFileName(path);
//   dev.setCommand("Open");          // error() 0 on success
//   dev.setUpdateInterval(6000);
//   dev.setCommand("Play");          // returns at once
//   ... statusUpdate(): dev.mode() == SequencerDevice::kModePlaying while it plays
//   dev.setFileName(" "); dev.setCommand("Stop"); dev.setUpdateInterval(0); dev.setCommand("Close");

#include <QObject>
#include <QString>
#include <QTimer>

namespace tv {

class SequencerDevice : public QObject {
    Q_OBJECT
public:
    // Modes the device reports.
    static constexpr int kModeNotOpen = 524;
    static constexpr int kModeStopped = 525;
    static constexpr int kModePlaying = 526;

    // Error codes of the last command (0 = success).
    enum ErrorCode : int {
        NoError = 0,
        ErrUnrecognizedCommand = 261,  // the command text is none of Open, Play, Stop, Close
        ErrHardware = 262,             // the synthesizer or the audio output failed
        ErrInvalidDeviceName = 263,    // the device type is not "Sequencer"
        ErrDeviceOpen = 265,           // "Open" while a file is open
        ErrFileNotFound = 275,         // the file name names no readable plain file
        ErrInvalidFile = 296,          // the file is no MIDI file, or a broken one
        ErrNotOpen = 302,              // "Play" or "Stop" without an open file
        ErrFileNameRequired = 304,     // "Open" with an empty or blank file name
        ErrNoMidiPresent = 343,        // no sound bank (SoundFont) could be loaded
    };

    explicit SequencerDevice(QObject *parent = nullptr);
    ~SequencerDevice() override;

    QString deviceType() const { return m_deviceType; }
    void setDeviceType(const QString &type) { m_deviceType = type; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    // Issues "Open", "Play", "Stop" or "Close" (letter case does not matter); sets error().
    void setCommand(const QString &command);
    QString command() const { return m_command; }

    // Milliseconds between status notifications; 0 switches them off.
    int updateInterval() const { return m_interval; }
    void setUpdateInterval(int ms);

    virtual int mode() const = 0;
    // Length of the open file in sixteenth notes (song-pointer units); 0 when none is open.
    virtual qint32 length() const = 0;

    // The sound output the device plays to, as the user knows it, for messages.
    virtual QString outputName() const { return QStringLiteral("the sequencer"); }
    // True for the codes of a sound output that cannot be opened (no synthesizer, no sound
    // bank, no audio device), as against a file the device cannot read.
    static bool isOutputError(int code) { return code == ErrHardware || code == ErrNoMidiPresent; }

    int error() const { return m_error; }
    // A description of the last failure, for messages and logs; empty after a success.
    QString errorText() const { return m_errorText; }

signals:
    void statusUpdate();

protected:
    // Each returns NoError or an error code; failText() may describe the failure.
    virtual int doOpen() = 0;
    virtual int doPlay() = 0;
    virtual int doStop() = 0;
    virtual int doClose() = 0;
    virtual bool isOpen() const = 0;
    void failText(const QString &text) { m_pendingText = text; }

private:
    QString m_deviceType;
    QString m_fileName;
    QString m_command;
    int m_interval = 0;
    int m_error = 0;
    QString m_errorText;
    QString m_pendingText;
    QTimer m_timer;
};

// The length in sixteenth notes of a song of totalTicks at a header division (ticks per
// quarter note, or an SMPTE division with bit 15 set): ticks / (ticks per quarter / 4), taken
// exactly as ticks * 4 / ticks-per-quarter. An SMPTE song counts its real time at 120 beats per
// minute (eight sixteenths a second).
qint32 sixteenthsOf(qint64 totalTicks, quint16 division);

// A MIDI input of a synthesizer that a device can play to: its name as the sound server shows
// it, and the pretty name its owner gave it (empty where none is set).
struct MidiOutputPort {
    QString name;
    QString prettyName;
};

}  // namespace tv
