/*
 * Passes each sequencer command on to one of two devices, the built-in synthesizer or a JACK port.
 * doOpen makes the choice by creating or dropping m_jack, and active() then follows that pointer,
 * so the choice holds until the next Open.
 */
#include "chosenoutput.h"

namespace tv {

ChosenOutputSequencer::ChosenOutputSequencer(FluidOptions fluid, OutputChoice choice, QString jackServer,
                                             QObject *parent)
    : SequencerDevice(parent), m_fluid(std::move(fluid)), m_choice(std::move(choice)),
      m_jackServer(std::move(jackServer))
{}

ChosenOutputSequencer::~ChosenOutputSequencer() = default;

int ChosenOutputSequencer::forward(const char *command)
{
    // The device keeps its own type, file name and error, so the first two are copied in before
    // the command and its error text is copied back after.
    SequencerDevice &device = active();
    device.setDeviceType(deviceType());
    device.setFileName(fileName());
    device.setCommand(QString::fromLatin1(command));
    if (device.error() != NoError)
        failText(device.errorText());
    return device.error();
}

int ChosenOutputSequencer::doOpen()
{
    const QString port = m_choice ? m_choice().trimmed() : QString();
    m_jack.reset();
    if (!port.isEmpty()) {
        JackOutputOptions options;
        options.port = port;
        options.serverName = m_jackServer;
        m_jack = std::make_unique<JackSequencer>(options);
    }
    return forward("Open");
}

int ChosenOutputSequencer::doPlay() { return forward("Play"); }
int ChosenOutputSequencer::doStop() { return forward("Stop"); }
int ChosenOutputSequencer::doClose() { return forward("Close"); }

}  // namespace tv
