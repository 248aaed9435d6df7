// A catalogue on a network share, or on a file system that cannot map files into shared
// memory (a FUSE mount with direct input and output), served by a real FUSE pass-through: it
// is opened with the journal's index in the program's own memory. The program uses it alone
// (another program is refused as locked), its own further opens share the one connection,
// and the command line says so once on standard error. A backup is taken through the
// connection that holds it, which the program's writes meanwhile go on using.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "platform/tverror.h"

#include "support/midibuilder.h"
#include "support/tempcatalogue.h"
#include "support/testmounts.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestSharedCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void catalogueWithoutSharedMemory_data();
    void catalogueWithoutSharedMemory();
    void backupThroughTheHoldingConnection();
};

namespace {

QString cli() { return qEnvironmentVariable("TV_BINARY_DIR") + QStringLiteral("/tunevault-cli"); }

struct Result {
    int code = -1;
    QString out;
    QString err;
};

Result run(const QStringList &args)
{
    QProcess p;
    p.start(cli(), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

void TestSharedCatalogue::initTestCase() { QVERIFY2(QFileInfo(cli()).isExecutable(), qPrintable(cli())); }

void TestSharedCatalogue::catalogueWithoutSharedMemory_data()
{
    QTest::addColumn<QString>("subtype");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("no shared memory maps (direct_io)") << "tvtest" << QStringList{"--writable", "--direct-io"};
    QTest::newRow("network share (SSHFS)") << "sshfs" << QStringList{"--writable"};
}

void TestSharedCatalogue::catalogueWithoutSharedMemory()
{
    QFETCH(QString, subtype);
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString songs = dir.filePath(QStringLiteral("songs"));
    const QString at = dir.filePath(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(songs) && QDir().mkpath(at));
    tv::createDatabase(folder + QStringLiteral("/tuneVAULT.mdb"));
    for (int i = 0; i < 5; ++i)
        tv::test::midi::writeFile(
            songs + QStringLiteral("/s%1.mid").arg(i),
            tv::test::midi::smf(0, 96,
                                {tv::test::midi::noteOn(0, 60, 90) + tv::test::midi::noteOff(0, 60, 96)
                                 + tv::test::midi::endOfTrack()}));
    tv::test::FuseShare share(folder, at, QStringLiteral("nas:/music"), subtype, options);
    if (!share.mounted())
        QSKIP(qPrintable(share.skipReason()));
    const QString path = at + QStringLiteral("/tuneVAULT.mdb");
    const QString notice = QStringLiteral(
                               "tunevault-cli: the catalogue '%1' lies on a network share or a file system without "
                               "shared memory: only this program can use it while it is open\n")
                               .arg(path);

    // Another program alone: it reads and writes the catalogue and says so once.
    const Result scan = run({"scan", songs, "--catalogue", path, "--volume", "TEST"});
    QVERIFY2(scan.code == 0, qPrintable(scan.out + scan.err));
    QCOMPARE(scan.err, notice);
    QVERIFY2(scan.out.startsWith(QStringLiteral("added: 5\n")), qPrintable(scan.out));

    {
        // This program: opened, and its further opens share the connection.
        tv::DatabasePtr db = tv::Database::open(path);
        QVERIFY(db->exclusiveUse());
        tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        QCOMPARE(rs->RecordCount(), 5);
        tv::test::TempCatalogue::addSong(*rs, QStringLiteral("Mine"));
        tv::DatabasePtr editor = tv::Database::open(path);
        QCOMPARE(editor.get(), db.get());
        QCOMPARE(editor->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 6);
        editor->Close();
        QVERIFY(db->isOpen());

        // Meanwhile another program is refused.
        const Result other = run({"find", "--catalogue", path});
        QCOMPARE(other.code, 1);
        QCOMPARE(other.err, QStringLiteral("tunevault-cli: %1: couldn't use the catalogue; it is currently locked by "
                                           "another program or process\n")
                                .arg(path));
        rs->Close();
        db->Close();
    }

    // Closed, the whole-file operations and the check work on it too.
    const Result repair = run({"repair", "--catalogue", path});
    QVERIFY2(repair.code == 0, qPrintable(repair.err));
    QString report;
    QVERIFY2(tv::checkIntegrity(path, &report), qPrintable(report));
    const Result find = run({"find", "--catalogue", path});
    QVERIFY2(find.code == 0, qPrintable(find.err));
    QCOMPARE(find.err, notice);
    QCOMPARE(find.out.count(QLatin1Char('\n')), 6);
}

// While the backup of a catalogue in exclusive use runs, a song stored through another open of
// the program (the same connection) is stored, and the backup holds it as well.
void TestSharedCatalogue::backupThroughTheHoldingConnection()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString at = dir.filePath(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(at));
    tv::createDatabase(folder + QStringLiteral("/tuneVAULT.mdb"));
    {
        tv::DatabasePtr db = tv::Database::open(folder + QStringLiteral("/tuneVAULT.mdb"));
        tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        db->BeginTrans();
        for (int i = 0; i < 200; ++i)
            tv::test::TempCatalogue::addSong(*rs, QStringLiteral("Song %1").arg(i));
        db->CommitTrans();
        rs->Close();
        db->Close();
    }
    tv::test::FuseShare share(folder, at, QStringLiteral("local"), QStringLiteral("tvtest"),
                              {QStringLiteral("--writable"), QStringLiteral("--direct-io")});
    if (!share.mounted())
        QSKIP(qPrintable(share.skipReason()));
    const QString path = at + QStringLiteral("/tuneVAULT.mdb");
    const QString backup = dir.filePath(QStringLiteral("backup.mdb"));
    {
        tv::DatabasePtr db = tv::Database::open(path);
        QVERIFY(db->exclusiveUse());
        int steps = 0;
        const bool done = db->backup(
            backup, false,
            [&](qint64, qint64) {
                if (++steps == 1) {
                    tv::DatabasePtr editor = tv::Database::open(path);
                    tv::RecordsetPtr rs = editor->OpenRecordset(QStringLiteral("tabData"));
                    tv::test::TempCatalogue::addSong(*rs, QStringLiteral("Stored meanwhile"));
                    rs->Close();
                    editor->Close();
                }
                return true;
            },
            4);
        QVERIFY(done);
        QVERIFY(steps > 1);
        QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 201);
        db->Close();
    }
    QString report;
    QVERIFY2(tv::checkIntegrity(backup, &report), qPrintable(report));
    tv::DatabasePtr copy = tv::Database::open(backup, true);
    QCOMPARE(copy->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 201);
}

QTEST_GUILESS_MAIN(TestSharedCatalogue)
#include "tst_sharedcatalogue.moc"
