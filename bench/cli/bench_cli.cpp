// The command-line tool beside small tools doing the same work, each as a child process of its
// own, in the same run:
//
//   bench_cli [work folder] [parts] [files] [another tunevault-cli]
//
//   start       start-up: tunevault-cli --version and one info per process against midicsv on
//               the same song, /bin/true and a program that only loads Qt Core and makes its
//               application object (bench_qtfloor); 300 runs each, interleaved: the median
//               wall time and the median processor time (user + system) of the child
//   duplicates  tunevault-cli duplicates against jdupes -r and fdupes -r on one tree: files
//               song files (20,000 by default) in 200 folders, 30 % of them copies of another,
//               a quarter of the copies differing from their original at one byte after byte
//               320 (so their facts are the same); warm cache, the tree catalogued first; five
//               runs each, interleaved; and the groups each one found
// parts: "start,duplicates" by default. Another tunevault-cli (an earlier build, say) is measured
// beside this one in both parts. The tools compared are Debian's jdupes, fdupes and
// midicsv; a part whose tool is not installed says so.

#include "../benchsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    int status = -1;
};

// Runs args (the program looked up on PATH) with its output to outFile and waits.
Run spawn(const QStringList &args, const QByteArray &outFile = "/dev/null")
{
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    const bench::Spawned s = bench::spawnAndWait(bytes, outFile.constData(), "/dev/null");
    Run r;
    if (!s.started)
        return r;
    r.wallMs = s.seconds * 1e3;
    r.cpuMs = double(s.usage.ru_utime.tv_sec + s.usage.ru_stime.tv_sec) * 1e3
              + double(s.usage.ru_utime.tv_usec + s.usage.ru_stime.tv_usec) / 1e3;
    r.status = WIFEXITED(s.status) ? WEXITSTATUS(s.status) : -1;
    return r;
}

bool installed(const QString &program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A small real song of about size bytes.
QByteArray songBytes(int n, int size) { return bench::songBytes(n, qMax(0, (size - 60) / 8)); }

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// files songs in 200 folders: 70 % originals of 1 to 100 kB, 30 % copies of an original, a
// quarter of those with one note's velocity changed after byte 320.
void generate(const QString &root, int files)
{
    constexpr int kFolders = 200;
    for (int d = 0; d < kFolders; ++d)
        QDir().mkpath(root + QStringLiteral("/folder%1").arg(d, 3, 10, QLatin1Char('0')));
    auto path = [&](int i) {
        return root
               + QStringLiteral("/folder%1/Song %2.mid")
                     .arg(i % kFolders, 3, 10, QLatin1Char('0'))
                     .arg(i, 6, 10, QLatin1Char('0'));
    };
    QRandomGenerator random(21);
    const int originals = files * 7 / 10;
    std::vector<QByteArray> kept;
    for (int i = 0; i < originals; ++i) {
        const QByteArray bytes = songBytes(i, 1000 + int(random.bounded(99000)));
        writeFile(path(i), bytes);
        if (i < files - originals)
            kept.push_back(bytes);
    }
    for (int c = 0; c < files - originals; ++c) {
        QByteArray bytes = kept[size_t(c)];
        if (c % 4 == 0) {
            // A velocity (0x64 after the note 0x3C of a note-on) somewhere after byte 320.
            qsizetype at = 320 + qsizetype(random.bounded(int(bytes.size() - 330)));
            while (at < bytes.size() && !(bytes[at] == char(0x64) && bytes[at - 1] == char(0x3C)))
                ++at;
            if (at >= bytes.size())
                at = bytes.lastIndexOf(QByteArray("\x3C\x64"), -1) + 1;
            bytes[at] = char(0x65);
        }
        writeFile(path(originals + c), bytes);
    }
}

// Groups of two or more in the output of jdupes or fdupes (blank lines between groups).
int blankSeparatedGroups(const QByteArray &text)
{
    int groups = 0, members = 0;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty()) {
            groups += members >= 2 ? 1 : 0;
            members = 0;
        } else {
            ++members;
        }
    }
    return groups + (members >= 2 ? 1 : 0);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void start(const QString &work, const QString &other)
{
    const QString song = work + QStringLiteral("/start.mid");
    writeFile(song, songBytes(1, 1000));
    struct Program {
        const char *name;
        QStringList args;
        std::vector<double> wall, cpu;
    };
    std::vector<Program> programs{
        {"/bin/true", {QStringLiteral("/bin/true")}, {}, {}},
        {"midicsv SONG /dev/null", {QStringLiteral("midicsv"), song, QStringLiteral("/dev/null")}, {}, {}},
        {"bench_qtfloor (Qt Core, QCoreApplication)", {QStringLiteral(TV_QTFLOOR_PATH)}, {}, {}},
        {"tunevault-cli --version", {QStringLiteral(TV_CLI_PATH), QStringLiteral("--version")}, {}, {}},
        {"tunevault-cli info SONG", {QStringLiteral(TV_CLI_PATH), QStringLiteral("info"), song}, {}, {}},
    };
    if (!other.isEmpty()) {
        programs.push_back({"the other tunevault-cli --version", {other, QStringLiteral("--version")}, {}, {}});
        programs.push_back({"the other tunevault-cli info SONG", {other, QStringLiteral("info"), song}, {}, {}});
    }
    if (!installed(QStringLiteral("midicsv"))) {
        std::printf("start-up: midicsv is not installed (apt-get install midicsv)\n");
        return;
    }
    constexpr int kRuns = 300;
    for (int i = 0; i < kRuns; ++i) {
        for (Program &p : programs) {
            const Run r = spawn(p.args);
            p.wall.push_back(r.wallMs);
            p.cpu.push_back(r.cpuMs);
        }
    }
    const double baseWall = median(programs[1].wall), baseCpu = median(programs[1].cpu);
    std::printf("\nstart-up, %d runs each, interleaved (median wall / median processor time of the child):\n", kRuns);
    for (const Program &p : programs)
        std::printf("  %-44s %6.2f ms %5.2fx   %6.2f ms %5.2fx midicsv\n", p.name, median(p.wall),
                    median(p.wall) / baseWall, median(p.cpu), median(p.cpu) / baseCpu);
}

