// The run windows as a user sees them: under a real X server (Xvfb with the openbox window
// manager, started and stopped here), driven by keys (xdotool), each time taken from the key
// to the window's end caption as the X server holds it (xprop -spy on _NET_WM_NAME), against
// the command line and the bare calls on the same tree in the same run:
//
//   bench_xwindows [files] [folders] [work folder] [display] [parts]
//
// files song files (100,000) in folders folders (2,000) below the work folder (a temporary one
// by default), as bench_runs generates them, display :64 by default. Measures:
//   bare      the serial floor of a scan (bench_runs' bare pass, the best of three)
//   cli       tunevault-cli scan into an empty catalogue, then again
//   scan      the scan window: Space on "&Search" (a press of the button with the keyboard
//             focus; its Alt+S is Qt's animated click, which adds 100 ms) on an empty
//             catalogue to "Searching done"; Alt+R ("&Reset"), then Space on "&Search"
//             again with everything catalogued; a third walk cancelled by a click on
//             "&Cancel": the time from the click to "Cancel request acknowledged"
//   update    the update window over every record as the found set: Space on "Update" to
//             "updating done", against the bare calls per record (bench_runs' floor)
//   compare   the compare window: Space on "C&ompare" to "comparing done", against one stat
//             a record
// parts: any of "cli,scan,update,compare" (all by default; update and compare need the scan's
// catalogue, so the scan runs for them too). Needs Xvfb, openbox, xdotool and xprop (Debian: xvfb, openbox, xdotool, x11-utils).

#include "runsupport.h"

#include "app/programfolder.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "catalogue/engine.h"
#include "platform/volume.h"
#include "runwindows/compare.h"
#include "runwindows/update.h"
#include "runwindows/winseek.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A child process that runs until it is stopped (SIGTERM, then waited for).
class Child {
public:
    explicit Child(std::vector<QByteArray> args, int outFd = -1)
    {
        std::vector<char *> argv = bench::argvOf(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

// The captions a window gets on the X server, each with the time it was seen.
class CaptionWatch {
public:
    explicit CaptionWatch(WId window)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_xprop = std::make_unique<Child>(
            std::vector<QByteArray>{"xprop", "-spy", "-id", QByteArray::number(qulonglong(window)), "_NET_WM_NAME"},
            fds[1]);
        ::close(fds[1]);
        m_reader = std::thread([this, fd = fds[0]] {
            QByteArray pending;
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                const auto now = Clock::now();
                pending.append(buffer, n);
                qsizetype end;
                while ((end = pending.indexOf('\n')) >= 0) {
                    const QByteArray line = pending.left(end);
                    pending.remove(0, end + 1);
                    const qsizetype quote = line.indexOf('"');
                    std::lock_guard lock(m_mutex);
                    m_seen.push_back({now, quote >= 0 ? line.mid(quote + 1).chopped(1) : line});
                }
            }
            ::close(fd);
        });
    }
    ~CaptionWatch()
    {
        m_xprop.reset();  // its end closes the pipe
        if (m_reader.joinable())
            m_reader.join();
    }
    // The time the caption was first seen at or after since; nullopt while it was not.
    std::optional<Clock::time_point> seen(const QByteArray &caption, Clock::time_point since)
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[at, text] : m_seen)
            if (at >= since && text.startsWith(caption))
                return at;
        return std::nullopt;
    }

private:
    std::unique_ptr<Child> m_xprop;
    std::thread m_reader;
    std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, QByteArray>> m_seen;
};

void pressKeys(const char *keys) { bench::spawnAndWait({"xdotool", "key", keys}); }

// Runs the event loop until the window's caption on the X server begins with caption after
// since, at most limit seconds; seconds from since, or -1.
double untilCaption(CaptionWatch &watch, const QByteArray &caption, Clock::time_point since, int limit = 600)
{
    while (Clock::now() - since < std::chrono::seconds(limit)) {
        if (const auto at = watch.seen(caption, since))
            return std::chrono::duration<double>(*at - since).count();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // the tick wakes it
    }
    return -1;
}

// Presses keys and runs the event loop until the caption (untilCaption): seconds from the key.
double pressUntil(CaptionWatch &watch, const char *keys, const QByteArray &caption, int limit = 600)
{
    const auto t0 = Clock::now();
    pressKeys(keys);
    return untilCaption(watch, caption, t0, limit);
}

