#pragma once
// A sequencer device for tests: reports the length and errors it is told, "plays" until the
// test calls finish(), and records every command with the file name it was issued for.
//
//   tv::test::FakeSequencer dev;
//   dev.lengthToReport = 479;
//   dev.openError = tv::SequencerDevice::ErrInvalidFile;   // "Open" fails
//   ... code under test ...
//   QCOMPARE(dev.log, QStringList({"Open /music/a.mid", "Close /music/a.mid"}));

#include "platform/sequencerdevice.h"

#include <QStringList>

namespace tv::test {

// No Q_OBJECT: it adds no signals or slots, so the test doubles stay headers that need no moc.
class FakeSequencer : public SequencerDevice {
public:
    using SequencerDevice::SequencerDevice;

    qint32 lengthToReport = 0;
    int openError = NoError;
    int playError = NoError;
    QStringList log;  // "Open <file>", "Play <file>", "Stop <file>", "Close <file>"

    // The song has ended: mode() leaves kModePlaying.
    void finish() { m_playing = false; }
    bool opened() const { return m_open; }

    int mode() const override
    {
        if (!m_open)
            return kModeNotOpen;
        return m_playing ? kModePlaying : kModeStopped;
    }
    qint32 length() const override { return m_open ? lengthToReport : 0; }

protected:
    int doOpen() override
    {
        log << QStringLiteral("Open ") + fileName();
        if (openError != NoError)
            return openError;
        m_open = true;
        return NoError;
    }
    int doPlay() override
    {
        log << QStringLiteral("Play ") + fileName();
        if (playError != NoError)
            return playError;
        m_playing = true;
        return NoError;
    }
    int doStop() override
    {
        log << QStringLiteral("Stop ") + fileName();
        m_playing = false;
        return NoError;
    }
    int doClose() override
    {
        log << QStringLiteral("Close ") + fileName();
        m_playing = false;
        m_open = false;
        return NoError;
    }
    bool isOpen() const override { return m_open; }

private:
    bool m_open = false;
    bool m_playing = false;
};

}  // namespace tv::test
