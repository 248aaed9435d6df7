// The record write of a scan against a bare prepared insert of the same values, in one run:
//
//   bench_recordwrite [records] [rounds]
//
// Both write 100,000 records (or the count given) of a first scan into a new catalogue each,
// in the order a walk hands them on (50 songs a folder), committing every 200 ms as a scan does:
//   scan's write  what the walk's thread does for a file whose facts are read: the batch
//                 opened (RecordBatch), scanFile with the facts (AddNew, the fields, Update),
//                 the record kept for the batch, the batch committed when due
//   bare          one prepared INSERT of the same twelve columns on a connection of its own with
//                 the catalogue's settings (WAL, synchronous=NORMAL, foreign keys as the schema
//                 declares them), the values bound as they are stored (texts as UTF-8, the date
//                 as its text), made before the clock starts; and the same without foreign keys
// Rounds alternate the two; the medians and their ratio are printed.

#include "app/prompts.h"
#include "benchprompts.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "midi/recordbatch.h"
#include "midi/scandata.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Song {
    QString path;
    tv::FileFacts facts;
    // As the bare insert binds them.
    QByteArray path8, title8, date8, key8, time8;
};

std::vector<Song> songs(int count)
{
    std::vector<Song> out(size_t(count), Song{});
    const QDateTime base(QDate(2003, 5, 17), QTime(14, 3, 21));
    for (int i = 0; i < count; ++i) {
        Song &s = out[size_t(i)];
        s.path = QStringLiteral("/media/songs/group%1/folder%2/Song %3.mid")
                     .arg(i / 50 % 40, 2, 10, QLatin1Char('0'))
                     .arg(i / 50, 4, 10, QLatin1Char('0'))
                     .arg(i, 6, 10, QLatin1Char('0'));
        tv::FileFacts &f = s.facts;
        f.found = true;
        f.head.size = 400 + i % 3000;
        f.head.lastModified = base.addSecs(i * 37);
        tv::HeaderFacts h;
        h.tempo = qint16(60 + i % 140);
        h.title = QStringLiteral("Song number %1").arg(i);
        h.keySign = QStringLiteral("C major");
        h.timeSign = QStringLiteral(" 4 / 4");
        h.midiFormat = qint16(i % 2);
        h.numberOfTracks = qint16(1 + i % 16);
        f.facts = h;
        f.lyrics = i % 20 == 0;
        s.path8 = s.path.toUtf8();
        s.title8 = h.title.toUtf8();
        s.date8 = f.head.lastModified.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8();
        s.key8 = h.keySign.toUtf8();
        s.time8 = h.timeSign.toUtf8();
    }
    return out;
}

void check(sqlite3 *db, int rc, int want = SQLITE_OK)
{
    if (rc != want) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

double scanWrite(const QString &cat, const std::vector<Song> &all, tv::Prompts &prompts)
{
    auto db = tv::Database::open(cat);
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    db->BeginTrans();  // the soundness check before the first write, outside the clock
    db->Rollback();
    const tv::ScanContext ctx{rs.get(), nullptr, &prompts, true};
    QElapsedTimer t;
    t.start();
    {
        tv::RecordBatch batch(*rs);
        for (const Song &s : all) {
            const std::optional<tv::CatalogueStop> stop = tv::scanInBatch(
                batch, [&] { return tv::scanFile(s.path, ctx, s.facts); });
            if (stop)
                std::exit(1);
        }
        if (tv::commitBatch(batch))
            std::exit(1);
    }
    const double s = t.nsecsElapsed() / 1e9;
    if (rs->RecordCount() != int(all.size()))
        std::exit(1);
    return s;
}

double bareInsert(const QString &cat, const std::vector<Song> &all, bool foreignKeys)
{
    sqlite3 *db = nullptr;
    check(db, sqlite3_open(cat.toUtf8().constData(), &db));
    check(db, sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr));
    check(db, sqlite3_exec(db, foreignKeys ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF", nullptr, nullptr,
                           nullptr));
    sqlite3_stmt *s = nullptr;
    check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO tabData (LongName, DiskVolume, Title, FileSize, LastDate, Tempo, "
                                 "CopyrightNotice, KeySign, MidiFormat, TimeSign, NumberOfTracks, Lyrics) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                                 -1, &s, nullptr));
    QElapsedTimer t;
    t.start();
    QElapsedTimer age;
    bool open = false;
    for (const Song &v : all) {
        if (!open) {
            check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
            open = true;
            age.start();
        }
        const tv::HeaderFacts &h = *v.facts.facts;
        sqlite3_bind_text(s, 1, v.path8.constData(), int(v.path8.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, "BENCH", 5, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, v.title8.constData(), int(v.title8.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 4, v.facts.head.size);
        sqlite3_bind_text(s, 5, v.date8.constData(), int(v.date8.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 6, h.tempo);
        sqlite3_bind_null(s, 7);
        sqlite3_bind_text(s, 8, v.key8.constData(), int(v.key8.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 9, h.midiFormat);
        sqlite3_bind_text(s, 10, v.time8.constData(), int(v.time8.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 11, h.numberOfTracks);
        sqlite3_bind_int(s, 12, v.facts.lyrics ? 1 : 0);
        check(db, sqlite3_step(s), SQLITE_DONE);
        sqlite3_reset(s);
        if (age.elapsed() >= tv::RecordBatch::kDefaultMilliseconds) {
            check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
            open = false;
        }
    }
    if (open)
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    const double secs = t.nsecsElapsed() / 1e9;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return secs;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    bench::CountingPrompts prompts;
    tv::setPrompts(&prompts);
    tv::shared().sDiskVolume = QStringLiteral("BENCH");
    tv::shared().bUpdateMode = false;
    tv::shared().bScanFlag = false;
    const std::vector<Song> all = songs(count);

    std::vector<double> scan, bare, bareNoKeys;
    for (int r = 0; r < rounds; ++r) {
        const QString a = dir.filePath(QStringLiteral("scan%1.mdb").arg(r));
        const QString b = dir.filePath(QStringLiteral("bare%1.mdb").arg(r));
        const QString c = dir.filePath(QStringLiteral("nokeys%1.mdb").arg(r));
        for (const QString &f : {a, b, c})
            tv::createDatabase(f);
        // Taking turns at going first, so that none always meets another's write-back.
        for (int k = 0; k < 3; ++k) {
            switch ((r + k) % 3) {
            case 0: scan.push_back(scanWrite(a, all, prompts)); break;
            case 1: bare.push_back(bareInsert(b, all, true)); break;
            default: bareNoKeys.push_back(bareInsert(c, all, false)); break;
            }
        }
        std::printf(
            "  round %d: scan's write %.3f s, bare insert %.3f s (%.2fx), without foreign keys %.3f s (%.2fx)\n", r + 1,
            scan.back(), bare.back(), scan.back() / bare.back(), bareNoKeys.back(), scan.back() / bareNoKeys.back());
    }
    const double s = median(scan), b = median(bare), n = median(bareNoKeys);
    std::printf("%d records, %d rounds, medians:\n", count, rounds);
    std::printf("  bare prepared insert     %7.3f s  %6.2f us/record\n", b, b * 1e6 / count);
    std::printf("  the same, no foreign keys%7.3f s  %6.2f us/record\n", n, n * 1e6 / count);
    std::printf(
        "  scan's record write      %7.3f s  %6.2f us/record  (%.2fx bare, %.2fx without foreign keys; goal <= 2x)\n",
        s, s * 1e6 / count, s / b, s / n);
    tv::setPrompts(nullptr);
    return prompts.messages == 0 ? 0 : 1;
}
