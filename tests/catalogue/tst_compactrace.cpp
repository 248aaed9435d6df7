// Repair and compact against a real second writer: tunevault-cli scan started before, during and
// after the copy of a catalogue big enough for the copy to take a while. Every run ends with a
// sound catalogue under its own name that holds every record the scan reported stored, and no
// record it did not. Beside it, a connection whose file was moved, replaced or deleted under it
// stores nothing more.

#include "app/scriptedprompts.h"
#include "catalogue/compact.h"
#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "platform/tverror.h"

#include "support/engineconnection.h"
#include "support/midibuilder.h"
#include "support/scanvolume.h"
#include "support/tempcatalogue.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <sqlite3.h>

#include <optional>
#include <thread>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

QString cli() { return qEnvironmentVariable("TV_BINARY_DIR") + QStringLiteral("/tunevault-cli"); }

// One value of a query on the catalogue, through a connection of its own.
qint64 scalar(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    qint64 v = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return v;
}

qint64 rowsOn(const QString &path, const QString &disk)
{
    return scalar(path, "SELECT count(*) FROM tabData WHERE DiskVolume = '" + disk.toUtf8() + "'");
}

// rows records in one transaction, a third of them deleted again so that compacting has
// something to do.
void fill(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db,
                                "INSERT INTO tabData (DiskVolume, PfadFileName, LongName, FileSize, Title, Author, "
                                "Tempo, Length, Comments) VALUES ('BASE', ?1, '/music/base/' || ?1, 4711, "
                                "'Song number ' || ?1, 'Some Author', 120, 96000, 'a comment of some length')",
                                -1, &s, nullptr),
             SQLITE_OK);
    for (int i = 0; i < rows; ++i) {
        const QByteArray name = QByteArray::number(i) + ".mid";
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(s), SQLITE_DONE);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    QCOMPARE(sqlite3_exec(db, "DELETE FROM tabData WHERE rowid % 3 = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

struct Trial {
    int delayMs = 0;       // the scan's start after the compact's (negative: before it)
    qint64 compactMs = 0;  // how long the compact ran
    qint64 scanStart = 0;  // the scan's start and end, in ms from the compact's start
    qint64 scanEnd = 0;
    bool compacted = false;  // "Compacting done"
    QString compactMessage;
    int scanCode = -1;
    qint64 reported = 0;  // "added: N"
    QString scanOut;
};

}  // namespace

class TestCompactRace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scanDuringCompactLosesNothing();
    void replacedFileTakesNoWrites_data();
    void replacedFileTakesNoWrites();
    void replacedDuringATransaction_data();
    void replacedDuringATransaction();

private:
    // A copy of the big catalogue compacted, with a scan started delayMs after the compact
    // (before it when negative; no scan without a delay).
    Trial runTrial(int index, std::optional<int> delayMs);

    QTemporaryDir m_dir;
    QString m_base;  // the big catalogue every trial starts from
    QString m_tree;  // the songs the scan adds
    int m_songs = 40;
    qint64 m_baseRows = 0;
};

void TestCompactRace::initTestCase()
{
    QVERIFY2(QFileInfo(cli()).isExecutable(), qPrintable(cli()));
    m_base = m_dir.filePath(QStringLiteral("base.mdb"));
    createDatabase(m_base);
    fill(m_base, 150000);
    m_baseRows = scalar(m_base, "SELECT count(*) FROM tabData");
    QCOMPARE(m_baseRows, 100000);
    m_tree = m_dir.filePath(QStringLiteral("songs"));
    for (int i = 0; i < m_songs; ++i) {
        const QString folder = m_tree + QStringLiteral("/f%1").arg(i % 4);
        QVERIFY(QDir().mkpath(folder));
        using namespace tv::test::midi;
        QVERIFY(writeFile(folder + QStringLiteral("/s%1.mid").arg(i),
                          smf(0, 96,
                              {meta(0x03, "Song " + QByteArray::number(i)) + noteOn(0, 60, 90) + noteOff(0, 60, 96)
                               + endOfTrack()})));
    }
}

