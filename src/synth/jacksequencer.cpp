#include "jacksequencer.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>

#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <vector>

namespace tv {

namespace {

// The JACK library writes its complaints (no server, a refused connection) to standard error;
// the device reports them itself.
void quietJack()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function([](const char *) {});
        jack_set_info_function([](const char *) {});
    });
}

// A client of the server, never starting one; nullptr with the reason when there is none.
jack_client_t *openClient(const QString &clientName, const QString &serverName, QString *why)
{
    quietJack();
    jack_status_t status{};
    const QByteArray name = clientName.toUtf8();
    const QByteArray server = serverName.toLocal8Bit();
    jack_client_t *client = serverName.isEmpty()
                                ? jack_client_open(name.constData(), jack_options_t(JackNoStartServer), &status)
                                : jack_client_open(name.constData(), jack_options_t(JackNoStartServer | JackServerName),
                                                   &status, server.constData());
    if (!client && why) {
        const QString which = serverName.isEmpty() ? QString() : QStringLiteral(" (server '%1')").arg(serverName);
        *why = (status & JackServerFailed) ? QStringLiteral("No JACK server is running%1.").arg(which)
                                           : QStringLiteral("The JACK server%1 refused the client (status 0x%2).")
                                                 .arg(which)
                                                 .arg(unsigned(status), 0, 16);
    }
    return client;
}

// Nanoseconds from the start of the song to frames of the server's clock, rounded.
quint64 framesAt(qint64 nanos, jack_nframes_t rate)
{
    constexpr qint64 kSecond = 1000000000;
    const quint64 whole = quint64(nanos / kSecond);
    const quint64 part = quint64(nanos % kSecond);
    return whole * rate + (part * rate + kSecond / 2) / kSecond;
}

constexpr int kChannels = 16;
constexpr int kKeys = 128;
constexpr unsigned char kAllNotesOff = 123;
constexpr unsigned char kResetAllControllers = 121;

}  // namespace

// What the server's process thread plays from: made before the client is activated and not
// changed while it is; the thread writes only its own play state and the atomics.
struct JackSequencer::Engine {
    struct Event {
        quint64 frame;
        quint32 offset;  // into data
        quint32 size;
    };
    enum State : int { Arming, Playing, Flushing, Done };

    JackSequencer *owner = nullptr;
    jack_client_t *client = nullptr;
    jack_port_t *port = nullptr;
    QByteArray target;
    std::vector<Event> events;
    QByteArray data;
    quint64 endFrame = 0;

    // Set by the device's thread.
    std::atomic<bool> connected{false};
    std::atomic<bool> stop{false};
    // Set by the server's threads.
    std::atomic<bool> finished{false};
    std::atomic<bool> serverGone{false};
    std::counting_semaphore<4> flushed{0};

    // The process thread's own.
    State state = Arming;
    int armCycles = 2;
    jack_nframes_t startFrame = 0;
    size_t next = 0;
    int flushPos = 0;
    bool posted = false;
    bool sounding[kChannels][kKeys] = {};

    ~Engine()
    {
        if (client)
            jack_client_close(client);
    }

    void noteSent(const unsigned char *bytes, quint32 size)
    {
        if (size < 3)
            return;
        const int kind = bytes[0] & 0xF0;
        const int channel = bytes[0] & 0x0F;
        if (kind == 0x90)
            sounding[channel][bytes[1] & 0x7F] = bytes[2] != 0;
        else if (kind == 0x80)
            sounding[channel][bytes[1] & 0x7F] = false;
    }

    // A note-off for each sounding note, then All Notes Off and Reset All Controllers on every
    // channel, at frame `at` of the cycle; false while some are left for the next cycle.
    bool flush(void *buffer, jack_nframes_t at)
    {
        constexpr int kNotes = kChannels * kKeys;
        while (flushPos < kNotes + 2 * kChannels) {
            unsigned char message[3] = {0, 0, 0};
            if (flushPos < kNotes) {
                const int channel = flushPos / kKeys;
                const int key = flushPos % kKeys;
                if (!sounding[channel][key]) {
                    ++flushPos;
                    continue;
                }
                message[0] = static_cast<unsigned char>(0x80 | channel);
                message[1] = static_cast<unsigned char>(key);
            } else {
                const int i = flushPos - kNotes;
                message[0] = static_cast<unsigned char>(0xB0 | (i / 2));
                message[1] = i % 2 == 0 ? kAllNotesOff : kResetAllControllers;
            }
            if (jack_midi_event_write(buffer, at, message, 3) != 0)
                return false;
            if (flushPos < kNotes)
                sounding[flushPos / kKeys][flushPos % kKeys] = false;
            ++flushPos;
        }
        return true;
    }

