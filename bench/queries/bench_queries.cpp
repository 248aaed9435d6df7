// tunevault-cli's find, disks and duplicates on a large catalogue, each run as the real program
// with its output to /dev/null, against the bare SQLite query of the same records in the same
// run. Prints each command's wall time, records per second, peak memory (the child's own peak
// resident size) and the ratio to the bare query.
//
//   bench_queries CATALOGUE
//
// Make the catalogue with bench_catalogue (bench_catalogue 2000000 big.mdb).
//
// Last, `tunevault-cli scan` of 100 new songs into the catalogue: the first run with no stamp of
// a state found sound (it checks the catalogue in full), then two more, each with the stamp the
// run before left, against the same scan into an empty catalogue.

#include "catalogue/database.h"
#include "catalogue/recordquery.h"
#include "export/diskmap.h"
#include "export/recordwriter.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Measures the command line program from outside and the same selection through SQLite from
// inside. main takes the bare time and the record count first, since line needs both; best then
// repeats runChild, which forks, executes the program and collects its time, peak memory and exit
// status. bareQuery opens a connection of its own for each call, so no statement or page cache of
// SQLite's carries over between measurements. jsonWriters stands apart: it compares two ways of
// writing JSON within this process.
struct ChildRun {
    double ms = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs the program with args, its standard output to /dev/null; its time and peak memory.
ChildRun runChild(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    // The pointers lead into the strings of args, which outlive the call; building the list before
    // the fork leaves the child only system calls to make.
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer t;
    // Started before the fork, so the time includes starting the program and its exit.
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves the output buffers copied from the parent
        // unflushed, and the status 127 makes line print FAILED.
        _exit(127);
    }
    ChildRun r;
    struct rusage usage {};
    // wait4 gives the usage of this one child; getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children waited for so far.
    wait4(pid, &r.status, 0, &usage);
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.peakKb = usage.ru_maxrss;
    return r;
}

// The bare query: every column of every matching row stepped through and read as text.
double bareQuery(const QString &catalogue, const char *sql, long *rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(catalogue.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    long n = 0;
    size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            sqlite3_column_text(s, c);
            bytes += size_t(sqlite3_column_bytes(s, c));
        }
        ++n;
    }
    sqlite3_finalize(s);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    *rows = n;
    return ms + double(bytes % 2) * 0;  // bytes read keep the loop from being optimised away
}

long count(const QString &catalogue, const char *sql)
{
    long rows = 0;
    bareQuery(catalogue, sql, &rows);
    return rows;
}

ChildRun best(int n, const std::vector<std::string> &args)
{
    ChildRun b;
    b.ms = 1e300;
    for (int i = 0; i < n; ++i) {
        const ChildRun r = runChild(args);
        // The whole run is kept, so the peak memory and status printed belong to the fastest run
        // and are not each the best of several.
        if (r.ms < b.ms)
            b = r;
    }
    return b;
}

void line(const char *what, const ChildRun &r, long records, double bareMs)
{
    std::printf("%-44s %9.0f ms  %10.0f records/s  peak %6.1f MB", what, r.ms, records / (r.ms / 1000.0),
                r.peakKb / 1024.0);
    if (bareMs > 0)
        std::printf("   bare %8.0f ms  ratio %4.2f", bareMs, r.ms / bareMs);
    std::printf("%s\n", WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0 ? "" : "   FAILED");
}

// The JSON lines of the first n records, written by the program's writer and by Qt's JSON
// classes from the same values, in this process: milliseconds each.
void jsonWriters(const QString &catalogue, int n)
{
    const tv::DatabasePtr db = tv::Database::open(catalogue, true);
    std::vector<std::vector<QByteArray>> texts;
    std::vector<std::vector<tv::RecordCell>> rows;
    QList<tv::FieldDef> fields;
    {
        tv::RecordQuery q = db->openQuery(QStringLiteral("tabData"));
        fields = q.fields();
        while (int(rows.size()) < n && q.next()) {
            std::vector<QByteArray> t;
            std::vector<tv::RecordCell> r;
            for (int i = 0; i < fields.size(); ++i) {
                tv::RecordCell c = q.cell(i);
                t.push_back(c.text.toByteArray());
                r.push_back(c);
            }
            texts.push_back(std::move(t));
            rows.push_back(std::move(r));
        }
    }
    for (size_t k = 0; k < rows.size(); ++k)
        for (size_t i = 0; i < rows[k].size(); ++i)
            rows[k][i].text = texts[k][i];
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const tv::DiskMap none({});
    QElapsedTimer t;
    t.start();
    auto writer = tv::makeRecordWriter(tv::RecordFormat::Json, sink, none);
    writer->begin(fields);
    for (const auto &r : rows)
        writer->record(r.data());
    writer->end();
    const double own = double(t.nsecsElapsed()) / 1e6;
    QByteArray out;
    t.restart();
    for (const auto &r : rows) {
        QJsonObject o;
        for (int i = 0; i < fields.size(); ++i) {
            const tv::RecordCell &c = r[size_t(i)];
            if (c.kind == tv::RecordCell::Null)
                o.insert(fields[i].name, QJsonValue());
            else if (c.kind == tv::RecordCell::Integer)
                o.insert(fields[i].name, c.integer);
            else if (c.kind == tv::RecordCell::Real)
                o.insert(fields[i].name, c.real);
            else
                o.insert(fields[i].name, QString::fromUtf8(c.text));
        }
        o.insert(QStringLiteral("Connected"), false);
        out += QJsonDocument(o).toJson(QJsonDocument::Compact);
        out += '\n';
    }
    const double qt = double(t.nsecsElapsed()) / 1e6;
    std::printf("JSON lines of %zu records in-process: own writer %.0f ms (%.0f records/s), QJsonDocument %.0f ms "
                "(%.0f records/s), %.1fx\n",
                rows.size(), own, rows.size() / (own / 1000), qt, rows.size() / (qt / 1000), qt / own);
}

