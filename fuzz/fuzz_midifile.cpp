// Any bytes as a song file for the sequencer device: the file walker accepts them with a
// standard MIDI file inside the bytes and a length, or refuses them with a reason.

#include "platform/midimeasure.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const tv::MidiFileMeasure m = tv::measureMidiFile(bytes);
    if (m.ok) {
        if (m.smfOffset < 0 || m.smfSize < 14 || m.smfOffset + m.smfSize > bytes.size())
            std::abort();
        if (bytes.mid(m.smfOffset, 4) != "MThd" || m.tracks == 0 || m.division == 0 || m.format > 2)
            std::abort();
        if (m.totalTicks < 0 || m.sixteenths < 0)
            std::abort();
    } else if (m.error.isEmpty()) {
        std::abort();
    }
    return 0;
}
