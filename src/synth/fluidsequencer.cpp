/*
 * Plays a song through FluidSynth, building the library's objects only when they are first needed:
 * doPlay asks ensurePlayer, which asks ensureSynth, and the audio driver comes last. A step whose
 * object exists succeeds at once; a failing one leaves a text with failText and returns a code
 * that doPlay passes on. Stop gives up the driver, Close also the player, while synthesizer and
 * settings live until the destructor. The mode is worked out from these objects, not kept in a
 * flag.
 */
#include "fluidsequencer.h"

#include "platform/filesystem.h"

#include <QFile>

#include <fluidsynth.h>

#include <mutex>

namespace tv {

namespace {

// FluidSynth's messages: kept quiet, the last error kept for the device's error text.
std::mutex g_logMutex;
// One text for all sequencers of the process, guarded by g_logMutex because FluidSynth may log
// from its audio thread.
QString g_lastFluidError;

void fluidLog(int level, const char *message, void *)
{
    // Lower levels are graver, so this keeps panics and errors and drops warnings, information and
    // debug output.
    if (level <= FLUID_ERR) {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_lastFluidError = QString::fromLocal8Bit(message);
    }
}

void quietFluid()
{
    // The log functions belong to the whole library, so setting them once serves every sequencer.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, fluidLog, nullptr);
    });
}

// Taking the text also clears it, so one message is not reported again for a later failure; the
// fallback serves when FluidSynth logged nothing.
QString lastFluidError(const char *fallback)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    const QString text = g_lastFluidError.isEmpty() ? QString::fromLatin1(fallback) : g_lastFluidError;
    g_lastFluidError.clear();
    return text;
}

// A SoundFont 2 ("RIFF" size "sfbk") or a DLS bank ("RIFF" size "DLS "); anything else is
// refused before the synthesizer's loaders see it.
bool looksLikeSoundBank(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Four bytes of tag, four of size, four of form type: the type starts at offset 8, and a file
    // shorter than 12 bytes is refused.
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && (head.mid(8) == "sfbk" || head.mid(8) == "DLS ");
}

}  // namespace

FluidSequencer::FluidSequencer(FluidOptions options, QObject *parent)
    : MeasuringSequencer(parent), m_options(std::move(options))
{}

// Taken down in reverse order of dependence: the driver renders from the synthesizer, the player
// feeds it, and the synthesizer uses the settings.
FluidSequencer::~FluidSequencer()
{
    endAudio();
    if (m_player)
        delete_fluid_player(m_player);
    if (m_synth)
        delete_fluid_synth(m_synth);
    if (m_settings)
        delete_fluid_settings(m_settings);
}

int FluidSequencer::ensureSynth()
{
    if (m_synth)
        return NoError;
    quietFluid();
    if (!FileExists(m_options.soundFont)) {
        failText(QStringLiteral("No SoundFont found at %1").arg(m_options.soundFont));
        return ErrNoMidiPresent;
    }
    // Settings survive a failed attempt, so a later try reuses them rather than making a second
    // set.
    if (!m_settings) {
        m_settings = new_fluid_settings();
        if (!m_settings) {
            failText(QStringLiteral("The synthesizer could not be set up"));
            return ErrHardware;
        }
        if (!m_options.audioDriver.isEmpty())
            fluid_settings_setstr(m_settings, "audio.driver", m_options.audioDriver.toUtf8().constData());
        if (!m_options.audioFile.isEmpty())
            fluid_settings_setstr(m_settings, "audio.file.name", QFile::encodeName(m_options.audioFile).constData());
    }
    if (!looksLikeSoundBank(m_options.soundFont)) {
        failText(QStringLiteral("%1 is no SoundFont").arg(m_options.soundFont));
        return ErrNoMidiPresent;
    }
    fluid_synth_t *synth = new_fluid_synth(m_settings);
    if (!synth) {
        failText(lastFluidError("The synthesizer could not be started"));
        return ErrHardware;
    }
    if (fluid_synth_sfload(synth, QFile::encodeName(m_options.soundFont).constData(), 1) == FLUID_FAILED) {
        failText(lastFluidError("The SoundFont could not be loaded"));
        delete_fluid_synth(synth);
        return ErrNoMidiPresent;
    }
    // Stored only once the SoundFont is loaded, so a non-null m_synth is always ready to play and
    // a failed load is tried again next time.
    m_synth = synth;
    return NoError;
}