Trial TestCompactRace::runTrial(int index, std::optional<int> delayMs)
{
    Trial t;
    t.delayMs = delayMs.value_or(0);
    const QString folder = m_dir.filePath(QStringLiteral("trial%1").arg(index));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/tuneVAULT.mdb");
    if (!QFile::copy(m_base, path))
        return t;
    const QString disk = test::scanDiskName(m_tree, QStringLiteral("T%1").arg(index));

    QElapsedTimer clock;
    clock.start();
    qint64 compactStart = 0, scanStart = 0;
    QProcess scan;
    auto startScan = [&] {
        scanStart = clock.elapsed();
        scan.start(cli(), QStringList{"scan", m_tree, "--catalogue", path} + test::volumeArgs(m_tree, disk));
        scan.waitForStarted();
    };
    ScriptedPrompts prompts;
    auto compact = [&] {
        QElapsedTimer own;
        own.start();
        CompactTuneVault(path, prompts, CompactCalls());
        t.compactMs = own.elapsed();
    };
    std::thread worker;
    if (delayMs && *delayMs < 0) {
        startScan();
        QThread::msleep(ulong(-*delayMs));
        compactStart = clock.elapsed();
        worker = std::thread(compact);
    } else {
        worker = std::thread(compact);
        if (delayMs) {
            QThread::msleep(ulong(*delayMs));
            startScan();
        }
    }
    if (delayMs) {
        scan.waitForFinished(60000);
        t.scanEnd = clock.elapsed() - compactStart;
        t.scanStart = scanStart - compactStart;
    }
    worker.join();
    if (delayMs) {
        t.scanCode = scan.exitStatus() == QProcess::NormalExit ? scan.exitCode() : -1;
        t.scanOut = QString::fromUtf8(scan.readAllStandardOutput() + scan.readAllStandardError());
    }
    static const QRegularExpression added(QStringLiteral("^added: (\\d+)$"), QRegularExpression::MultilineOption);
    const auto m = added.match(t.scanOut);
    t.reported = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    t.compactMessage = prompts.count() ? prompts.last().text : QString();
    t.compacted = t.compactMessage == QLatin1String("Compacting done");
    return t;
}

void TestCompactRace::scanDuringCompactLosesNothing()
{
    // The length of a compact alone sets the delays: before it, across it, after it.
    const Trial alone = runTrial(0, std::nullopt);
    QVERIFY2(alone.compacted, qPrintable(alone.compactMessage));
    const int length = int(qMax<qint64>(alone.compactMs, 50));
    // Before: the scan (some 40 ms from start to end) still has the catalogue open, or has
    // just closed it, when the compact begins; then across the compact and after it.
    QList<int> at{-120, -40, -28, -20, -14, -8, -3};
    for (double f : {0.0,  0.03, 0.07, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5,
                     0.55, 0.6,  0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1.0, 1.1,  1.3})
        at << int(f * length);
    int compacted = 0, refused = 0, scansWhole = 0, scansRefused = 0, overlapped = 0;
    QStringList table;
    for (int i = 0; i < at.size(); ++i) {
        const Trial t = runTrial(i + 1, at[i]);
        const QString path = m_dir.filePath(QStringLiteral("trial%1/tuneVAULT.mdb").arg(i + 1));
        const QString disk = test::scanDiskName(m_tree, QStringLiteral("T%1").arg(i + 1));
        const QString what = QStringLiteral(
                                 "trial %1, scan from %2 to %3 ms of a %4 ms compact: %5 / scan exit %6, added %7")
                                 .arg(i + 1)
                                 .arg(t.scanStart)
                                 .arg(t.scanEnd)
                                 .arg(t.compactMs)
                                 .arg(t.compactMessage)
                                 .arg(t.scanCode)
                                 .arg(t.reported);
        table << what;
        QString report;
        QVERIFY2(checkIntegrity(path, &report), qPrintable(what + QStringLiteral("\n") + report));
        // Every record the scan reported stored is there, and nothing it did not report.
        QVERIFY2(rowsOn(path, disk) == t.reported,
                 qPrintable(what + QStringLiteral(": %1 stored\n").arg(rowsOn(path, disk)) + t.scanOut));
        QCOMPARE(rowsOn(path, QStringLiteral("BASE")), m_baseRows);
        QVERIFY(!QFile::exists(QFileInfo(path).absolutePath() + QStringLiteral("/tuneVAULT.NEW")));
        if (t.compacted) {
            ++compacted;
            const QString backup = QFileInfo(path).absolutePath() + QStringLiteral("/tuneVAULT.BAK");
            QVERIFY2(checkIntegrity(backup, &report), qPrintable(what + QStringLiteral("\n") + report));
            QCOMPARE(rowsOn(backup, QStringLiteral("BASE")), m_baseRows);
        } else {
            ++refused;
            QVERIFY2(t.compactMessage.contains(QStringLiteral("in use")), qPrintable(what));
        }
        if (t.scanCode == 0 && t.reported == m_songs)
            ++scansWhole;
        else
            ++scansRefused;
        if (t.scanStart < t.compactMs && t.scanEnd > 0)
            ++overlapped;  // the scan ran, or waited, while the catalogue was held
    }
    qInfo().noquote() << table.join(QLatin1Char('\n'));
    qInfo("%d trials: compact done %d, refused %d; scans stored whole %d, refused %d; started within the compact %d",
          int(at.size()), compacted, refused, scansWhole, scansRefused, overlapped);
    // The delays did reach into the compact: most scans started while it ran.
    QVERIFY(overlapped >= at.size() / 2);
}

