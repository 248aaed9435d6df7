/*
 * Plays the current record's song through the sequencer device and keeps the window's buttons and
 * caption in step with it. EnablePlayMid gives the device a file name, then Open and Play, and
 * later Stop and Close. The device's status signal leads to MMControl1_StatusUpdate, which ends
 * play mode once the device no longer plays; failed starts call that method directly and so are
 * undone along the same path. The object keeps no play state of its own but asks the device and
 * the host.
 */
#include "playmid.h"

#include "app/errorbox.h"
#include "app/mainhost.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "catalogue/fieldnames.h"
#include "catalogue/recordset.h"
#include "files/recordwrite.h"
#include "midi/headerrules.h"
#include "platform/filesystem.h"
#include "platform/sequencerdevice.h"
#include "platform/tverror.h"

namespace tv {

namespace {

// Given to the device when there is no file to play. EnablePlayMid trims the name before testing
// it, so this and an empty text both count as missing.
const QString kBlank = QStringLiteral(" ");
constexpr int kObjectNotSet = 91;

QString location(const char *procedure)
{
    return errorLocation(QStringLiteral("frmtabData"), QString::fromLatin1(procedure));
}

// Throws instead of returning null, so callers may use the result at once.
RecordsetPtr requireRecordset(MainHost &host)
{
    RecordsetPtr rs = host.currentRecordset();
    if (!rs)
        throw TvError(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return rs;
}

}  // namespace

QString soundOutputMessage(const QString &output, const QString &reason)
{
    // Both texts go in with a single arg call, so a "%2" inside the output's name is not replaced
    // by the reason.
    return QStringLiteral("No sound output: %1 could not be opened. %2").arg(output, reason);
}

PlayMid::PlayMid(MainHost &host, SequencerDevice &device, QObject *parent)
    : QObject(parent), m_host(host), m_device(device)
{
    // Host and device are held by reference and must outlive their use here; Qt drops the
    // connection when either end of it is destroyed.
    connect(&m_device, &SequencerDevice::statusUpdate, this, &PlayMid::MMControl1_StatusUpdate);
}

PlayMid::~PlayMid() = default;

QString PlayMid::GetPlayFileName()
{
    try {
        const QString path = requireRecordset(m_host)->Value(fieldname::LongName).toString();
        return FileExists(path) ? path : kBlank;
    } catch (const TvError &e) {
        if (isDriveError(e.number()))
            prompts().message(e.description() + QStringLiteral(" !  "), Buttons::OK, Icon::Critical, kAppName);
        else
            showPlainError(e, location("GetPlayFileName"));
    }
    return {};
}

// Switching off does not touch the play mode button; MMControl1_StatusUpdate releases it before
// calling here with false.
void PlayMid::EnablePlayMid(bool on)
{
    try {
        if (!on) {
            m_device.setFileName(kBlank);
            m_device.setCommand(QStringLiteral("Stop"));
            m_device.setUpdateInterval(0);
            m_device.setCommand(QStringLiteral("Close"));
            m_host.setWindowCaption(kAppName);
            m_host.p_PlaymodeBtnEnable();
            return;
        }

        m_host.p_PlaymodeBtnDisable();
        m_device.setDeviceType(QStringLiteral("Sequencer"));
        m_device.setFileName(GetPlayFileName());
        // " " for a missing file; empty when the name could not be had at all (already shown).
        if (m_device.fileName().trimmed().isEmpty()) {
            prompts().message(QStringLiteral("File not found"), Buttons::OK, Icon::Critical, kMciErrorTitle);
            m_host.setPlayModeButton(false);
            // Called directly instead of waiting for a notification: with the device not playing,
            // it closes the device and gives back the commands turned off above.
            MMControl1_StatusUpdate();
            return;
        }
        m_device.setCommand(QStringLiteral("Open"));
        // Taken between Open and Play, because Play can set an error of its own. If only the
        // output fails, this is true and the message names the output; if Open fails, it is false
        // and the file is blamed.
        const bool measured = m_device.error() == SequencerDevice::NoError;
        m_device.setUpdateInterval(kStatusInterval);
        m_device.setCommand(QStringLiteral("Play"));

        const RecordsetPtr rs = requireRecordset(m_host);
        // A song the device could not open has no length to store: timing it would record
        // 00:00:00 as if it had been measured, and it would never be measured again. One it
        // opened has its length from the file, whether or not a sound output could be had.
        if (measured && rs->Value(fieldname::LengthTime).toString().isEmpty())
            p_WriteTime();
        m_host.setWindowCaption(kAppName + QStringLiteral(", playing ") + rs->Value(fieldname::Title).toString());

        if (m_device.error() != SequencerDevice::NoError) {
            const bool noOutput = measured && SequencerDevice::isOutputError(m_device.error());
            prompts().message(noOutput ? soundOutputMessage(m_device.outputName(), m_device.errorText())
                                       : kMciErrorMessage,
                              Buttons::OK, Icon::Critical, kMciErrorTitle);
            // Stopped before the check below, because MMControl1_StatusUpdate returns at once
            // while the device is in playing mode and would leave the commands off.
            m_device.setFileName(kBlank);
            m_device.setCommand(QStringLiteral("Stop"));
            m_device.setCommand(QStringLiteral("Close"));
            m_host.setWindowCaption(kAppName);
            m_host.setPlayModeButton(false);
            MMControl1_StatusUpdate();
        }
    } catch (const TvError &e) {
        showPlainError(e, location("EnablePlayMid"));
    }
}

void PlayMid::p_WriteTime()
{
    const RecordsetPtr rs = requireRecordset(m_host);
    const QString path = rs->Value(fieldname::LongName).toString();
    const FileHead head = readFileHead(path, kHeaderWindowSize);
    int bpm = 120;
    try {
        bpm = readTempo(head.bytes);
    } catch (const TvError &) {
        // Nothing is written, so an empty LengthTime stays empty and the next play tries again.
        return;
    }
    const PlayingTime t = playingTime(m_device.length(), bpm);
    writeCurrentRecord(*rs, {{fieldname::Length, t.length}, {fieldname::LengthTime, t.value()}},
                       &m_host.catalogueSource());
}

void PlayMid::MMControl1_StatusUpdate()
{
    // Any mode other than playing counts as the end of the song.
    if (m_device.mode() == SequencerDevice::kModePlaying)
        return;
    m_host.setPlayModeButton(false);
    EnablePlayMid(false);
    // EnablePlayMid(false) catches a TvError itself and may then return before its own call of
    // this; repeating it gives the commands back in that case too.
    m_host.p_PlaymodeBtnEnable();
}

}  // namespace tv