int FluidSequencer::ensurePlayer()
{
    if (m_player)
        return NoError;
    const int synthResult = ensureSynth();
    if (synthResult != NoError)
        return synthResult;
    fluid_player_t *player = new_fluid_player(m_synth);
    if (!player) {
        failText(lastFluidError("The player could not be started"));
        return ErrHardware;
    }
    // Only the measured part of the song is handed over: with smfOffset 20 and smfSize 1000, bytes
    // 20 to 1019.
    if (fluid_player_add_mem(player, song().constData() + measure().smfOffset, size_t(measure().smfSize)) != FLUID_OK) {
        delete_fluid_player(player);
        failText(lastFluidError("The file could not be loaded"));
        return ErrInvalidFile;
    }
    m_player = player;
    return NoError;
}

int FluidSequencer::doPlay()
{
    const int playerResult = ensurePlayer();
    if (playerResult != NoError)
        return playerResult;
    // ensurePlayer has succeeded, so m_settings and m_synth both exist here. After a Stop the
    // driver is gone and is made anew.
    if (!m_driver) {
        m_driver = new_fluid_audio_driver(m_settings, m_synth);
        if (!m_driver) {
            failText(lastFluidError("No audio output could be opened"));
            return ErrHardware;
        }
    }
    if (fluid_player_play(m_player) != FLUID_OK) {
        failText(lastFluidError("The file could not be played"));
        return ErrInvalidFile;
    }
    return NoError;
}

int FluidSequencer::doStop()
{
    if (m_player)
        fluid_player_stop(m_player);
    // Channel -1 means all channels; notes still sounding are cut off without their release.
    if (m_synth)
        fluid_synth_all_sounds_off(m_synth, -1);
    endAudio();
    return NoError;
}

int FluidSequencer::doClose()
{
    endAudio();
    if (m_player) {
        delete_fluid_player(m_player);
        m_player = nullptr;
        // A player exists only with a synthesizer, so m_synth is not null here. The reset keeps
        // this song's programs and controllers out of the next one, without loading the SoundFont
        // again.
        fluid_synth_system_reset(m_synth);
    }
    return MeasuringSequencer::doClose();
}

void FluidSequencer::endAudio()
{
    // Deleting the driver waits for its thread, so no rendering meets a deleted player.
    if (m_driver) {
        delete_fluid_audio_driver(m_driver);
        m_driver = nullptr;
    }
}

// With totalTicks at 1920, tick 1919 still counts as playing and tick 1920 as stopped. Without a
// driver the answer is stopped, whatever the player says.
int FluidSequencer::mode() const
{
    if (!isOpen())
        return kModeNotOpen;
    // The player reports playing for a few seconds after the last note (release tail and a
    // grace time); the song has ended once its clock has passed the end of the longest track.
    if (m_driver && m_player && fluid_player_get_status(m_player) == FLUID_PLAYER_PLAYING
        && fluid_player_get_current_tick(m_player) < measure().totalTicks)
        return kModePlaying;
    return kModeStopped;
}

QString FluidSequencer::outputName() const
{
    QString driver = m_options.audioDriver;
    if (driver.isEmpty()) {
        char *name = nullptr;
        // Before the first Play there may be no settings, so a temporary set is asked for the
        // default driver. The name belongs to that set and is copied before the set is deleted.
        fluid_settings_t *settings = m_settings ? m_settings : new_fluid_settings();
        if (settings && fluid_settings_getstr_default(settings, "audio.driver", &name) == FLUID_OK && name)
            driver = QString::fromUtf8(name);
        if (settings && settings != m_settings)
            delete_fluid_settings(settings);
    }
    if (driver == QLatin1String("file") && !m_options.audioFile.isEmpty())
        driver += QStringLiteral(" ") + m_options.audioFile;
    return QStringLiteral("the built-in synthesizer (audio output '%1', SoundFont %2)")
        .arg(driver.isEmpty() ? QStringLiteral("default") : driver, m_options.soundFont);
}

}  // namespace tv
