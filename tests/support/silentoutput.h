#pragma once
// The real sequencer device's options for tests: FluidSynth's file driver writing to
// /dev/null, so songs play in real time on a machine without a sound card.

#include "synth/fluidsequencer.h"

namespace tv::test {

inline FluidOptions silentOutput()
{
    FluidOptions o;
    o.audioDriver = QStringLiteral("file");
    o.audioFile = QStringLiteral("/dev/null");
    return o;
}

}  // namespace tv::test
