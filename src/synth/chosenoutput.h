#pragma once
// The window's sequencer device: the built-in synthesizer, or a JACK MIDI port, whichever the
// setting names at each "Open". Every command goes to the device chosen then until "Close";
// the status, length and error answers are that device's.
//
//   ChosenOutputSequencer dev({}, [] { return getSetting(key::kMidiOutput); });

#include "synth/fluidsequencer.h"
#include "synth/jacksequencer.h"

#include <functional>
#include <memory>

namespace tv {

class ChosenOutputSequencer : public SequencerDevice {
    Q_OBJECT
public:
    // The JACK port to play to; empty: the built-in synthesizer.
    using OutputChoice = std::function<QString()>;

    ChosenOutputSequencer(FluidOptions fluid, OutputChoice choice, QString jackServer = {}, QObject *parent = nullptr);
    ~ChosenOutputSequencer() override;

    int mode() const override { return active().mode(); }
    qint32 length() const override { return active().length(); }
    QString outputName() const override { return active().outputName(); }

protected:
    int doOpen() override;
    int doPlay() override;
    int doStop() override;
    int doClose() override;
    bool isOpen() const override { return active().mode() != kModeNotOpen; }

private:
    const SequencerDevice &active() const { return m_jack ? static_cast<const SequencerDevice &>(*m_jack) : m_fluid; }
    SequencerDevice &active() { return m_jack ? static_cast<SequencerDevice &>(*m_jack) : m_fluid; }
    int forward(const char *command);

    FluidSequencer m_fluid;
    std::unique_ptr<JackSequencer> m_jack;
    OutputChoice m_choice;
    QString m_jackServer;
};

}  // namespace tv