    // Writes the events due in this cycle; the last frame offset written.
    jack_nframes_t play(void *buffer, jack_nframes_t cycleStart, jack_nframes_t nframes)
    {
        // Frames since the start; the server's clock wraps after 2^32 frames (a day at 48 kHz).
        const quint64 now = jack_nframes_t(cycleStart - startFrame);
        jack_nframes_t last = 0;
        while (next < events.size() && events[next].frame < now + nframes) {
            const Event &e = events[next];
            const jack_nframes_t at = qMax(last, e.frame > now ? jack_nframes_t(e.frame - now) : jack_nframes_t(0));
            const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData()) + e.offset;
            if (jack_midi_event_write(buffer, at, bytes, e.size) != 0) {
                // A buffer full with this cycle's events: the rest go out at the next one. An
                // event larger than an empty buffer holds can never go and is left out.
                if (jack_midi_get_event_count(buffer) > 0)
                    break;
                ++next;
                continue;
            }
            last = at;
            noteSent(bytes, e.size);
            ++next;
        }
        if (next == events.size() && now + nframes >= endFrame)
            finished.store(true, std::memory_order_release);
        return last;
    }

    static int process(jack_nframes_t nframes, void *arg)
    {
        Engine &e = *static_cast<Engine *>(arg);
        void *buffer = jack_port_get_buffer(e.port, nframes);
        jack_midi_clear_buffer(buffer);
        const jack_nframes_t cycleStart = jack_last_frame_time(e.client);
        const bool stop = e.stop.load(std::memory_order_acquire);
        jack_nframes_t at = 0;
        if (e.state == Arming) {
            // The connection takes effect with the server's next cycle: the song starts one
            // cycle later, so its first events are not sent to nobody.
            if (!e.connected.load(std::memory_order_acquire)) {
                if (stop)
                    e.state = Done;
            } else if (stop) {
                e.state = Flushing;
            } else if (--e.armCycles <= 0) {
                e.startFrame = cycleStart;
                e.state = Playing;
            }
        }
        if (e.state == Playing) {
            at = e.play(buffer, cycleStart, nframes);
            if (stop)
                e.state = Flushing;
        }
        if (e.state == Flushing) {
            if (e.flush(buffer, at))
                e.state = Done;
            return 0;
        }
        // Done: the cycle that carried the last message has been through the whole graph.
        if (e.state == Done && !e.posted) {
            e.posted = true;
            e.flushed.release();
        }
        return 0;
    }

    static void shutdown(void *arg)
    {
        Engine &e = *static_cast<Engine *>(arg);
        e.serverGone.store(true, std::memory_order_release);
        e.flushed.release();
    }

    // A port has come (the chosen synthesizer started again): connected on the device's
    // thread, since a client may not call the server from its notification thread.
    static void portRegistered(jack_port_id_t, int registered, void *arg)
    {
        if (!registered)
            return;
        JackSequencer *owner = static_cast<Engine *>(arg)->owner;
        QMetaObject::invokeMethod(
            owner, [owner] { owner->connectAgain(); }, Qt::QueuedConnection);
    }
};

JackSequencer::JackSequencer(JackOutputOptions options, QObject *parent)
    : MeasuringSequencer(parent), m_options(std::move(options))
{}

JackSequencer::~JackSequencer() { endPlaying(); }

QString JackSequencer::outputName() const { return QStringLiteral("the JACK MIDI port '%1'").arg(m_options.port); }

QString JackSequencer::clientPortName() const
{
    return m_engine ? QString::fromUtf8(jack_port_name(m_engine->port)) : QString();
}

int JackSequencer::mode() const
{
    if (!isOpen())
        return kModeNotOpen;
    if (m_engine && !m_engine->finished.load(std::memory_order_acquire)
        && !m_engine->serverGone.load(std::memory_order_acquire))
        return kModePlaying;
    return kModeStopped;
}

