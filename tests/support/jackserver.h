#pragma once
// A JACK server of the test's own (jackd with the dummy backend, under a name no other process
// uses) and a receiving client that records every MIDI event arriving at its input with the
// server's frame time.
//
//   tv::test::JackServer server;                 // started and answering, or why() says why not
//   if (!server.ok()) QSKIP(qPrintable(server.why()));
//   tv::test::MidiRecorder synth(server.name());  // port synth.portName()
//   ... play to it ...
//   const auto events = synth.take();

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <atomic>
#include <csignal>

namespace tv::test {

// A client name of this process alone. The JACK library names a client's socket after the
// client, not after its server, so two processes with clients of one name collide even on
// servers of their own.
inline QByteArray uniqueClientName(const char *base)
{
    return QByteArray(base) + '-' + QByteArray::number(QCoreApplication::applicationPid());
}

// Opens a client of the named server, never starting one; nullptr when it does not answer.
inline jack_client_t *openJackClient(const QString &server, const char *name, jack_status_t *why = nullptr)
{
    static const bool quiet = [] {
        jack_set_error_function([](const char *) {});
        jack_set_info_function([](const char *) {});
        return true;
    }();
    Q_UNUSED(quiet);
    jack_status_t status{};
    const QByteArray s = server.toLocal8Bit();
    jack_client_t *client = jack_client_open(
        name, jack_options_t(JackNoStartServer | JackServerName | JackUseExactName), &status, s.constData());
    if (why)
        *why = status;
    return client;
}

class JackServer {
public:
    // The dummy backend runs in real time: each period of `period` frames at `rate` frames a
    // second. Synchronous mode: the server waits for every client each cycle, so a busy machine
    // makes a cycle late (an xrun) but never hands a client's port to the next one half written.
    explicit JackServer(int period = 256, int rate = 48000)
        : m_name(QStringLiteral("tvtest-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter()++)),
          m_period(period), m_rate(rate)
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        if (jackd.isEmpty()) {
            m_why = QStringLiteral("no JACK server installed (jackd, Debian's jackd2)");
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(jackd, {QStringLiteral("-n"), m_name, QStringLiteral("-S"), QStringLiteral("-d"),
                                QStringLiteral("dummy"), QStringLiteral("-r"), QString::number(rate),
                                QStringLiteral("-p"), QString::number(period)});
        if (!m_process.waitForStarted(30000)) {
            m_why = QStringLiteral("jackd could not be started: %1").arg(m_process.errorString());
            return;
        }
        // Answering means a client can open: tried until it can, or until jackd has ended,
        // within a minute for a machine under load.
        const QDeadlineTimer limit(60000);
        while (!limit.hasExpired()) {
            if (jack_client_t *probe = openJackClient(m_name, uniqueClientName("tvtest-probe").constData())) {
                jack_client_close(probe);
                m_ok = true;
                return;
            }
            if (m_process.waitForFinished(20)) {
                m_why = QStringLiteral("jackd -d dummy ended at once: %1")
                            .arg(QString::fromLocal8Bit(m_process.readAll()).trimmed().right(400));
                return;
            }
        }
        m_why = QStringLiteral("jackd -d dummy did not answer within a minute");
    }

    ~JackServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // SIGTERM lets jackd take its sockets away; SIGKILL only when it hangs.
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    JackServer(const JackServer &) = delete;
    JackServer &operator=(const JackServer &) = delete;

    bool ok() const { return m_ok; }
    QString why() const { return m_why; }
    QString name() const { return m_name; }
    int period() const { return m_period; }
    int rate() const { return m_rate; }

private:
    static int &counter()
    {
        static int n = 0;
        return n;
    }

    QString m_name;
    int m_period;
    int m_rate;
    QProcess m_process;
    bool m_ok = false;
    QString m_why;
};

struct ReceivedMidi {
    quint64 frame = 0;  // the server's frame time at which the event arrived
    QByteArray bytes;
};

// A synthesizer stand-in: client `clientName` (and the process id) with the MIDI input "in".
class MidiRecorder {
public:
    explicit MidiRecorder(const QString &server, const char *clientName = "tvtest-synth")
    {
        jack_status_t status{};
        m_client = openJackClient(server, uniqueClientName(clientName).constData(), &status);
        if (!m_client) {
            m_why = QStringLiteral("the recorder's client did not open (JACK status 0x%1)")
                        .arg(unsigned(status), 0, 16);
            return;
        }
        m_ring = jack_ringbuffer_create(4 << 20);
        m_port = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &MidiRecorder::process, this);
        jack_set_xrun_callback(m_client, &MidiRecorder::xrun, this);
        if (!m_port || jack_activate(m_client) != 0) {
            m_why = QStringLiteral("the recorder's port could not be made or started");
            jack_client_close(m_client);
            m_client = nullptr;
        }
    }

    ~MidiRecorder()
    {
        if (m_client)
            jack_client_close(m_client);
        if (m_ring)
            jack_ringbuffer_free(m_ring);
    }

    MidiRecorder(const MidiRecorder &) = delete;
    MidiRecorder &operator=(const MidiRecorder &) = delete;

    bool ok() const { return m_client != nullptr; }
    QString why() const { return m_why; }
    QString portName() const { return m_port ? QString::fromUtf8(jack_port_name(m_port)) : QString(); }
    // Cycles the server reported late (xruns) since the recorder started.
    int xruns() const { return m_xruns.load(); }
    // Events the recorder could not keep (its buffer full).
    int lost() const { return m_lost.load(); }
    int received() const { return m_count.load(); }
    jack_client_t *client() const { return m_client; }

    // The events arrived so far, in their order; they are taken out.
    QList<ReceivedMidi> take()
    {
        QList<ReceivedMidi> out;
        struct {
            quint64 frame;
            quint32 size;
        } head{};
        while (jack_ringbuffer_read_space(m_ring) >= sizeof head) {
            jack_ringbuffer_read(m_ring, reinterpret_cast<char *>(&head), sizeof head);
            ReceivedMidi r;
            r.frame = head.frame;
            r.bytes.resize(head.size);
            jack_ringbuffer_read(m_ring, r.bytes.data(), head.size);
            out.append(r);
        }
        return out;
    }

private:
    static int process(jack_nframes_t nframes, void *arg)
    {
        auto &self = *static_cast<MidiRecorder *>(arg);
        void *buffer = jack_port_get_buffer(self.m_port, nframes);
        const jack_nframes_t start = jack_last_frame_time(self.m_client);
        const uint32_t n = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < n; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, buffer, i) != 0)
                continue;
            struct {
                quint64 frame;
                quint32 size;
            } head{quint64(start) + ev.time, quint32(ev.size)};
            if (jack_ringbuffer_write_space(self.m_ring) < sizeof head + ev.size) {
                ++self.m_lost;
                continue;
            }
            jack_ringbuffer_write(self.m_ring, reinterpret_cast<const char *>(&head), sizeof head);
            jack_ringbuffer_write(self.m_ring, reinterpret_cast<const char *>(ev.buffer), ev.size);
            ++self.m_count;
        }
        return 0;
    }
    static int xrun(void *arg)
    {
        ++static_cast<MidiRecorder *>(arg)->m_xruns;
        return 0;
    }

    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    jack_ringbuffer_t *m_ring = nullptr;
    QString m_why;
    std::atomic<int> m_xruns{0};
    std::atomic<int> m_lost{0};
    std::atomic<int> m_count{0};
};

}  // namespace tv::test
