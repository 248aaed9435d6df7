/*
 * Measures Standard MIDI Files by walking their bytes, and plays them through FluidSynth behind
 * the SequencerDevice calls. Opening checks the whole file, then keeps its bytes and the resulting
 * measure, from which the length, the player's input and the end of playing are taken. Playing
 * builds the settings, synthesizer, player and audio driver in that order, since each needs those
 * before it, and teardown runs the other way. The driver lives from play to stop or close and the
 * player until close, while the loaded synthesizer stays for the next song.
 */
#include "fluidsequencer.h"

#include "filesystem.h"

#include <QFile>

#include <fluidsynth.h>

#include <mutex>

namespace tv {

namespace {

// Big-endian, as MIDI chunk lengths are: 00 00 01 E0 gives 480. The bytes are widened before the
// shift because a byte of 0x80 or more, shifted by 24 as an int, would reach the sign bit.
quint32 be32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Little-endian, for the chunk sizes of the RIFF wrapper; the MIDI data inside it is big-endian
// and goes through be32.
quint32 le32(const unsigned char *p)
{
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

// The caller must have checked that four bytes are readable at p.
bool isId(const unsigned char *p, const char *id)
{
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

// Reads the events of one track chunk; the end of the track in ticks, or -1 when it breaks.
class TrackWalker {
public:
    TrackWalker(const unsigned char *p, qsizetype n) : m_p(p), m_n(n) {}

    qint64 walk(QString *error)
    {
        qint64 ticks = 0;
        // 0 stands for "no status in force"; it cannot clash with a real status, which has bit 7
        // set.
        int running = 0;
        while (m_pos < m_n) {
            quint32 delta = 0;
            if (!vlq(&delta))
                return fail(error, "broken delta time");
            ticks += delta;
            if (m_pos >= m_n)
                return fail(error, "event missing after a delta time");
            int status = m_p[m_pos];
            if (status & 0x80) {
                ++m_pos;
            } else if (running) {
                // m_pos stays on this byte, so that the skip below counts it among the event's
                // data bytes.
                status = running;   // running status: the byte is the first data byte
            } else {
                return fail(error, "data byte without a status");
            }
            if (status < 0xF0) {
                running = status;
                // The mask drops the channel and the lowest bit of the event kind: 0xC5 and 0xD3
                // both give 0xC0 and take one byte, while 0x93 gives 0x80 and takes two.
                const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;   // Cn, Dn take one
                if (!skip(dataBytes))
                    return fail(error, "channel event runs past the track");
            } else if (status == 0xF0 || status == 0xF7) {
                // System exclusive and meta events end running status, so a data byte that follows
                // one directly is refused.
                running = 0;
                quint32 len = 0;
                if (!vlq(&len) || !skip(len))
                    return fail(error, "system exclusive event runs past the track");
            } else if (status == 0xFF) {
                running = 0;
                if (m_pos >= m_n)
                    return fail(error, "meta event without a type");
                const int type = m_p[m_pos++];
                quint32 len = 0;
                if (!vlq(&len) || !skip(len))
                    return fail(error, "meta event runs past the track");
                // Bytes left in the chunk after this event are not looked at; measureMidiFile
                // moves on by the chunk's length, not by where the walk stopped.
                if (type == 0x2F)
                    return ticks;   // end of track
            } else {
                return fail(error, "status byte not allowed in a file");
            }
        }
        return ticks;   // a track without its end event ends with its chunk
    }

private:
    static qint64 fail(QString *error, const char *why)
    {
        *error = QString::fromLatin1(why);
        return -1;
    }
    // Variable-length number: seven bits a byte, highest first, with bit 7 set on all but the
    // last. 0x81 0x48 gives (1 << 7) + 72 = 200. Four bytes are the limit, so the value fits 28
    // bits; a fourth byte that still has bit 7 set fails.
    bool vlq(quint32 *out)
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i) {
            if (m_pos >= m_n)
                return false;
            const unsigned char b = m_p[m_pos++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = v;
                return true;
            }
        }
        return false;
    }
    bool skip(quint64 count)
    {
        // Compares with what is left instead of adding to m_pos, so a huge length cannot overflow.
        // m_pos never passes m_n, which keeps the difference from going negative.
        if (count > quint64(m_n - m_pos))
            return false;
        m_pos += qsizetype(count);
        return true;
    }

    const unsigned char *m_p;
    qsizetype m_n;
    qsizetype m_pos = 0;
};

// Locates the standard MIDI file inside a RIFF MIDI file ("RIFF" size "RMID", chunk "data").
bool findRiffData(const unsigned char *p, qsizetype n, qsizetype *offset, qsizetype *size)
{
    // The chunks start after "RIFF", the size and the form type, four bytes each.
    qsizetype pos = 12;
    while (pos + 8 <= n) {
        const quint64 len = le32(p + pos + 4);
        if (isId(p + pos, "data")) {
            *offset = pos + 8;
            *size = qsizetype(qMin<quint64>(len, quint64(n - *offset)));
            return true;
        }
        // RIFF pads chunks to an even length: a chunk of 5 bytes takes 8 + 6 = 14. Capping the
        // step at n keeps a false length from overflowing pos and still carries it past the end,
        // which stops the loop.
        pos += 8 + qsizetype(qMin<quint64>(len + (len & 1), quint64(n)));
    }
    return false;
}

// FluidSynth's messages: kept quiet, the last error kept for the device's error text.
std::mutex g_logMutex;
QString g_lastFluidError;

void fluidLog(int level, const char *message, void *)
{
    // Lower levels are graver in FluidSynth, so this keeps errors and panics and drops the rest.
    if (level <= FLUID_ERR) {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_lastFluidError = QString::fromLocal8Bit(message);
    }
}

void quietFluid()
{
    // The log functions belong to the whole process, not to one synthesizer, so one installation
    // serves all devices.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, fluidLog, nullptr);
    });
}

