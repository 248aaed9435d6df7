// Any bytes as a song file's start: the header rules either give facts within their ranges or
// refuse with one of their two errors; they never read outside the window.

#include "midi/headerrules.h"
#include "platform/tverror.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that the sanitizer sees any read past the bytes given.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (bool withTitle : {true, false}) {
        try {
            const tv::HeaderFacts f = tv::readHeaderFacts(bytes, withTitle);
            if (f.tempo < 3 || f.tempo > 400)
                std::abort();
            if (f.title.size() > 255 || f.copyrightNotice.size() > 255 || !f.timeSign.startsWith(u' '))
                std::abort();
            if (!withTitle && !f.title.isEmpty())
                std::abort();
            if (f.numberOfTracks < 0 || f.numberOfTracks > 254 || f.midiFormat < 0 || f.midiFormat > 255)
                std::abort();
            const tv::PlayingTime t = tv::playingTime(qint64(size) * 997, f.tempo);
            if (t.seconds > 59 || t.minutes > 59 || t.length < 0 || t.length > 200000)
                std::abort();
        } catch (const tv::TvError &e) {
            if (e.number() != tv::HeaderError::kInvalidCall && e.number() != tv::HeaderError::kDivisionByZero)
                std::abort();
        }
    }
    return 0;
}
