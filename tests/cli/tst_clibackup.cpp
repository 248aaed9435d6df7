// Backups of a catalogue in use: through the engine's backup interface while another process
// stores 10,000 records (the backup holds exactly what was committed when it began, passes the
// integrity check and opens as a catalogue), `tunevault-cli backup` while `tunevault-cli scan`
// stores, and the refusals and stops that leave no file behind and never touch one.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "platform/tverror.h"

#include "support/clirun.h"
#include "support/midibuilder.h"
#include "support/tempcatalogue.h"
#include "support/testmounts.h"
#include "support/tmpfsmount.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

// The LongName of every record of the catalogue at path, through a connection of its own.
QSet<QString> storedNames(const QString &path)
{
    QSet<QString> names;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT LongName FROM tabData", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                names.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return names;
}

// The backup is a catalogue of the program: it passes the integrity check, opens, and takes a
// record (the soundness check of its tables runs before its first write).
void checkOpensAsCatalogue(const QString &path)
{
    QString report;
    QVERIFY2(checkIntegrity(path, &report), qPrintable(report));
    DatabasePtr db = Database::open(path);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    TempCatalogue::addSong(*rs, QStringLiteral("Written into the backup"));
    rs->Close();
    db->Close();
}

// The files of a folder, hidden ones too.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// tv_catalogueholder store: a second process that stores songs when told to.
struct Writer {
    QProcess p;
    qint64 stored = 0;
    bool start(const QString &path, int songs, int batch)
    {
        p.start(QStringLiteral(TV_CATALOGUE_HOLDER),
                {QStringLiteral("store"), path, QString::number(songs), QString::number(batch)});
        return p.waitForStarted() && line() == "ready\n";
    }
    QByteArray line()
    {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(30000))
                return {};
        return p.readLine();
    }
    // One more transaction, committed when this returns true.
    bool storeBatch()
    {
        p.write("\n");
        const QByteArray l = line();
        if (!l.startsWith("stored "))
            return false;
        stored = l.mid(7).trimmed().toLongLong();
        return true;
    }
    // Stores the rest at once and ends.
    bool finish()
    {
        p.closeWriteChannel();
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    ~Writer()
    {
        if (p.state() != QProcess::NotRunning) {
            p.closeWriteChannel();
            p.waitForFinished();
        }
    }
};

}  // namespace

class TestCliBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void holdsWhatWasCommittedWhenItBegan();
    void cliBackupWhileAScanStores();
    void refusals_data();
    void refusals();
    void stoppedLeavesNothing();
    void fullDiskLeavesNothing();
    void replacesOnlyWhenComplete();
};

void TestCliBackup::initTestCase() { QVERIFY2(QFileInfo(test::cliPath()).isExecutable(), qPrintable(test::cliPath())); }

// Another process stores 10,000 records, half before the backup begins and the rest one
// transaction between every two steps of the copy: the backup is the catalogue of its start.
void TestCliBackup::holdsWhatWasCommittedWhenItBegan()
{
    TempCatalogue cat;
    Writer writer;
    QVERIFY(writer.start(cat.path(), 10000, 100));
    while (writer.stored < 5000)
        QVERIFY(writer.storeBatch());
    const QSet<QString> before = storedNames(cat.path());
    QCOMPARE(before.size(), 5000);

    const QString backup = cat.folder() + QStringLiteral("/backup.mdb");
    int steps = 0;
    int storedDuring = 0;
    const bool done = backupDatabase(
        cat.path(), backup, false,
        [&](qint64 copied, qint64 total) {
            ++steps;
            if (copied < total && writer.stored < 10000 && writer.storeBatch())
                ++storedDuring;
            return true;
        },
        4);
    QVERIFY(done);
    // the copy has no journal of its own beside it, nor a work file left in the folder
    QCOMPARE(filesIn(cat.folder()).filter(QStringLiteral("backup")), QStringList{QStringLiteral("backup.mdb")});
    QVERIFY(writer.finish());
    QVERIFY2(storedDuring >= 10,
             qPrintable(QStringLiteral("%1 transactions in %2 steps").arg(storedDuring).arg(steps)));
    QCOMPARE(storedNames(cat.path()).size(), 10000);
    QCOMPARE(storedNames(backup).size(), before.size());
    QCOMPARE(storedNames(backup), before);
    checkOpensAsCatalogue(backup);
}