// Takes the kept message and clears it, so that a later failure without a message of its own gets
// its fallback and not this text.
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
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && (head.mid(8) == "sfbk" || head.mid(8) == "DLS ");
}

}  // namespace

// Checks the header, then goes from chunk to chunk until the counted tracks are walked. On a
// refusal, error is set and ok stays false, though format, tracks and division may already be
// filled in; callers must look at ok first.
MidiFileMeasure measureMidiFile(QByteArrayView bytes)
{
    MidiFileMeasure m;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    qsizetype size = n;
    if (n >= 12 && isId(p, "RIFF") && isId(p + 8, "RMID")) {
        if (!findRiffData(p, n, &start, &size)) {
            m.error = QStringLiteral("RIFF MIDI file without a data chunk");
            return m;
        }
    }
    // From here on all offsets count from the start of the MIDI data and are checked against size,
    // not n.
    const unsigned char *s = p + start;
    // 14 is the chunk head of 8 bytes plus the three 16-bit header fields. Empty input ends here
    // before a byte is read.
    if (size < 14 || !isId(s, "MThd")) {
        m.error = QStringLiteral("no MIDI file header");
        return m;
    }
    const quint32 headerLen = be32(s + 4);
    if (headerLen < 6 || headerLen > quint64(size - 8)) {
        m.error = QStringLiteral("broken MIDI file header");
        return m;
    }
    // For example, the bytes 00 01 00 03 01 E0 give format 1, 3 tracks and 480 ticks per quarter
    // note.
    m.format = quint16((s[8] << 8) | s[9]);
    m.tracks = quint16((s[10] << 8) | s[11]);
    m.division = quint16((s[12] << 8) | s[13]);
    if (m.format > 2 || m.tracks == 0 || m.division == 0) {
        m.error = QStringLiteral("unsupported MIDI file header");
        return m;
    }
    // A header longer than 6 bytes is accepted, its extra bytes passed over.
    qsizetype pos = 8 + qsizetype(headerLen);
    int found = 0;
    while (found < m.tracks) {
        if (pos + 8 > size) {
            m.error = QStringLiteral("the file ends before its last track");
            return m;
        }
        const quint64 len = be32(s + pos + 4);
        // The check above guarantees that pos + 8 is within size, so the subtraction cannot wrap
        // to a large number.
        if (len > quint64(size - pos - 8)) {
            m.error = QStringLiteral("a chunk runs past the end of the file");
            return m;
        }
        if (isId(s + pos, "MTrk")) {
            TrackWalker walker(s + pos + 8, qsizetype(len));
            const qint64 end = walker.walk(&m.error);
            if (end < 0)
                return m;
            // The song lasts as long as its longest track: ends at 1920 and 3840 ticks give 3840.
            m.totalTicks = qMax(m.totalTicks, end);
            ++found;
        }
        // Chunks of other types are stepped over without counting towards the header's tracks.
        pos += 8 + qsizetype(len);
    }
    m.ok = true;
    m.smfOffset = start;
    m.smfSize = size;
    m.sixteenths = sixteenthsOf(m.totalTicks, m.division);
    return m;
}