void TestCompactRace::replacedFileTakesNoWrites_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("write");
    for (const char *change : {"moved", "replaced", "deleted"})
        for (const char *write : {"transaction", "add", "delete", "execute"})
            QTest::addRow("%s, %s", change, write) << QString::fromLatin1(change) << QString::fromLatin1(write);
}

void TestCompactRace::replacedFileTakesNoWrites()
{
    QFETCH(QString, change);
    QFETCH(QString, write);
    TempCatalogue cat;
    {
        auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"));
        TempCatalogue::addSong(*rs, QStringLiteral("Before"));
    }
    DatabasePtr db = Database::open(cat.path());
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    QCOMPARE(rs->RecordCount(), 1);

    const QString moved = cat.folder() + QStringLiteral("/moved.mdb");
    const QString other = cat.folder() + QStringLiteral("/other.mdb");
    if (change == QLatin1String("moved")) {
        QVERIFY(QFile::rename(cat.path(), moved));
    } else if (change == QLatin1String("replaced")) {
        createDatabase(other);
        QVERIFY(QFile::rename(cat.path(), moved));
        QVERIFY(QFile::rename(other, cat.path()));
    } else {
        QVERIFY(QFile::remove(cat.path()));
    }

    try {
        if (write == QLatin1String("transaction")) {
            db->BeginTrans();
            TempCatalogue::addSong(*rs, QStringLiteral("After"));
            db->CommitTrans();
        } else if (write == QLatin1String("add")) {
            TempCatalogue::addSong(*rs, QStringLiteral("After"));
        } else if (write == QLatin1String("delete")) {
            rs->MoveFirst();
            rs->Delete();
        } else {
            db->Execute(QStringLiteral("DELETE FROM tabData"));
        }
        QFAIL("the write went through");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), int(err::kDatabaseNotFound));
        QVERIFY2(e.description().contains(QStringLiteral("was moved, replaced or deleted while it was open")),
                 qPrintable(e.description()));
    }
    db->Close();
    // The file the connection had open is as it was; the one now under the name is untouched.
    if (change != QLatin1String("deleted")) {
        QCOMPARE(scalar(moved, "SELECT count(*) FROM tabData"), 1);
        QCOMPARE(scalar(moved, "SELECT count(*) FROM tabData WHERE Title = 'Before'"), 1);
    }
    if (change == QLatin1String("replaced"))
        QCOMPARE(scalar(cat.path(), "SELECT count(*) FROM tabData"), 0);
}