// The command line's backup in the middle of the command line's scan of 10,000 songs: the scan
// is held at the song after the first 9,000 of its folder (read through a share that answers
// for that file only when told) while the backup runs, with the records before it committed and
// its connection open. The backup holds exactly those records and is sound; the scan then goes
// on and stores every song.
void TestCliBackup::cliBackupWhileAScanStores()
{
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("tuneVAULT.mdb"));
    createDatabase(catalogue);
    const QString tree = dir.filePath(QStringLiteral("songs"));
    QVERIFY(QDir().mkpath(tree));
    // One folder, taken in name order: s… (9,000), then zhold.mid, then zz… (999)
    using namespace tv::test::midi;
    auto song = [](const QString &path, const QByteArray &title) {
        return writeFile(path, smf(0, 96, {meta(0x03, title) + endOfTrack()}));
    };
    for (int i = 0; i < 9000; ++i)
        QVERIFY(song(tree + QStringLiteral("/s%1.mid").arg(i), "Song " + QByteArray::number(i)));
    QVERIFY(song(tree + QStringLiteral("/zhold.mid"), "Held"));
    for (int i = 0; i < 999; ++i)
        QVERIFY(song(tree + QStringLiteral("/zz%1.mid").arg(i), "Later " + QByteArray::number(i)));
    const QString control = dir.filePath(QStringLiteral("control"));
    const QString at = dir.filePath(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(control) && QDir().mkpath(at));
    test::FuseShare share(tree, at, QStringLiteral("nas:/music"), QStringLiteral("sshfs"),
                          {QStringLiteral("--hold"), QStringLiteral("zhold.mid"), control});
    if (!share.mounted())
        QSKIP(qPrintable(share.skipReason()));
    QProcess scan;
    // One file after the other, so the files before the held one are all the walk has taken.
    scan.start(test::cliPath(), QStringList{"scan", at, "--catalogue", catalogue, "--serial"});
    QVERIFY(scan.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(control + QStringLiteral("/reached")), 60000);
    // the records of the 9,000 songs before it are committed at the next progress interval
    QTRY_COMPARE_WITH_TIMEOUT(storedNames(catalogue).size(), 9000, 30000);
    const QSet<QString> before = storedNames(catalogue);
    const QString backup = dir.filePath(QStringLiteral("backup.mdb"));
    const test::CliRun r = test::runCli({"backup", backup, "--catalogue", catalogue});
    QVERIFY2(r.exitCode == 0, r.stdErr.constData());
    QVERIFY(r.stdErr.isEmpty());
    QCOMPARE(scan.state(), QProcess::Running);
    QFile go(control + QStringLiteral("/go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    QVERIFY(scan.waitForFinished(120000));
    QCOMPARE(scan.exitCode(), 0);
    QCOMPARE(storedNames(backup), before);
    QCOMPARE(storedNames(catalogue).size(), 10000);
    checkOpensAsCatalogue(backup);
}

void TestCliBackup::refusals_data()
{
    QTest::addColumn<QString>("dest");     // in the catalogue's folder; "" none
    QTest::addColumn<QString>("message");  // the failure line's reason
    QTest::newRow("existing file") << "kept.mdb"
                                   << "file already exists; a backup never replaces a file";
    QTest::newRow("the catalogue") << "tuneVAULT.mdb"
                                   << "file already exists; a backup never replaces a file";
    QTest::newRow("its journal") << "tuneVAULT.mdb-wal"
                                 << "file already exists; a backup never replaces a file";
    QTest::newRow("no such folder") << "gone/backup.mdb"
                                    << "path not found";
}

// Refused with a failure line naming DEST and exit 1; nothing in the folder changes.
void TestCliBackup::refusals()
{
    QFETCH(QString, dest);
    QFETCH(QString, message);
    TempCatalogue cat;
    {
        DatabasePtr db = cat.open();
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        TempCatalogue::addSong(*rs, QStringLiteral("Kept"));
        // the catalogue stays open with its journal beside it
        QFile kept(cat.folder() + QStringLiteral("/kept.mdb"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("what was there");
        kept.close();
        const QStringList files = filesIn(cat.folder());
        const QString path = cat.folder() + QLatin1Char('/') + dest;
        const test::CliRun r = test::runCli({"backup", path, "--catalogue", cat.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.stdErr.startsWith("tunevault-cli: " + path.toUtf8() + ": " + message.toUtf8()),
                 r.stdErr.constData());
        QCOMPARE(filesIn(cat.folder()), files);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("what was there"));
        rs->Close();
        db->Close();
    }
    QCOMPARE(storedNames(cat.path()).size(), 1);
    // the engine refuses the catalogue and its journal even when asked to replace
    if (dest.startsWith(QLatin1String("tuneVAULT.mdb"))) {
        QVERIFY_THROWS_EXCEPTION(TvError, backupDatabase(cat.path(), cat.folder() + QLatin1Char('/') + dest, true));
        QCOMPARE(storedNames(cat.path()).size(), 1);
    }
}

// A stop from the progress leaves no file, and the file a replacing backup was to take the
// place of stays as it was.
void TestCliBackup::stoppedLeavesNothing()
{
    TempCatalogue cat;
    {
        DatabasePtr db = cat.open();
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        db->BeginTrans();
        for (int i = 0; i < 2000; ++i)
            TempCatalogue::addSong(*rs, QStringLiteral("Song %1").arg(i));
        db->CommitTrans();
    }
    QTemporaryDir out;
    const QString fresh = out.filePath(QStringLiteral("new.mdb"));
    const QString kept = out.filePath(QStringLiteral("kept.mdb"));
    QFile old(kept);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("what was there");
    old.close();
    for (const auto &[path, replace] : {std::pair{fresh, false}, std::pair{kept, true}}) {
        int calls = 0;
        QVERIFY(!backupDatabase(
            cat.path(), path, replace, [&](qint64, qint64) { return ++calls < 2; }, 8));
        QCOMPARE(calls, 2);
    }
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("kept.mdb")});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("what was there"));
}

