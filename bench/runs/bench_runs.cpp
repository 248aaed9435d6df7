// The cataloguing runs on a generated tree, against the bare system calls for the same tree in
// the same run:
//
//   bench_runs [files] [folders] [work folder] [parts]
//
// Generates files song files (100,000 by default) in folders folders (2,000) below the work
// folder (a temporary one by default), lets the tree settle, warms the cache with one bare
// pass, then measures:
//   bare      per folder: list it; per song file: open, read 320 bytes, close, stat, stat of the
//             lyrics companion name (the best of three passes)
//   window    the scan window (offscreen): "&Search" on an empty catalogue, and again after
//             "&Reset" with everything catalogued; the longest time the event loop waited
//   cli       tunevault-cli scan on an empty catalogue, then again (a child process each)
//   update    frmUpdate over every record as the found set, against bare stat + open + read
//             320 bytes + close + companion stat per record
//   compare   frmCompare over every record, against a bare stat per record
//   slow      a slow disk: 2,000 songs in 40 folders served through slowfs (a FUSE pass-through
//             that waits 1 ms in every lookup, open, read and listing), tunevault-cli scan
//             with and without read-ahead (--serial), against the bare calls there
//   memory    the peak resident size of tunevault-cli scan over 200,000 songs (a tree of its own)
// Every run of a scan, update and compare is measured with read-ahead and without (serial).
//   ahead     tunevault-cli scan with read-ahead against --serial, first scans in turns (rounds:
//             TV_BENCH_ROUNDS, 5 by default), quiet and beside stress-ng --cpu 2 (when installed;
//             it inherits this process's cores, so run the whole under taskset to pin both)
// parts: any of "window,cli,update,compare,slow,memory,ahead" (all but ahead by default). And the peak memory
// of this process (the window runs).

#include "app/activitylog.h"
#include "app/mainhost.h"
#include "app/programfolder.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "midi/readahead.h"
#include "platform/volume.h"
#include "runwindows/compare.h"
#include "runwindows/update.h"
#include "runwindows/winseek.h"

#include "runsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

using bench::barePass;
using bench::bareRecords;
using bench::BenchHost;
using bench::generate;

long peakKb(int who)
{
    struct rusage ru {};
    getrusage(who, &ru);
    return ru.ru_maxrss;
}

// The longest wait of the event loop while work runs: a zero timer notes the gaps between its
// turns.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    LoopWatch()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = qMax(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    double stopMs()
    {
        timer.stop();
        return longest / 1e6;
    }
};

void line(const char *what, double seconds, double bare, long files)
{
    std::printf("  %-44s %8.2f s  %7.1f us/file  %5.2fx bare\n", what, seconds, seconds * 1e6 / double(files),
                seconds / bare);
}

}  // namespace

// Runs tunevault-cli with args and waits; seconds, *peakKb the child's peak resident size.
// With peakFile, through /usr/bin/time, which writes the program's own peak (kB) there.
double runCli(const QStringList &args, long *peakKbOut = nullptr, const QString &peakFile = QString(),
              long *switchesOut = nullptr)
{
    const QByteArray cli = QFile::encodeName(QCoreApplication::applicationDirPath()
                                             + QStringLiteral("/../tunevault-cli"));
    std::vector<QByteArray> bytes{cli};
    if (!peakFile.isEmpty()) {
        bytes = {"/usr/bin/time", "-f", "%M", "-o", QFile::encodeName(peakFile), cli};
    }
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    const bench::Spawned run = bench::spawnAndWait(bytes);
    if (!run.started) {
        std::printf("  cannot start tunevault-cli\n");
        return 0;
    }
    const int status = run.status;
    const struct rusage ru = run.usage;
    const double seconds = run.seconds;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("  tunevault-cli ended with %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (peakKbOut)
        *peakKbOut = ru.ru_maxrss;
    if (switchesOut)
        *switchesOut = ru.ru_nvcsw + ru.ru_nivcsw;
    return seconds;
}

// A new catalogue, and the arguments of tunevault-cli scan of root into it.
QStringList newScan(const QString &root, const QString &catalogue, bool serial)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(catalogue + QLatin1String(suffix));
    tv::createDatabase(catalogue);
    QStringList args{QStringLiteral("scan"), root, QStringLiteral("--catalogue"), catalogue};
    // A disk with a name of its own refuses --volume; one without is named for the runs.
    if (tv::lookUpVolume(root).name().isEmpty())
        args << QStringLiteral("--volume") << QStringLiteral("BENCH");
    if (serial)
        args << QStringLiteral("--serial");
    return args;
}