void TestCompactRace::replacedDuringATransaction_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("spill");  // pages go to the log while records are written, not only at the commit
    for (const char *change : {"moved", "replaced", "deleted"})
        for (const bool spill : {false, true})
            QTest::addRow("%s, %s", change, spill ? "pages written before the commit" : "pages written at the commit")
                << QString::fromLatin1(change) << spill;
}

// The file is moved, replaced (cp other new; mv new cat) or deleted after the transaction
// began and records were written into it: the commit, or the write that would put pages into
// the log, is refused with 3024; the file now under the name is as the other program left it
// (sound, its own records only), the file moved away keeps what it held before.
void TestCompactRace::replacedDuringATransaction()
{
    QFETCH(QString, change);
    QFETCH(bool, spill);
    TempCatalogue cat;
    {
        auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"));
        TempCatalogue::addSong(*rs, QStringLiteral("Before"));
    }
    TempCatalogue other(QStringLiteral("other.mdb"));
    {
        auto rs = other.open()->OpenRecordset(QStringLiteral("tabData"));
        for (int i = 0; i < 3; ++i)
            TempCatalogue::addSong(*rs, QStringLiteral("Other %1").arg(i));
    }
    const QString moved = cat.folder() + QStringLiteral("/moved.mdb");
    const QString copy = cat.folder() + QStringLiteral("/new.mdb");
    DatabasePtr db = Database::open(cat.path());
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    if (spill)
        QCOMPARE(sqlite3_exec(tv::test::engineConnection(*db), "PRAGMA cache_size = 2", nullptr, nullptr, nullptr),
                 SQLITE_OK);
    const QString padding(300, QLatin1Char('x'));
    bool refused = false;
    try {
        db->BeginTrans();
        for (int i = 0; i < 200; ++i)
            TempCatalogue::addRecord(
                *rs, {{QStringLiteral("Title"), QStringLiteral("During")},
                      {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")},
                      {QStringLiteral("LongName"), QStringLiteral("/music/During %1 %2.mid").arg(i).arg(padding)}});
        if (change == QLatin1String("moved")) {
            QVERIFY(QFile::rename(cat.path(), moved));
        } else if (change == QLatin1String("replaced")) {
            QVERIFY(QFile::copy(other.path(), copy));
            QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(cat.path()).constData()), 0);
        } else {
            QVERIFY(QFile::remove(cat.path()));
        }
        for (int i = 0; i < 200; ++i)
            TempCatalogue::addRecord(
                *rs, {{QStringLiteral("Title"), QStringLiteral("After")},
                      {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")},
                      {QStringLiteral("LongName"), QStringLiteral("/music/After %1 %2.mid").arg(i).arg(padding)}});
        db->CommitTrans();
    } catch (const TvError &e) {
        refused = true;
        QCOMPARE(e.number(), int(err::kDatabaseNotFound));
        QVERIFY2(e.description().contains(QStringLiteral("was moved, replaced or deleted while it was open")),
                 qPrintable(e.description()));
    }
    QVERIFY2(refused, "the commit went through");
    rs->Close();
    db->Close();
    if (change == QLatin1String("moved")) {
        QCOMPARE(scalar(moved, "SELECT count(*) FROM tabData"), 1);
        QCOMPARE(scalar(moved, "SELECT count(*) FROM tabData WHERE Title = 'Before'"), 1);
    }
    if (change == QLatin1String("replaced")) {
        QVERIFY(checkIntegrity(cat.path()));
        QCOMPARE(scalar(cat.path(), "SELECT count(*) FROM tabData"), 3);
        QCOMPARE(scalar(cat.path(), "SELECT count(*) FROM tabData WHERE Title LIKE 'Other %'"), 3);
    } else {
        QVERIFY(!QFile::exists(cat.path() + QStringLiteral("-wal")));  // nothing for a later file of the name
    }
}

QTEST_GUILESS_MAIN(TestCompactRace)
#include "tst_compactrace.moc"
