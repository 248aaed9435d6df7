// GetScanData against the bare system calls it rests on, on a warm cache, in one run:
//   bare:         open, read 320 bytes, close, stat, stat of the companion name
//   reading part: readScanValues (what `tunevault-cli info` does)
//   GetScanData:  the whole call, the record saved into a real catalogue, each save its own
//                 transaction, and once more with the run inside one transaction
//   bench_getscandata [files] [rounds]

#include "app/prompts.h"
#include "benchprompts.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "midi/scandata.h"
#include "platform/filesystem.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray song(int i)
{
    QByteArray s = QByteArray::fromHex("4d546864000000060001000300604d54726b00000040");
    s += QByteArray::fromHex("00ff0309") + QByteArray("Song ") + QByteArray::number(1000 + i % 9000);
    s += QByteArray::fromHex("00ff020a") + QByteArray("(C) 1999 X");
    s += QByteArray::fromHex("00ff510307a12000ff58040402180800ff590200000ff2f00");
    while (s.size() < 1500)
        s += QByteArray::fromHex("00903c40608043000090404060804000");
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Nanoseconds per file of one pass of f over the files.
double perFile(const QStringList &files, const std::function<void(const QString &)> &f)
{
    QElapsedTimer t;
    t.start();
    for (const QString &p : files)
        f(p);
    return double(t.nsecsElapsed()) / double(files.size());
}

}  // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir dir;
    const QString songs = dir.filePath(QStringLiteral("songs"));
    QDir().mkpath(songs);
    QStringList files;
    std::vector<QByteArray> nativeFiles, nativeCompanions;
    for (int i = 0; i < count; ++i) {
        const QString p = songs + QStringLiteral("/song%1.mid").arg(i, 5, 10, QLatin1Char('0'));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(song(i)) < 0)
            return 1;
        if (i % 10 == 0) {
            QFile c(tv::lyricsCompanionName(p));
            if (!c.open(QIODevice::WriteOnly))
                return 1;
        }
        files << p;
        nativeFiles.push_back(QFile::encodeName(p));
        nativeCompanions.push_back(QFile::encodeName(tv::lyricsCompanionName(p)));
    }
    // Let the folder settle, as a folder of songs has long before it is scanned: a folder
    // changed within the last two seconds is listed afresh for every companion lookup.
    ::sleep(3);

    bench::CountingPrompts prompts;
    tv::setPrompts(&prompts);
    tv::shared().sDiskVolume = QStringLiteral("BENCH");

    std::vector<double> bare, reading, scanEach, scanTrans;
    char buf[320];
    for (int r = 0; r < rounds; ++r) {
        int k = 0;
        bare.push_back(perFile(files, [&](const QString &) {
            const int fd = ::open(nativeFiles[k].constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                if (::read(fd, buf, sizeof buf) < 0)
                    std::abort();
                ::close(fd);
            }
            struct stat st;
            ::stat(nativeFiles[k].constData(), &st);
            ::stat(nativeCompanions[k].constData(), &st);
            ++k;
        }));
        reading.push_back(perFile(files, [](const QString &p) {
            if (!tv::readScanValues(p, true, nullptr))
                std::abort();
        }));
        for (bool oneTransaction : {false, true}) {
            const QString cat = dir.filePath(QStringLiteral("cat%1%2.mdb").arg(r).arg(oneTransaction));
            tv::createDatabase(cat);
            auto db = tv::Database::open(cat);
            auto rs = db->OpenRecordset(QStringLiteral("tabData"));
            const tv::ScanContext ctx{rs.get(), nullptr, &prompts};
            if (oneTransaction)
                db->BeginTrans();
            const double ns = perFile(files, [&](const QString &p) {
                if (tv::GetScanData(p, ctx))
                    std::abort();
            });
            if (oneTransaction)
                db->CommitTrans();
            (oneTransaction ? scanTrans : scanEach).push_back(ns);
            if (rs->RecordCount() != count)
                std::abort();
        }
    }
    const double b = median(bare), rd = median(reading), se = median(scanEach), st = median(scanTrans);
    std::printf("%d files, %d rounds, medians per file:\n", count, rounds);
    std::printf("  bare system calls        %8.2f us\n", b / 1000);
    std::printf("  reading part             %8.2f us  (%.2fx bare)\n", rd / 1000, rd / b);
    std::printf("  GetScanData, each saved  %8.2f us  (%.2fx bare)\n", se / 1000, se / b);
    std::printf("  GetScanData, one trans.  %8.2f us  (%.2fx bare; goal <= 2x)\n", st / 1000, st / b);
    tv::setPrompts(nullptr);
    return prompts.messages == 0 ? 0 : 1;
}
