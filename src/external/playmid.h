#pragma once
// Play mode of the main window: the current record's song through the sequencer device.
//
//   tv::PlayMid player(mainWindow, device);              // the window owns both
//   toolbar "TogglePlayMode":  player.EnablePlayMid(mainWindow.bMode());
//
// Starting: the commands of play mode off (MainHost::p_PlaymodeBtnDisable), the device opened
// and playing with a status notification every 6000 ms, the caption "tuneVAULT32, playing " +
// title; the first play of a song without a playing time stores Length and LengthTime in its
// record. The end-of-play check (on every notification) finds the device no longer playing,
// releases the button, stops and closes the device and gives the commands back. A missing file
// ("File not found") or a file the device cannot play ("MCI Error, check filename and contents
// , possibly no midifile!"), both titled "tuneVAULT32 MCI Error", end play mode at once. A song
// that opens but finds no sound output is timed all the same, and the message names the output
// that failed rather than blaming the file.

#include <QObject>
#include <QString>

namespace tv {

class MainHost;
class SequencerDevice;

inline const QString kMciErrorTitle = QStringLiteral("tuneVAULT32 MCI Error");
inline const QString kMciErrorMessage = QStringLiteral(
    "MCI Error, check filename and contents , possibly no midifile!");

// The message for a song the device measured but could not play because its sound output (the
// synthesizer, its sound bank or the audio device) could not be opened.
QString soundOutputMessage(const QString &output, const QString &reason);

class PlayMid : public QObject {
    Q_OBJECT
public:
    // Milliseconds between the device's status notifications while a song plays.
    static constexpr int kStatusInterval = 6000;

    PlayMid(MainHost &host, SequencerDevice &device, QObject *parent = nullptr);
    ~PlayMid() override;

    // true: play the current record's song; false: stop and close the device.
    void EnablePlayMid(bool on);
    // The current record's LongName when that file exists, otherwise " " (an empty text after
    // a failure, which has been shown).
    QString GetPlayFileName();
    // Length and LengthTime of the current record from the device's length and the file's
    // first tempo, stored at once. A tempo that cannot be read (its bytes beyond the first 320,
    // or 0) writes nothing. Throws TvError.
    void p_WriteTime();
    // The end-of-play check; the handler of the device's status notification.
    void MMControl1_StatusUpdate();

private:
    MainHost &m_host;
    SequencerDevice &m_device;
};

}  // namespace tv