// tunevault-cli scan of root into a new catalogue, then again; with read-ahead or --serial.
void cliTwice(const QString &root, const QString &catalogue, bool serial, double out[2])
{
    const QStringList args = newScan(root, catalogue, serial);
    out[0] = runCli(args);
    out[1] = runCli(args);
}

// tunevault-cli scan of root into a new catalogue; seconds, *switches its context switches.
double cliFirst(const QString &root, const QString &catalogue, bool serial, long *switches)
{
    return runCli(newScan(root, catalogue, serial), nullptr, QString(), switches);
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The first scan on the command line with read-ahead and --serial, rounds times each in turns,
// on the cores this process may use (taskset): medians, the ratio of each round's pair, and
// both against the serial floor (bare) measured just before.
void aheadRounds(const QString &root, const QString &work, double bare, long songs, int rounds, const char *label)
{
    std::vector<double> serial, ahead, ratio;
    std::vector<double> serialCs, aheadCs;
    for (int r = 0; r < rounds; ++r) {
        long cs = 0;
        double a = 0, s = 0;
        // Each first in every other round, so neither always meets the other's write-back.
        for (int k = 0; k < 2; ++k) {
            const bool isSerial = (r + k) % 2 == 0;
            const double secs = cliFirst(root, work + QStringLiteral("/ahead.mdb"), isSerial, &cs);
            (isSerial ? s : a) = secs;
            (isSerial ? serialCs : aheadCs).push_back(double(cs));
        }
        serial.push_back(s);
        ahead.push_back(a);
        ratio.push_back(a / s);
    }
    const double s = medianOf(serial), a = medianOf(ahead);
    std::printf("\n%s, %d cores, %d rounds in turns (medians):\n", label, tv::ReadAhead::usableCores(), rounds);
    line("tunevault-cli scan --serial, empty catalogue", s, bare, songs);
    line("tunevault-cli scan, empty catalogue", a, bare, songs);
    std::printf("  %-44s %8.2fx (rounds %.2f-%.2f)\n", "read-ahead / --serial", medianOf(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
    std::printf("  %-44s %8.0f / %.0f\n", "context switches, --serial / read-ahead", medianOf(serialCs),
                medianOf(aheadCs));
}

// The slow disk: slowfs.py serving a folder at a mount point while it lives.
class SlowDisk {
public:
    SlowDisk(const QString &folder, const QString &at) : m_at(at), m_counts(at + QStringLiteral(".counts"))
    {
        QDir().mkpath(at);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/slowfs"), {folder, at, m_counts});
        QElapsedTimer waited;
        waited.start();
        while (!mounted() && m_server.state() != QProcess::NotRunning && waited.elapsed() < 10000)
            QThread::msleep(50);
    }
    ~SlowDisk()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    // The requests served since the last call ("getattr open read readdir readlink total").
    QList<long> requests()
    {
        QFile::remove(m_counts);
        ::kill(pid_t(m_server.processId()), SIGUSR1);
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(m_counts) && waited.elapsed() < 5000)
            QThread::msleep(10);
        QThread::msleep(20);  // written whole
        QFile f(m_counts);
        QList<long> out;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &n : f.readAll().trimmed().split(' '))
                out << n.toLong();
        return out;
    }
    bool mounted() const
    {
        QFile f(QStringLiteral("/proc/self/mountinfo"));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(" " + QFile::encodeName(m_at) + " ");
    }

private:
    QString m_at;
    QString m_counts;
    QProcess m_server;
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
    QTemporaryDir tmp;
    const QString work = argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path();
    const QString root = work + QStringLiteral("/songs");
    bench::useWorkFolder(work);
    tv::ScriptedPrompts prompts;
    const QString parts = argc > 4 ? QString::fromLocal8Bit(argv[4])
                                   : QStringLiteral("window,cli,update,compare,slow,memory");

    std::printf("generating %d song files in %d folders ...\n", files, folders);
    if (!QFileInfo::exists(root))
        generate(root, files, folders);
    QThread::sleep(3);  // folder listings are trusted once a folder has settled for two seconds

    long songs = 0;
    barePass(QFile::encodeName(root), &songs);  // warm the cache
    double bare = 1e9;
    for (int i = 0; i < 3; ++i)
        bare = qMin(bare, barePass(QFile::encodeName(root), &songs));
    std::printf("\n%ld song files in %d folders, warm cache:\n", songs, folders);
    line("bare system calls (best of 3)", bare, bare, songs);

    // Read-ahead against --serial on the command line, idle and beside a CPU load.
    if (parts.contains(QLatin1String("ahead"))) {
        const int rounds = qEnvironmentVariableIntValue("TV_BENCH_ROUNDS");
        aheadRounds(root, work, bare, songs, rounds ? rounds : 5, "quiet");
        QProcess stress;
        stress.start(QStringLiteral("stress-ng"),
                     {QStringLiteral("--cpu"), QStringLiteral("2"), QStringLiteral("--quiet")});
        if (stress.waitForStarted(5000)) {
            QThread::sleep(1);
            long loaded = 0;
            const double bareLoaded = barePass(QFile::encodeName(root), &loaded);
            line("bare system calls beside stress-ng --cpu 2", bareLoaded, bare, songs);
            aheadRounds(root, work, bare, songs, rounds ? rounds : 5, "beside stress-ng --cpu 2");
            stress.terminate();
            stress.waitForFinished(10000);
        } else {
            std::printf("\n(stress-ng not found: no runs beside a CPU load)\n");
        }
        if (parts == QLatin1String("ahead"))
            return 0;
    }

    // The scan window, twice.
    const QString catWindow = work + QStringLiteral("/window.mdb");
    QFile::remove(catWindow);
    tv::createDatabase(catWindow);
    BenchHost host(catWindow);
    tv::shared().sSearchPath = root;
    tv::shared().sDiskVolume = QStringLiteral("BENCH");
    tv::shared().bVolumeOK = true;
    auto *w = new tv::frmWinSeek(host, nullptr);
    w->show();
    LoopWatch watch;
    QElapsedTimer t;
    watch.start();
    t.start();
    // Also fills the catalogue of the update and compare runs (not needed by the others).
    const bool needWindow = parts.contains(QLatin1String("window")) || parts.contains(QLatin1String("update"))
                            || parts.contains(QLatin1String("compare"));
    if (needWindow)
        w->cmdSearch()->click();
    const double first = t.elapsed() / 1000.0;
    const double firstWait = watch.stopMs();
    if (parts.contains(QLatin1String("window"))) {
        w->cmdSearch()->click();  // "&Reset"
        watch.start();
        t.start();
        w->cmdSearch()->click();
        const double second = t.elapsed() / 1000.0;
        const double secondWait = watch.stopMs();
        line("scan window, empty catalogue", first, bare, songs);
        line("scan window, everything catalogued", second, bare, songs);
        std::printf("  %-44s %8.1f ms / %.1f ms\n", "longest wait of the event loop (1st / 2nd)", firstWait,
                    secondWait);
        std::printf("  %-44s %8d\n", "records stored", host.currentRecordset()->RecordCount());
    }
    w->cmdExit()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (parts.contains(QLatin1String("window"))) {
        // The same without read-ahead, into a catalogue of its own.
        const QString catSerial = work + QStringLiteral("/window-serial.mdb");
        QFile::remove(catSerial);
        tv::createDatabase(catSerial);
        BenchHost serialHost(catSerial);
        tv::setReadAheadEnabled(false);
        auto *ws = new tv::frmWinSeek(serialHost, nullptr);
        ws->show();
        t.start();
        ws->cmdSearch()->click();
        const double sFirst = t.elapsed() / 1000.0;
        ws->cmdSearch()->click();
        t.start();
        ws->cmdSearch()->click();
        const double sSecond = t.elapsed() / 1000.0;
        ws->cmdExit()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tv::setReadAheadEnabled(true);
        line("scan window serial, empty catalogue", sFirst, bare, songs);
        line("scan window serial, everything catalogued", sSecond, bare, songs);
    }

    // The command line, twice each, with read-ahead and without.
    double cliTimes[2] = {0, 0};
    if (parts.contains(QLatin1String("cli"))) {
        double serialTimes[2] = {0, 0};
        cliTwice(root, work + QStringLiteral("/cli-serial.mdb"), true, serialTimes);
        cliTwice(root, work + QStringLiteral("/cli.mdb"), false, cliTimes);
        line("tunevault-cli scan, empty catalogue", cliTimes[0], bare, songs);
        line("tunevault-cli scan, everything catalogued", cliTimes[1], bare, songs);
        line("tunevault-cli scan --serial, empty catalogue", serialTimes[0], bare, songs);
        line("tunevault-cli scan --serial, everything catalogued", serialTimes[1], bare, songs);
        if (parts.contains(QLatin1String("window")))
            std::printf("  %-44s %8.2fx\n", "scan window / command line (first scan)", first / cliTimes[0]);
    }

    // Update and compare over every record as the found set.
    QStringList paths;
    {
        tv::RecordsetPtr rs = host.currentRecordset();
        const int li = rs->fieldIndex(QStringLiteral("LongName"));
        for (int i = 0; i < rs->RecordCount(); ++i)
            paths << rs->rowValues(i).at(li).toString();
    }
    const double bareUpdate = qMin(bareRecords(paths, true), bareRecords(paths, true));
    const double bareCompare = qMin(bareRecords(paths, false), bareRecords(paths, false));
    host.source.Refresh();
    tv::shared().bFoundRecords = true;
    std::printf("\n%lld found records:\n", qint64(paths.size()));
    if (parts.contains(QLatin1String("update"))) {
        line("bare stat, open, read 320, close, stat (update)", bareUpdate, bareUpdate, long(paths.size()));
        for (const bool ahead : {true, false}) {
            tv::setReadAheadEnabled(ahead);
            auto *u = tv::openUpdateWindow(host, nullptr);
            watch.start();
            t.start();
            u->cmdUpdate()->click();
            const double update = t.elapsed() / 1000.0;
            const double updateWait = watch.stopMs();
            u->cmdCancelUpdate()->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            line(ahead ? "update window" : "update window serial", update, bareUpdate, long(paths.size()));
            std::printf("  %-44s %8.1f ms\n", "longest wait of the event loop", updateWait);
        }
        tv::setReadAheadEnabled(true);
    }
    if (parts.contains(QLatin1String("compare"))) {
        {
            // What the adapter costs for reading the records alone.
            tv::RecordsetPtr rs = host.currentRecordset()->OpenRecordset();
            const int li = rs->fieldIndex(QStringLiteral("LongName"));
            t.start();
            rs->MoveFirst();
            while (!rs->EOF()) {
                (void)rs->fieldValue(li);
                rs->MoveNext();
            }
            line("(record set: move through, read LongName)", t.elapsed() / 1000.0, bareCompare, long(paths.size()));
        }
        line("bare stat (compare)", bareCompare, bareCompare, long(paths.size()));
        for (const bool ahead : {true, false}) {
            tv::setReadAheadEnabled(ahead);
            auto *c = tv::openCompareWindow(host);
            watch.start();
            t.start();
            c->cmdCompare()->click();
            const double compare = t.elapsed() / 1000.0;
            const double compareWait = watch.stopMs();
            c->cmdCancelCompare()->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            line(ahead ? "compare window" : "compare window serial", compare, bareCompare, long(paths.size()));
            std::printf("  %-44s %8.1f ms\n", "longest wait of the event loop", compareWait);
        }
        tv::setReadAheadEnabled(true);
    }

    if (parts.contains(QLatin1String("slow"))) {
        // 2,000 songs in 40 folders on the slow disk.
        const QString slowSource = work + QStringLiteral("/slow-songs");
        if (!QFileInfo::exists(slowSource))
            generate(slowSource, 2000, 40);
        QThread::sleep(3);
        SlowDisk disk(slowSource, work + QStringLiteral("/slow-disk"));
        if (!disk.mounted()) {
            std::printf("\nslow disk: slowfs did not mount (it needs FUSE, root or the fuse group, and libfuse3 at "
                        "build time)\n");
        } else {
            const QString slowRoot = work + QStringLiteral("/slow-disk");
            long slowSongs = 0;
            const double slowBare = barePass(QFile::encodeName(slowRoot), &slowSongs);
            disk.requests();
            // Each first scan's requests to the disk, then its second scan's.
            double serial[2] = {0, 0}, ahead[2] = {0, 0};
            QList<long> requests[4];
            for (const bool isSerial : {true, false}) {
                const QStringList args = newScan(
                    slowRoot,
                    work + (isSerial ? QStringLiteral("/slow-serial.mdb") : QStringLiteral("/slow-ahead.mdb")),
                    isSerial);
                double *out = isSerial ? serial : ahead;
                for (int k = 0; k < 2; ++k) {
                    out[k] = runCli(args);
                    requests[(isSerial ? 0 : 2) + k] = disk.requests();
                }
            }
            std::printf("\n%ld songs in 40 folders on a disk that waits 1 ms per request:\n", slowSongs);
            line("bare system calls", slowBare, slowBare, slowSongs);
            line("tunevault-cli scan --serial, empty catalogue", serial[0], slowBare, slowSongs);
            line("tunevault-cli scan, empty catalogue", ahead[0], slowBare, slowSongs);
            line("tunevault-cli scan --serial, everything catalogued", serial[1], slowBare, slowSongs);
            line("tunevault-cli scan, everything catalogued", ahead[1], slowBare, slowSongs);
            std::printf("  %-44s %8.2fx\n", "read-ahead speed-up (first scan)", serial[0] / ahead[0]);
            const char *what[4] = {"--serial, first scan", "--serial, second scan", "read-ahead, first scan",
                                   "read-ahead, second scan"};
            std::printf("  requests to the disk (stat/lookup, open, read, listing, link; total, per file):\n");
            for (int k = 0; k < 4; ++k) {
                const QList<long> &r = requests[k];
                if (r.size() == 6)
                    std::printf("    %-42s %ld %ld %ld %ld %ld; %ld, %.1f\n", what[k], r[0], r[1], r[2], r[3], r[4],
                                r[5], double(r[5]) / double(slowSongs));
            }
            if (requests[0].size() == 6 && requests[2].size() == 6)
                std::printf("  %-44s %8.2fx\n", "read-ahead / --serial requests (first scan)",
                            double(requests[2][5]) / double(requests[0][5]));
        }
    }

    if (parts.contains(QLatin1String("memory"))) {
        const QString memRoot = work + QStringLiteral("/memory-songs");
        if (!QFileInfo::exists(memRoot))
            generate(memRoot, 200000, 4000);
        QThread::sleep(3);
        const QString catMem = work + QStringLiteral("/memory.mdb");
        QFile::remove(catMem);
        tv::createDatabase(catMem);
        // Started through time(1), whose own small process forks it: a child of this process
        // would start with this process's pages counted in its peak.
        const QString measured = work + QStringLiteral("/memory.txt");
        const double secs = runCli({QStringLiteral("scan"), memRoot, QStringLiteral("--catalogue"), catMem,
                                    QStringLiteral("--volume"), QStringLiteral("BENCH")},
                                   nullptr, measured);
        QFile m(measured);
        const long peak = m.open(QIODevice::ReadOnly) ? m.readAll().trimmed().toLong() : 0;
        std::printf("\ntunevault-cli scan of 200,000 songs in 4,000 folders: %.1f s, peak memory %ld MB\n", secs,
                    peak / 1024);
    }

    // (The children's own peaks would start from this process's pages: see the memory part.)
    std::printf("\npeak memory: this process %ld MB; %u cores\n", peakKb(RUSAGE_SELF) / 1024,
                std::thread::hardware_concurrency());
    return 0;
}