// Waits ms while the event loop runs.
void settle(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Brings the window forward with the keyboard focus, as the window manager does for a click.
void activate(QWidget *w)
{
    settle(300);
    bench::spawnAndWait({"xdotool", "windowactivate", "--sync", QByteArray::number(qulonglong(w->winId()))});
    settle(300);
}

// A run of an update or compare window: Space on its run button to its done caption (seconds),
// then the window closed.
double timedRun(QPointer<tv::RecordRunWindow> window, QPushButton *run, const QByteArray &doneCaption)
{
    activate(window);
    run->setFocus();
    int done = 0;
    QObject::connect(window.data(), &tv::RecordRunWindow::recordDone, window.data(), [&done](int i) { done = i; });
    CaptionWatch watch(window->winId());
    settle(200);
    const double seconds = pressUntil(watch, "space", doneCaption);
    std::printf("  %-46s %8d\n", "records done", done);
    if (window)
        window->closeByProgram();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

double cliScan(const QString &root, const QString &catalogue)
{
    QStringList args{QStringLiteral("scan"), root, QStringLiteral("--catalogue"), catalogue};
    if (tv::lookUpVolume(root).name().isEmpty())
        args << QStringLiteral("--volume") << QStringLiteral("BENCH");
    std::vector<QByteArray> bytes{
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../tunevault-cli"))};
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    return bench::spawnAndWait(bytes).seconds;
}

void line(const char *what, double seconds, double floor, long files, const char *floorName)
{
    std::printf("  %-46s %8.3f s  %7.2f us/file  %5.2fx %s\n", what, seconds, seconds * 1e6 / double(files),
                seconds / floor, floorName);
}

}  // namespace

int main(int argc, char *argv[])
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
    const QByteArray display = argc > 4 ? QByteArray(argv[4]) : QByteArray(":64");
    const QString parts = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QStringLiteral("cli,scan,update,compare");

    // The X server and its window manager.
    const QByteArray socket = "/tmp/.X11-unix/X" + display.mid(1);
    Child xvfb({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    for (int i = 0; i < 100 && !QFileInfo::exists(QString::fromLatin1(socket)); ++i)
        QThread::msleep(50);
    ::setenv("DISPLAY", display.constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    Child openbox({"openbox"});
    QThread::msleep(500);
    if (!xvfb.started() || !QFileInfo::exists(QString::fromLatin1(socket))) {
        std::printf("the X server %s did not start (Xvfb)\n", display.constData());
        return 1;
    }

    QApplication app(argc, argv);
    // Wakes the waits below every 10 ms (the event loop would otherwise sleep until the next
    // event, or spin where it is asked for a time).
    QTimer tick;
    tick.start(10);
    QTemporaryDir tmp;
    const QString work = argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path();
    const QString root = work + QStringLiteral("/songs");
    bench::useWorkFolder(work);
    tv::ScriptedPrompts prompts;
    if (!QFileInfo::exists(root)) {
        std::printf("generating %d song files in %d folders ...\n", files, folders);
        bench::generate(root, files, folders);
    }
    QThread::sleep(3);  // folder listings are trusted once a folder has settled for two seconds

    long songs = 0;
    bench::barePass(QFile::encodeName(root), &songs);  // warm the cache
    double floor = 1e9;
    for (int i = 0; i < 3; ++i)
        floor = qMin(floor, bench::barePass(QFile::encodeName(root), &songs));
    std::printf("\n%ld song files in %d folders, warm cache, X server %s with openbox:\n", songs, folders,
                display.constData());
    line("bare system calls (serial floor, best of 3)", floor, floor, songs, "floor");

    const QString catCli = work + QStringLiteral("/xcli.mdb");
    QFile::remove(catCli);
    tv::createDatabase(catCli);
    const bool cli = parts.contains(QLatin1String("cli"));
    const double cliFirst = cli ? cliScan(root, catCli) : 1;
    const double cliSecond = cli ? cliScan(root, catCli) : 1;
    if (cli) {
        line("tunevault-cli scan, empty catalogue", cliFirst, floor, songs, "floor");
        line("tunevault-cli scan, everything catalogued", cliSecond, floor, songs, "floor");
    }

    // The scan window, driven by keys.
    const QString catWindow = work + QStringLiteral("/xwindow.mdb");
    QFile::remove(catWindow);
    tv::createDatabase(catWindow);
    bench::BenchHost host(catWindow);
    tv::shared().sSearchPath = root;
    tv::shared().sDiskVolume = QStringLiteral("BENCH");
    tv::shared().bVolumeOK = true;
    QPointer<tv::frmWinSeek> w = new tv::frmWinSeek(host, nullptr);
    w->show();
    activate(w);
    double first = -1, second = -1, cancelAnswer = -1;
    {
        CaptionWatch watch(w->winId());
        w->cmdSearch()->setFocus();
        settle(200);
        first = pressUntil(watch, "space", "Searching done");
        settle(500);
        pressUntil(watch, "alt+r", "Searchpath ", 30);
        settle(500);  // the Reset button has the focus again
        second = pressUntil(watch, "space", "Searching done");
        // A third walk, cancelled with a mouse click on "&Cancel" 60 ms after it began: the
        // time from the click to "Cancel request acknowledged".
        settle(300);
        pressUntil(watch, "alt+r", "Searchpath ", 30);
        settle(300);
        const QPoint at = w->cmdExit()->mapTo(w.data(), w->cmdExit()->rect().center());
        Clock::time_point clicked;
        std::thread cancel([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            clicked = Clock::now();
            bench::spawnAndWait({"xdotool", "mousemove", "--window", QByteArray::number(qulonglong(w->winId())),
                                 QByteArray::number(at.x()), QByteArray::number(at.y()), "click", "1"});
        });
        pressUntil(watch, "space", "Searching done");
        cancel.join();
        cancelAnswer = untilCaption(watch, "Cancel request acknowledged", clicked, 5);
    }
    std::printf("  %-46s %8d\n", "records stored by the window", host.currentRecordset()->RecordCount());
    line("scan window, empty catalogue", first, floor, songs, "floor");
    line("scan window, everything catalogued", second, floor, songs, "floor");
    if (cli) {
        std::printf("  %-46s %8.2fx\n", "scan window / command line, first scan", first / cliFirst);
        std::printf("  %-46s %8.2fx\n", "scan window / command line, second scan", second / cliSecond);
    }
    std::printf("  %-46s %8.2fx\n", "second scan window / first scan's floor", second / floor);
    std::printf("  %-46s %8.1f ms\n", "a click on Cancel to its caption", cancelAnswer * 1e3);
    pressKeys("alt+x");
    for (int i = 0; i < 100 && w; ++i)
        settle(50);
    if (w)
        w->closeByProgram();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Update and compare over every record as the found set.
    QStringList paths;
    {
        tv::RecordsetPtr rs = host.currentRecordset();
        const int li = rs->fieldIndex(QStringLiteral("LongName"));
        for (int i = 0; i < rs->RecordCount(); ++i)
            paths << rs->rowValues(i).at(li).toString();
    }
    const double bareUpdate = qMin(bench::bareRecords(paths, true), bench::bareRecords(paths, true));
    const double bareCompare = qMin(bench::bareRecords(paths, false), bench::bareRecords(paths, false));
    host.source.Refresh();
    tv::shared().bFoundRecords = true;
    std::printf("\n%lld found records:\n", qint64(paths.size()));
    if (parts.contains(QLatin1String("update"))) {
        tv::frmUpdate *u = tv::openUpdateWindow(host, nullptr);
        const double update = timedRun(u, u->cmdUpdate(), "updating done");
        line("bare stat, open, read 320, close, stat (update)", bareUpdate, bareUpdate, long(paths.size()), "floor");
        line("update window", update, bareUpdate, long(paths.size()), "floor");
    }
    if (parts.contains(QLatin1String("compare"))) {
        tv::frmCompare *c = tv::openCompareWindow(host);
        const double compare = timedRun(c, c->cmdCompare(), "comparing done");
        line("bare stat (compare)", bareCompare, bareCompare, long(paths.size()), "floor");
        line("compare window", compare, bareCompare, long(paths.size()), "floor");
    }
    std::printf("\n%u cores\n", std::thread::hardware_concurrency());
    return 0;
}