// 100 small songs in a folder of their own below root; its path.
std::string songFolder(const QString &root, const QString &name)
{
    const QString dir = root + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    for (int i = 0; i < 100; ++i) {
        const QByteArray title = "Song " + QByteArray::number(i);
        QByteArray t = QByteArray("\x00\xFF\x03", 3) + char(title.size()) + title;
        for (int n = 0; n < 40; ++n)
            t += QByteArray("\x00\x90\x3C\x64\x60\x80\x3C\x00", 8);
        t += QByteArray("\x00\xFF\x2F\x00", 4);
        const quint32 len = quint32(t.size());
        QByteArray song("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk", 18);
        song += char(len >> 24);
        song += char(len >> 16);
        song += char(len >> 8);
        song += char(len);
        QFile f(dir + QStringLiteral("/Song %1.mid").arg(i, 3, 10, QLatin1Char('0')));
        if (f.open(QIODevice::WriteOnly))
            f.write(song + t);
    }
    return QFile::encodeName(dir).toStdString();
}

// tunevault-cli scan of 100 songs into the catalogue, with its stamps in a cache folder of the
// benchmark's own.
void scans(const std::string &cli, const std::string &cat)
{
    QTemporaryDir work;
    const QString cache = work.filePath(QStringLiteral("cache"));
    setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
    const std::string empty = QFile::encodeName(work.filePath(QStringLiteral("empty.mdb"))).toStdString();
    runChild({cli, "create", empty});
    const std::string volume = "BENCH" + std::to_string(getpid());
    auto scan = [&](const std::string &catalogue, const char *folder) {
        return runChild({cli, "scan", songFolder(work.path(), QString::fromLatin1(folder)), "--catalogue", catalogue,
                         "--volume", volume});
    };
    const ChildRun intoEmpty = scan(empty, "e1");
    const ChildRun intoEmptyAgain = scan(empty, "e2");
    const double emptyMs = std::min(intoEmpty.ms, intoEmptyAgain.ms);
    QDir(cache).removeRecursively();
    line("scan of 100 songs, empty catalogue", intoEmptyAgain.ms < intoEmpty.ms ? intoEmptyAgain : intoEmpty, 100, 0);
    line("scan of 100 songs, no stamp (full check)", scan(cat, "s1"), 100, emptyMs);
    line("scan of 100 songs, stamped", scan(cat, "s2"), 100, emptyMs);
    line("scan of 100 songs, stamped again", scan(cat, "s3"), 100, emptyMs);
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || !QFile::exists(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: bench_queries CATALOGUE   (make one with bench_catalogue 2000000 FILE)\n");
        return 2;
    }
    const QString catalogue = QString::fromLocal8Bit(argv[1]);
    const std::string cat = argv[1];
    const std::string cli = TV_CLI_PATH;
    const long all = count(catalogue, "SELECT rowid FROM tabData");
    std::printf("catalogue: %ld records\n", all);
    long rows = 0;

    const double bareAll = bareQuery(catalogue, "SELECT * FROM tabData ORDER BY rowid", &rows);
    line("find, no criteria, json", best(3, {cli, "find", "--catalogue", cat}), all, bareAll);
    line("find, no criteria, csv", best(3, {cli, "find", "--catalogue", cat, "--format", "csv"}), all, bareAll);

    long found = 0;
    const double barePrefix = std::min(
        bareQuery(catalogue, "SELECT * FROM tabData WHERE Title LIKE 'Love%' ORDER BY rowid", &found),
        bareQuery(catalogue, "SELECT * FROM tabData WHERE Title LIKE 'Love%' ORDER BY rowid", &found));
    line("find \"[Title] Like 'Love*'\", json", best(3, {cli, "find", "[Title] Like 'Love*'", "--catalogue", cat}),
         found, barePrefix);
    const double bareAccent = std::min(
        bareQuery(catalogue, "SELECT * FROM tabData WHERE Title LIKE 'Über%' ORDER BY rowid", &found),
        bareQuery(catalogue, "SELECT * FROM tabData WHERE Title LIKE 'Über%' ORDER BY rowid", &found));
    line("find \"[Title] Like 'Über*'\", json", best(3, {cli, "find", "[Title] Like 'Über*'", "--catalogue", cat}),
         found, bareAccent);

    const double bareDisks = bareQuery(
        catalogue, "SELECT DiskVolume, count(*), total(FileSize), max(LastDate) FROM tabData GROUP BY DiskVolume",
        &rows);
    line("disks", best(3, {cli, "disks", "--catalogue", cat}), all, bareDisks);
    line("duplicates (by facts: no disk mounted)", best(1, {cli, "duplicates", "--catalogue", cat}), all, 0);
    scans(cli, cat);  // before the in-process writers, whose pages a forked child's peak would count
    jsonWriters(catalogue, 200000);
    return 0;
}