int JackSequencer::doPlay()
{
    // "Play" again starts the song from its beginning.
    endPlaying();
    auto engine = std::make_unique<Engine>();
    engine->owner = this;
    QString why;
    engine->client = openClient(m_options.clientName, m_options.serverName, &why);
    if (!engine->client) {
        failText(why);
        return ErrHardware;
    }
    engine->target = m_options.port.toUtf8();
    jack_port_t *target = jack_port_by_name(engine->client, engine->target.constData());
    if (!target || !(jack_port_flags(target) & JackPortIsInput)
        || qstrcmp(jack_port_type(target), JACK_DEFAULT_MIDI_TYPE) != 0) {
        failText(target ? QStringLiteral("The JACK port '%1' is no MIDI input.").arg(m_options.port)
                        : QStringLiteral("The JACK server has no port '%1' now.").arg(m_options.port));
        return ErrHardware;
    }

    const MidiSchedule schedule = scheduleMidiFile(
        QByteArrayView(song()).sliced(measure().smfOffset, measure().smfSize));
    const jack_nframes_t rate = jack_get_sample_rate(engine->client);
    engine->events.reserve(schedule.events.size());
    for (const TimedMidiEvent &e : schedule.events) {
        engine->events.push_back({framesAt(e.nanos, rate), quint32(engine->data.size()), quint32(e.bytes.size())});
        engine->data += e.bytes;
    }
    engine->endFrame = framesAt(schedule.endNanos, rate);

    engine->port = jack_port_register(engine->client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!engine->port) {
        failText(QStringLiteral("The JACK server gave no MIDI output port."));
        return ErrHardware;
    }
    jack_set_process_callback(engine->client, &Engine::process, engine.get());
    jack_on_shutdown(engine->client, &Engine::shutdown, engine.get());
    jack_set_port_registration_callback(engine->client, &Engine::portRegistered, engine.get());
    if (jack_activate(engine->client) != 0) {
        failText(QStringLiteral("The JACK client could not be started."));
        return ErrHardware;
    }
    const int connected = jack_connect(engine->client, jack_port_name(engine->port), jack_port_name(target));
    if (connected != 0 && connected != EEXIST) {
        failText(QStringLiteral("The JACK server did not connect to '%1'.").arg(m_options.port));
        return ErrHardware;
    }
    engine->connected.store(true, std::memory_order_release);
    m_engine = std::move(engine);
    return NoError;
}

void JackSequencer::connectAgain()
{
    if (!m_engine || m_engine->serverGone.load())
        return;
    jack_port_t *target = jack_port_by_name(m_engine->client, m_engine->target.constData());
    if (target && !jack_port_connected_to(m_engine->port, jack_port_name(target)))
        jack_connect(m_engine->client, jack_port_name(m_engine->port), jack_port_name(target));
}

void JackSequencer::endPlaying()
{
    if (!m_engine)
        return;
    Engine &e = *m_engine;
    if (!e.serverGone.load(std::memory_order_acquire)) {
        // The notes off leave with the next cycle; the one after it tells that they have been
        // through. A server that stalls is not waited for longer than this.
        e.stop.store(true, std::memory_order_release);
        e.flushed.try_acquire_for(std::chrono::seconds(2));
        jack_deactivate(e.client);
    }
    m_engine.reset();
}

int JackSequencer::doStop()
{
    endPlaying();
    return NoError;
}

int JackSequencer::doClose()
{
    endPlaying();
    return MeasuringSequencer::doClose();
}

QList<MidiOutputPort> jackMidiInputPorts(const QString &serverName)
{
    QList<MidiOutputPort> ports;
    jack_client_t *client = openClient(QStringLiteral("tuneVAULT32"), serverName, nullptr);
    if (!client)
        return ports;
    if (const char **names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char **n = names; *n; ++n) {
            MidiOutputPort p;
            p.name = QString::fromUtf8(*n);
            if (jack_port_t *port = jack_port_by_name(client, *n)) {
                char *value = nullptr;
                char *type = nullptr;
                if (jack_get_property(jack_port_uuid(port), JACK_METADATA_PRETTY_NAME, &value, &type) == 0) {
                    p.prettyName = QString::fromUtf8(value);
                    jack_free(value);
                    if (type)
                        jack_free(type);
                }
            }
            ports.append(p);
        }
        jack_free(names);
    }
    jack_client_close(client);
    return ports;
}

}  // namespace tv
