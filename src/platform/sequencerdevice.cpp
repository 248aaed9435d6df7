/*
 * Turns command words into calls on the hooks a concrete device implements, and song lengths in
 * ticks into sixteenth notes. setCommand() checks the state through isOpen(), runs at most one
 * hook and records its code and text. The status timer runs independently of that, whether or not
 * a file is open.
 */
#include "sequencerdevice.h"

#include <limits>

namespace tv {

SequencerDevice::SequencerDevice(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SequencerDevice::statusUpdate);
}

SequencerDevice::~SequencerDevice() = default;

void SequencerDevice::setCommand(const QString &command)
{
    m_command = command;
    // Cleared before a hook runs, so that text an earlier command left through failText() cannot
    // describe this one.
    m_pendingText.clear();
    const QString c = command.trimmed();
    int result = ErrUnrecognizedCommand;
    if (c.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0) {
        if (m_deviceType.compare(QLatin1String("Sequencer"), Qt::CaseInsensitive) != 0)
            result = ErrInvalidDeviceName;
        else if (isOpen())
            result = ErrDeviceOpen;
        else if (m_fileName.trimmed().isEmpty())
            result = ErrFileNameRequired;
        else
            result = doOpen();
    } else if (c.compare(QLatin1String("Play"), Qt::CaseInsensitive) == 0) {
        result = isOpen() ? doPlay() : int(ErrNotOpen);
    } else if (c.compare(QLatin1String("Stop"), Qt::CaseInsensitive) == 0) {
        result = isOpen() ? doStop() : int(ErrNotOpen);
    } else if (c.compare(QLatin1String("Close"), Qt::CaseInsensitive) == 0) {
        // Closing with nothing open succeeds, unlike Play and Stop.
        result = isOpen() ? doClose() : int(NoError);
    }
    m_error = result;
    if (result == NoError)
        m_errorText.clear();
    else
        m_errorText = m_pendingText.isEmpty() ? QStringLiteral("Sequencer error %1").arg(result) : m_pendingText;
}

void SequencerDevice::setUpdateInterval(int ms)
{
    m_interval = qMax(0, ms);
    if (m_interval == 0) {
        m_timer.stop();
    } else {
        m_timer.start(m_interval);
    }
}

qint32 sixteenthsOf(qint64 totalTicks, quint16 division)
{
    if (totalTicks <= 0)
        return 0;
    qint64 sixteenths = 0;
    if (division & 0x8000) {
        // SMPTE: frames per second in the high byte (as a negative number), ticks per frame low.
        const int fps = -static_cast<qint8>(division >> 8);
        const int perFrame = division & 0xFF;
        // A high byte of 0xE7 (25 frames) with 40 ticks a frame gives 1000 ticks a second, so 500
        // ticks make 4 sixteenths.
        const qint64 ticksPerSecond = qint64(fps == 29 ? 30 : fps) * perFrame;
        if (ticksPerSecond <= 0)
            return 0;
        sixteenths = totalTicks * 8 / ticksPerSecond;
    } else {
        if (division == 0)
            return 0;
        // Multiplying first keeps a division below 4 from becoming a zero divisor; 1000 ticks at
        // 480 give 4000 / 480 = 8, rounded down.
        sixteenths = totalTicks * 4 / division;
    }
    return sixteenths > std::numeric_limits<qint32>::max() ? std::numeric_limits<qint32>::max() : qint32(sixteenths);
}

}  // namespace tv