FluidSequencer::FluidSequencer(FluidOptions options, QObject *parent)
    : SequencerDevice(parent), m_options(std::move(options))
{
}

FluidSequencer::~FluidSequencer()
{
    // The driver's thread renders from the synthesizer, so it must end first; then the player goes
    // before the synthesizer it plays on, and the settings go last.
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
    // The settings outlive a failed attempt, so a retry reuses them. The driver options are
    // applied only at this point.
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
    // Set only once the SoundFont is loaded, so a non-null m_synth means ready to play, and a
    // failed load is tried again on the next call.
    m_synth = synth;
    return NoError;
}

int FluidSequencer::doOpen()
{
    // Opening reads and measures the file only: its length needs neither the synthesizer nor a
    // sound output, so a song is timed on a machine that cannot play it.
    const QString path = fileName();
    if (!FileExists(path)) {
        failText(QStringLiteral("File not found: %1").arg(path));
        return ErrFileNotFound;
    }
    QFile file(path);
    if (file.size() > MaxSongFileSize) {
        failText(QStringLiteral("The file is too large for a MIDI file"));
        return ErrInvalidFile;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        failText(file.errorString());
        return ErrFileNotFound;
    }
    QByteArray song = file.read(MaxSongFileSize + 1);
    file.close();
    const MidiFileMeasure measure = measureMidiFile(song);
    if (!measure.ok) {
        failText(QStringLiteral("No MIDI file: %1").arg(measure.error));
        return ErrInvalidFile;
    }
    // The measure holds an offset and a size, not pointers, so it stays valid when the bytes move.
    // Members change only here, after the checks have passed.
    m_song = std::move(song);
    m_measure = measure;
    m_open = true;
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
    // Hands over only the MIDI data: in a RIFF file whose first chunk is "data", it starts at 12 +
    // 8 = 20.
    if (fluid_player_add_mem(player, m_song.constData() + m_measure.smfOffset, size_t(m_measure.smfSize)) != FLUID_OK) {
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
    // Comes after the player is loaded, so a bad file or SoundFont fails before a sound output is
    // opened. If the output fails, the player stays for the next try.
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
    // Channel -1 means all channels. Without this, notes still held in the synthesizer could sound
    // again when the next driver starts rendering.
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
        // The synthesizer is kept for the next song, so the programs and controllers this one set
        // must be cleared. m_synth cannot be null here, as a player is only made on a loaded
        // synthesizer.
        fluid_synth_system_reset(m_synth);
    }
    m_song.clear();
    m_measure = MidiFileMeasure();
    m_open = false;
    return NoError;
}

// May be called with no driver running, as after a stop followed by a close.
void FluidSequencer::endAudio()
{
    // Deleting the driver waits for its thread, so no rendering meets a deleted player.
    if (m_driver) {
        delete_fluid_audio_driver(m_driver);
        m_driver = nullptr;
    }
}

int FluidSequencer::mode() const
{
    if (!m_open)
        return ModeNotOpen;
    // The player reports playing for a few seconds after the last note (release tail and a
    // grace time); the song has ended once its clock has passed the end of the longest track.
    if (m_driver && m_player && fluid_player_get_status(m_player) == FLUID_PLAYER_PLAYING
        && fluid_player_get_current_tick(m_player) < m_measure.totalTicks)
        return ModePlaying;
    // Covers a song opened but not yet played, a stopped one and one that has run to its end,
    // whose driver runs on until stop or close.
    return ModeStopped;
}

qint32 FluidSequencer::length() const
{
    return m_open ? m_measure.sixteenths : 0;
}

QString FluidSequencer::outputName() const
{
    QString driver = m_options.audioDriver;
    if (driver.isEmpty()) {
        char *name = nullptr;
        // Before the first play there are no settings to ask, so temporary ones supply
        // FluidSynth's default driver name.
        fluid_settings_t *settings = m_settings ? m_settings : new_fluid_settings();
        if (settings && fluid_settings_getstr_default(settings, "audio.driver", &name) == FLUID_OK && name)
            driver = QString::fromUtf8(name);
        // Deleted only after the name is copied into driver, since the string belongs to the
        // settings.
        if (settings && settings != m_settings)
            delete_fluid_settings(settings);
    }
    if (driver == QLatin1String("file") && !m_options.audioFile.isEmpty())
        driver += QStringLiteral(" ") + m_options.audioFile;
    return QStringLiteral("the built-in synthesizer (audio output '%1', SoundFont %2)")
        .arg(driver.isEmpty() ? QStringLiteral("default") : driver, m_options.soundFont);
}

}  // namespace tv