// A disk too small for the backup: the failure is reported and nothing is left on it.
void TestCliBackup::fullDiskLeavesNothing()
{
    TempCatalogue cat;
    {
        DatabasePtr db = cat.open();
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        db->BeginTrans();
        for (int i = 0; i < 4000; ++i)
            TempCatalogue::addRecord(*rs, {{QStringLiteral("Title"), QStringLiteral("Song %1").arg(i)},
                                           {QStringLiteral("LongName"), QStringLiteral("/music/%1.mid").arg(i)},
                                           {QStringLiteral("Comments"), QString(400, QLatin1Char('x'))}});
        db->CommitTrans();
    }
    QTemporaryDir dir;
    test::TmpfsMount small(dir.filePath(QStringLiteral("small")), "size=256k");
    if (!small.mounted())
        QSKIP(qPrintable(test::TmpfsMount::skipReason()));
    const QString backup = dir.filePath(QStringLiteral("small/backup.mdb"));
    const test::CliRun r = test::runCli({"backup", backup, "--catalogue", cat.path()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.stdErr.startsWith("tunevault-cli: " + backup.toUtf8() + ": "), r.stdErr.constData());
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("small"))), QStringList());
}

// Asked to replace, a backup takes the place of the file there only once it is whole; never
// one with a journal beside it, which may be a catalogue in use.
void TestCliBackup::replacesOnlyWhenComplete()
{
    TempCatalogue cat;
    TempCatalogue other(QStringLiteral("other.mdb"));
    {
        DatabasePtr db = cat.open();
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        TempCatalogue::addSong(*rs, QStringLiteral("New"));
    }
    QTemporaryDir out;
    const QString old = out.filePath(QStringLiteral("old.mdb"));
    QFile f(old);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("an old backup");
    f.close();
    QVERIFY(backupDatabase(cat.path(), old, true));
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("old.mdb")});
    QCOMPARE(storedNames(old), QSet<QString>{QStringLiteral("/music/New.mid")});

    DatabasePtr inUse = other.open();
    RecordsetPtr rs = inUse->OpenRecordset(QStringLiteral("tabData"));
    TempCatalogue::addSong(*rs, QStringLiteral("Other"));
    QVERIFY(QFile::exists(other.path() + QStringLiteral("-wal")));
    QVERIFY_THROWS_EXCEPTION(TvError, backupDatabase(cat.path(), other.path(), true));
    rs->Close();
    inUse->Close();
    QCOMPARE(storedNames(other.path()), QSet<QString>{QStringLiteral("/music/Other.mid")});
}

QTEST_MAIN(TestCliBackup)
#include "tst_clibackup.moc"
