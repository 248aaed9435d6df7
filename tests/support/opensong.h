#pragma once
// Opens a song file on a sequencer device as the play mode does; the device's error code.

#include "platform/sequencerdevice.h"

#include <QString>

namespace tv::test {

inline int openFile(SequencerDevice &dev, const QString &path)
{
    dev.setDeviceType(QStringLiteral("Sequencer"));
    dev.setFileName(path);
    dev.setCommand(QStringLiteral("Open"));
    return dev.error();
}

}  // namespace tv::test