void duplicates(const QString &work, int files, const QString &other)
{
    const QString root = work + QStringLiteral("/dupes");
    if (!QFileInfo::exists(root)) {
        std::printf("generating %d song files ...\n", files);
        generate(root, files);
    }
    const QString catalogue = work + QStringLiteral("/dupes.mdb");
    if (!QFileInfo::exists(catalogue)) {
        spawn({QStringLiteral(TV_CLI_PATH), QStringLiteral("create"), catalogue});
        QThread::sleep(3);  // folder listings are trusted once a folder has settled
        Run r = spawn(
            {QStringLiteral(TV_CLI_PATH), QStringLiteral("scan"), root, QStringLiteral("--catalogue"), catalogue});
        if (r.status != 0)  // a disk without a name of its own is named for the run
            r = spawn({QStringLiteral(TV_CLI_PATH), QStringLiteral("scan"), root, QStringLiteral("--catalogue"),
                       catalogue, QStringLiteral("--volume"), QStringLiteral("BENCH")});
        std::printf("catalogued the tree: exit code %d\n", r.status);
    }
    struct Tool {
        const char *name;
        QStringList args;
        std::vector<double> wall;
        int groups = 0;
    };
    std::vector<Tool> tools{
        {"tunevault-cli duplicates",
         {QStringLiteral(TV_CLI_PATH), QStringLiteral("duplicates"), QStringLiteral("--catalogue"), catalogue},
         {},
         0},
        {"jdupes -q -r", {QStringLiteral("jdupes"), QStringLiteral("-q"), QStringLiteral("-r"), root}, {}, 0},
        {"fdupes -q -r", {QStringLiteral("fdupes"), QStringLiteral("-q"), QStringLiteral("-r"), root}, {}, 0},
    };
    if (!other.isEmpty())
        tools.push_back({"the other tunevault-cli",
                         {other, QStringLiteral("duplicates"), QStringLiteral("--catalogue"), catalogue},
                         {},
                         0});
    for (Tool &t : tools) {
        if (!installed(t.args.first())) {
            std::printf("duplicates: %s is not installed\n", qPrintable(t.args.first()));
            return;
        }
        // Warms the cache and keeps the output for the groups.
        const QString out = work + QStringLiteral("/dupes-out.txt");
        spawn(t.args, QFile::encodeName(out));
        const QByteArray text = readAll(out);
        t.groups = t.args.at(1) == QLatin1String("duplicates") ? int(text.count("\"ConfirmedByContent\": true"))
                                                               : blankSeparatedGroups(text);
    }
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i)
        for (Tool &t : tools)
            t.wall.push_back(spawn(t.args).wallMs);
    const double base = *std::min_element(tools[1].wall.begin(), tools[1].wall.end());
    std::printf("\nduplicates on %d files, warm cache, %d runs each (best / median):\n", files, kRuns);
    for (const Tool &t : tools) {
        const double best = *std::min_element(t.wall.begin(), t.wall.end());
        std::printf("  %-28s %8.1f ms / %8.1f ms  %5.2fx jdupes (best)  %d groups of equal files\n", t.name, best,
                    median(t.wall), best / base, t.groups);
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(work);
    const QString parts = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("start,duplicates");
    const int files = argc > 3 ? std::atoi(argv[3]) : 20000;
    const QString other = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (parts.contains(QLatin1String("start")))
        start(work, other);
    if (parts.contains(QLatin1String("duplicates")))
        duplicates(work, files, other);
    std::printf("\n%u cores\n", std::thread::hardware_concurrency());
    return 0;
}
