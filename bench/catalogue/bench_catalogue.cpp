// The catalogue adapter on a generated catalogue of many records (500,000 unless a count is
// given), against the same work done through the bare SQLite API in the same run.
//
//   bench_catalogue [records] [catalogue file] [accented percent]
//
// Without a file the catalogue is generated in a temporary folder; a named file is generated
// when it does not exist and used as it is when it does (the run adds 2,000 records to it).
// The accented percent (2 unless given) is the share of titles with a letter beyond ASCII.
// The measurements run in a process of their own, started from this program's file once the
// catalogue exists, so that its peak memory is theirs alone (not the generator's, nor pages a
// forked child shares with its parent). Prints one line per operation: the adapter's time, the
// bare time and their ratio, then the peak memory of that process.

#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "catalogue/soundness.h"
#include "platform/tverror.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unicode/ucol.h>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tv;

namespace {

const char *const kWords[] = {"love",   "night", "blue",   "dance", "river",  "summer",  "heart", "rain",
                              "fire",   "moon",  "road",   "song",  "dream",  "city",    "light", "time",
                              "sweet",  "wild",  "golden", "angel", "shadow", "morning", "train", "ocean",
                              "silver", "rock",  "baby",   "home",  "star",   "winter",  "blues"};
// Words with letters beyond ASCII: accents at the start, inside and at the end, capitals among
// them, a letter that folds to two (ß) and ones with no accent-free base (ø, æ).
const char *const kAccented[] = {"Über",   "café",        "señor",   "été",    "Ångström", "naïve",   "crème",
                                 "déjà",   "straße",      "Øresund", "mañana", "rêve",     "fiancé",  "Zürich",
                                 "Éclair", "smörgåsbord", "Ça",      "cœur",   "æther",    "jalapeño"};

QByteArray capitalised(QByteArray word)
{
    if (!word.isEmpty() && word[0] >= 'a' && word[0] <= 'z')
        word[0] = char(word[0] - 32);
    return word;
}

// One to four words; with the given chance in percent one of them (the first in a third of
// those titles) is an accented word.
QByteArray randomTitle(QRandomGenerator &rng, int accentedPercent)
{
    const int words = 1 + int(rng.bounded(4));
    const int accentedAt = int(rng.bounded(100)) < accentedPercent ? (rng.bounded(3) == 0 ? 0 : int(rng.bounded(words)))
                                                                   : -1;
    QByteArray t;
    for (int w = 0; w < words; ++w) {
        if (w)
            t += ' ';
        QByteArray word = w == accentedAt ? QByteArray(kAccented[rng.bounded(int(std::size(kAccented)))])
                                          : QByteArray(kWords[rng.bounded(int(std::size(kWords)))]);
        if (w == 0 || rng.bounded(3) == 0)
            word = capitalised(word);
        t += word;
    }
    return t;
}

void check(sqlite3 *db, int rc, int want = SQLITE_OK)
{
    if (rc != want) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void generate(const QString &path, int records, int accentedPercent)
{
    createDatabase(path);
    sqlite3 *db = nullptr;
    check(db, sqlite3_open(path.toUtf8().constData(), &db));
    check(db, sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt *s = nullptr;
    check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO tabData (DiskVolume, LongName, FileSize, LastDate, Tempo, Title, Author, "
                                 "CopyrightNotice, NumberOfTracks, MidiFormat, TimeSign, KeySign, Lyrics) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                 -1, &s, nullptr));
    QRandomGenerator rng(4711);
    for (int i = 0; i < records; ++i) {
        const QByteArray title = randomTitle(rng, accentedPercent);
        const QByteArray disk = "DISK" + QByteArray::number(i / 20000);
        const QByteArray longName = "/media/songs/" + QByteArray::number(i % 977) + "/" + title + " "
                                    + QByteArray::number(i) + ".mid";
        const QByteArray date = QDateTime(QDate(1990 + int(rng.bounded(35)), 1 + int(rng.bounded(12)),
                                                1 + int(rng.bounded(28))),
                                          QTime(int(rng.bounded(24)), int(rng.bounded(60))))
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                    .toUtf8();
        const QByteArray author = randomTitle(rng, accentedPercent);
        sqlite3_bind_text(s, 1, disk.constData(), int(disk.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, longName.constData(), int(longName.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, 2000 + int(rng.bounded(200000)));
        sqlite3_bind_text(s, 4, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 5, 60 + int(rng.bounded(140)));
        sqlite3_bind_text(s, 6, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 7, author.constData(), int(author.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 8, "no Copyright found", -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 9, 1 + int(rng.bounded(16)));
        sqlite3_bind_int(s, 10, int(rng.bounded(2)));
        sqlite3_bind_text(s, 11, " 4 / 4", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 12, "C major", -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 13, int(rng.bounded(2)));
        check(db, sqlite3_step(s), SQLITE_DONE);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    check(db, sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

// Best of n runs, in milliseconds.
double best(int n, const std::function<void()> &f)
{
    double b = 1e300;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        b = std::min(b, double(t.nsecsElapsed()) / 1e6);
    }
    return b;
}

// A goal of 0 (time) or a ratio of 0: the line has no such goal.
void report(const char *what, double adapter, double bare, double goal, double maxRatio = 0)
{
    const double ratio = bare > 0 ? adapter / bare : 0.0;
    std::printf("%-36s adapter %9.3f ms   bare %9.3f ms   ratio %5.2f   ", what, adapter, bare, ratio);
    if (goal <= 0 && maxRatio <= 0) {
        std::printf("no goal\n");
        return;
    }
    if (goal > 0)
        std::printf("goal %7.1f ms ", goal);
    if (maxRatio > 0)
        std::printf("goal ratio %.2f ", maxRatio);
    const bool met = (goal <= 0 || adapter <= goal) && (maxRatio <= 0 || ratio <= maxRatio);
    std::printf(" %s\n", met ? "met" : "MISSED");
}

// The adapter's overhead over the bare query it stands for, for finds and filters.
constexpr double kMaxFindRatio = 1.3;

sqlite3 *bareOpen(const QString &path)
{
    sqlite3 *db = nullptr;
    check(db, sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
}

std::vector<qint64> bareKeys(sqlite3 *db, const char *sql)
{
    std::vector<qint64> keys;
    sqlite3_stmt *s = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &s, nullptr));
    while (sqlite3_step(s) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return keys;
}

// The measurements on the catalogue at path, in this process.
int measure(const QString &path);

const char *const kMeasureFlag = "--measure";

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], kMeasureFlag) == 0)
        return measure(QString::fromLocal8Bit(argv[2]));
    const int records = argc > 1 ? std::atoi(argv[1]) : 500000;
    QTemporaryDir tmp;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.filePath(QStringLiteral("tuneVAULT.mdb"));
    const int accented = argc > 3 ? std::atoi(argv[3]) : 2;
    if (!QFileInfo::exists(path)) {
        QElapsedTimer gen;
        gen.start();
        generate(path, records, accented);
        std::printf("generated %d records, %d %% of the titles accented, in %.1f s (%.0f MB)\n", records, accented,
                    gen.elapsed() / 1000.0, QFileInfo(path).size() / 1e6);
        std::fflush(stdout);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kMeasureFlag), path});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}

namespace {

int measure(const QString &path)
{
    try {
        // Opening: Refresh, then MoveLast / MoveFirst for the full count.
        RecordsetPtr rs;
        DataSource ds;
        ds.setDatabaseName(path);
        ds.setRecordSource(QStringLiteral("tabData"));
        const double open = best(3, [&] {
            DataSource fresh;
            fresh.setDatabaseName(path);
            fresh.setRecordSource(QStringLiteral("tabData"));
            fresh.Refresh();
            fresh.Recordset()->MoveLast();
            fresh.Recordset()->MoveFirst();
        });
        const double openBare = best(3, [&] {
            sqlite3 *db = bareOpen(path);
            auto keys = bareKeys(db, "SELECT rowid FROM tabData ORDER BY rowid");
            sqlite3_close(db);
        });
        report("open (Refresh+MoveLast/First)", open, openBare, 500);
        ds.Refresh();
        rs = ds.Recordset();
        // Finds have a time goal up to half a million records; beyond, only their ratio to the
        // bare query counts (the bare query alone then takes longer than that time).
        const bool large = rs->RecordCount() > 500000;
        const double findGoal = large ? 0 : 200;

        sqlite3 *bare = bareOpen(path);
        // A prefix find on Title. "Winter rain" starts few titles; the first lies early, so the
        // worst case (a prefix found only at the end, or not at all) is measured too.
        const double find = best(5, [&] { rs->FindFirst(QStringLiteral("[Title] like 'winter rain*'")); });
        const double findBare = best(5, [&] {
            bareKeys(bare, "SELECT rowid FROM tabData WHERE Title LIKE 'winter rain%' ORDER BY rowid LIMIT 1");
        });
        report("prefix find on Title (first hit)", find, findBare, findGoal);
        const double findNone = best(5, [&] { rs->FindFirst(QStringLiteral("[Title] like 'zzz*'")); });
        const double findNoneBare = best(
            5, [&] { bareKeys(bare, "SELECT rowid FROM tabData WHERE Title LIKE 'zzz%' ORDER BY rowid LIMIT 1"); });
        report("prefix find on Title (no hit)", findNone, findNoneBare, findGoal, kMaxFindRatio);
        size_t found = 0;
        const double filter = best(5, [&] {
            rs->setFilter(QStringLiteral("[Title] like 'Love*' "));
            found = size_t(rs->OpenRecordset()->RecordCount());
        });
        rs->setFilter(QString());
        const double filterBare = best(
            5, [&] { bareKeys(bare, "SELECT rowid FROM tabData WHERE Title LIKE 'love%' ORDER BY rowid"); });
        report("find-mode filter Title like 'Love*'", filter, filterBare, findGoal, kMaxFindRatio);
        std::printf("    (%zu records found)\n", found);

        // The same with patterns beyond ASCII: a prefix find that no title starts (whole table
        // read) and a filter on the titles that start with an accented word. The bare like
        // folds ASCII letters only; these patterns' accented letters are matched as written.
        const double findAccented = best(5, [&] { rs->FindFirst(QStringLiteral("[Title] like 'été zzz*'")); });
        const double findAccentedBare = best(
            5, [&] { bareKeys(bare, "SELECT rowid FROM tabData WHERE Title LIKE 'été zzz%' ORDER BY rowid LIMIT 1"); });
        report("prefix find 'été zzz*' (no hit)", findAccented, findAccentedBare, 0, kMaxFindRatio);
        const double filterAccented = best(5, [&] {
            rs->setFilter(QStringLiteral("[Title] like 'Café*'"));
            found = size_t(rs->OpenRecordset()->RecordCount());
        });
        rs->setFilter(QString());
        const double filterAccentedBare = best(
            5, [&] { bareKeys(bare, "SELECT rowid FROM tabData WHERE Title LIKE 'café%' ORDER BY rowid"); });
        report("find-mode filter Title like 'Café*'", filterAccented, filterAccentedBare, 0, kMaxFindRatio);
        std::printf("    (%zu records found)\n", found);

        // A find on the date, which reads every stored date in one form (tv_date), against
        // the bare comparison of the stored text.
        const double findDate = best(3, [&] { rs->FindFirst(QStringLiteral("[LastDate] = #1/1/1980#")); });
        const double findDateBare = best(3, [&] {
            bareKeys(bare, "SELECT rowid FROM tabData WHERE LastDate = '1980-01-01T00:00:00' ORDER BY rowid LIMIT 1");
        });
        report("find on LastDate (no hit)", findDate, findDateBare, findGoal);

        // Sort by Title, ascending, in the catalogue's English order.
        const double sort = best(3, [&] {
            rs->setSort(QStringLiteral("[Title] Asc"));
            rs->OpenRecordset();
        });
        rs->setSort(QString());
        const double sortBare = best(
            3, [&] { bareKeys(bare, "SELECT rowid FROM tabData ORDER BY Title COLLATE NOCASE"); });
        // A second for half a million records, two for two million.
        const double sortGoal = large ? 2000 : 1000;
        report("sort by Title (bare: NOCASE)", sort, sortBare, sortGoal);
        // The same order done the plain way: the ICU collation called for every comparison.
        UErrorCode status = U_ZERO_ERROR;
        UCollator *icu = ucol_open("en", &status);
        ucol_setStrength(icu, UCOL_SECONDARY);
        sqlite3_create_collation(
            bare, "ICU_EN", SQLITE_UTF8, icu, [](void *c, int n1, const void *a, int n2, const void *b) {
                UErrorCode st = U_ZERO_ERROR;
                return int(ucol_strcollUTF8(static_cast<UCollator *>(c), static_cast<const char *>(a), n1,
                                            static_cast<const char *>(b), n2, &st));
            });
        const double sortIcu = best(1,
                                    [&] { bareKeys(bare, "SELECT rowid FROM tabData ORDER BY Title COLLATE ICU_EN"); });
        report("sort by Title (bare: ICU per pair)", sort, sortIcu, sortGoal);

        // One grid page of 50 rows, not read before.
        QRandomGenerator rng(99);
        double page = 1e300, pageBare = 1e300;
        volatile int sink = 0;
        sqlite3_stmt *row = nullptr;
        check(bare, sqlite3_prepare_v2(bare, "SELECT * FROM tabData WHERE rowid = ?", -1, &row, nullptr));
        for (int i = 0; i < 20; ++i) {
            const int first = int(rng.bounded(rs->RecordCount() / 50)) * 50;
            page = std::min(page, best(1, [&] {
                                for (int r = first; r < first + 50; ++r)
                                    rs->rowValues(r);
                            }));
            pageBare = std::min(pageBare, best(1, [&] {
                                    for (int r = first; r < first + 50; ++r) {
                                        sqlite3_bind_int64(row, 1, rs->bookmarkAt(r));
                                        // Every value taken out in its own form, as a grid needs it.
                                        if (sqlite3_step(row) == SQLITE_ROW)
                                            for (int c = 0; c < sqlite3_column_count(row); ++c) {
                                                if (sqlite3_column_type(row, c) == SQLITE_TEXT)
                                                    sink = sink + sqlite3_column_bytes(row, c)
                                                           + int(*sqlite3_column_text(row, c));
                                                else
                                                    sink = sink + int(sqlite3_column_int64(row, c));
                                            }
                                        sqlite3_reset(row);
                                    }
                                }));
        }
        report("grid page of 50 rows", page, pageBare, 2);

        // The first save of a connection checks the catalogue in full first (the window's first
        // save, a scan's first batch); the bare figure is the engine's check of tabData alone,
        // and its quick check, which does not compare the index with the rows, beside it.
        const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
        int saved = 0;
        auto saveOne = [&](Recordset &set) {
            set.AddNew();
            set.setValue(QStringLiteral("LongName"), QStringLiteral("/first/%1/%2.mid").arg(stamp).arg(++saved));
            set.setValue(QStringLiteral("DiskVolume"), QStringLiteral("NEWDISK"));
            set.Update();
        };
        // The check runs in the background from the open on, and a state found sound is
        // stamped: the first save without a stamp right after the open waits for the rest of the
        // check; one a while after the open, or of a stamped state, waits for nothing.
        QTemporaryDir stamps;
        soundstamp::setFolder(stamps.path());
        auto clearStamps = [&] {
            for (const QString &f : QDir(stamps.path()).entryList(QDir::Files))
                QFile::remove(stamps.filePath(f));
        };
        auto firstSaveAfter = [&](int waitMs) {
            DataSource fresh;
            fresh.setDatabaseName(path);
            fresh.setRecordSource(QStringLiteral("tabData"));
            fresh.Refresh();
            QThread::msleep(ulong(waitMs));
            QElapsedTimer t;
            t.start();
            saveOne(*fresh.Recordset());
            return double(t.nsecsElapsed()) / 1e6;
        };
        clearStamps();
        const double firstSave = firstSaveAfter(0);
        clearStamps();
        const double laterSave = firstSaveAfter(int(firstSave * 1.5) + 500);
        const double stampedSave = firstSaveAfter(0);
        soundstamp::setFolder(QString());
        auto pragma = [&](const char *sql) {
            sqlite3_stmt *st = nullptr;
            check(bare, sqlite3_prepare_v2(bare, sql, -1, &st, nullptr));
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
            sqlite3_finalize(st);
        };
        const double integrityBare = best(3, [&] { pragma("PRAGMA integrity_check(tabData)"); });
        report("first save at the open, no stamp", firstSave, integrityBare, 0);
        report("first save after the check, no stamp", laterSave, integrityBare, 200);
        report("first save at the open, stamped", stampedSave, integrityBare, 200);
        const double quickBare = best(3, [&] { pragma("PRAGMA quick_check(tabData)"); });
        std::printf("    (bare quick_check(tabData) %.3f ms; the next saves of a connection check nothing)\n",
                    quickBare);
        saveOne(*rs);  // this connection's check, before the saves measured below

        // One AddNew + Update (mean of 1000, each its own transaction), in blocks of 50 taking
        // turns with the bare inserts, so that both meet the same journal and checkpoints.
        const qint64 run = QDateTime::currentMSecsSinceEpoch();
        sqlite3_stmt *ins = nullptr;
        check(bare,
              sqlite3_prepare_v2(bare, "INSERT INTO tabData (Title, LongName, DiskVolume, Tempo) VALUES (?,?,?,?)", -1,
                                 &ins, nullptr));
        std::vector<double> addTimes, addBareTimes;
        QElapsedTimer t;
        for (int block = 0; block < 20; ++block) {
            for (int i = block * 50; i < block * 50 + 50; ++i) {
                t.start();
                rs->AddNew();
                rs->setValue(QStringLiteral("Title"), QStringLiteral("Added %1").arg(i));
                rs->setValue(QStringLiteral("LongName"), QStringLiteral("/added/%1/%2.mid").arg(i).arg(run));
                rs->setValue(QStringLiteral("DiskVolume"), QStringLiteral("NEWDISK"));
                rs->setValue(QStringLiteral("Tempo"), 120);
                rs->Update();
                addTimes.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            for (int i = block * 50; i < block * 50 + 50; ++i) {
                t.start();
                const QByteArray title = "Bare " + QByteArray::number(i);
                const QByteArray name = "/bare/" + QByteArray::number(i) + "/" + QByteArray::number(run) + ".mid";
                sqlite3_bind_text(ins, 1, title.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ins, 2, name.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ins, 3, "NEWDISK", -1, SQLITE_STATIC);
                sqlite3_bind_int(ins, 4, 120);
                check(bare, sqlite3_step(ins), SQLITE_DONE);
                sqlite3_reset(ins);
                addBareTimes.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
        auto mean = [](const std::vector<double> &v) {
            return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
        };
        auto median = [](std::vector<double> v) {
            std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        report("AddNew + Update (median of 1000)", median(addTimes), median(addBareTimes), 1);
        const double add = mean(addTimes);
        const double addBare = mean(addBareTimes);
        report("AddNew + Update (mean; checkpoints)", add, addBare, 1);
        sqlite3_finalize(ins);
        sqlite3_finalize(row);
        sqlite3_close(bare);
        ucol_close(icu);
    } catch (const TvError &e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory of the measuring process %.1f MB (goal 200 MB)  %s\n", double(ru.ru_maxrss) / 1024.0,
                ru.ru_maxrss / 1024.0 <= 200 ? "met" : "MISSED");
    return 0;
}

}  // namespace
