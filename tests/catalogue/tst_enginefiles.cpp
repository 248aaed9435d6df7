// Catalogue files that cannot be used as they are (missing, foreign, damaged, locked,
// read-only) give clear errors; repair recovers a damaged file; compaction copies it.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "platform/tverror.h"
#include "support/tempcatalogue.h"

#include <QtTest>
#include <sqlite3.h>
#include <unistd.h>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

int openError(const QString &path, bool readOnly = false)
{
    try {
        Database::open(path, readOnly);
    } catch (const TvError &e) {
        return e.number();
    }
    return 0;
}

void fill(const QString &path, int rows)
{
    auto db = Database::open(path);
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    db->BeginTrans();
    for (int i = 0; i < rows; ++i)
        TempCatalogue::addRecord(*rs, {{"Title", QStringLiteral("Song %1 ").arg(i) + QString(100, QLatin1Char('t'))},
                                       {"LongName", QStringLiteral("/m/%1.mid").arg(i)},
                                       {"DiskVolume", "D"},
                                       {"Comments", QString(200, QLatin1Char('c'))}});
    db->CommitTrans();
}

int countRows(const QString &path)
{
    return Database::open(path)->OpenRecordset(QStringLiteral("tabData"))->RecordCount();
}

// Overwrites len bytes at offset with garbage.
void damage(const QString &path, qint64 offset, int len)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    f.write(QByteArray(len, '\xA5'));
}

}  // namespace

class TestEngineFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setBusyTimeout(100); }
    void missingFile();
    void foreignFiles_data();
    void foreignFiles();
    void damagedPagesGiveErrorsNotCrashes();
    void repairRecoversDamagedFile();
    void repairLeavesSoundFileAsItIs();
    void repairRefusesWhatIsNoCatalogue();
    void lockedForReading();
    void lockedForWriting();
    void readOnlyOpen();
    void readOnlyFileByPermissions();
    void readOnlyWithoutRoomForTheJournalIndex();
    void compactCopiesIntoWorkFile();
    void integrityCheck();
};

void TestEngineFiles::missingFile()
{
    QTemporaryDir dir;
    QCOMPARE(openError(dir.filePath(QStringLiteral("none.mdb"))), err::DatabaseNotFound);
    QCOMPARE(openError(QString()), err::DatabaseNotFound);
    // Opening never creates the file.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.mdb"))));
}

void TestEngineFiles::foreignFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("this is no catalogue\n").repeated(300);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("midi file") << QByteArray("MThd\0\0\0\x06\0\x01\0\x02\x01\xe0", 14).repeated(100);
}

void TestEngineFiles::foreignFiles()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.mdb"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QCOMPARE(openError(path), err::NotADatabase);
    // The file is left as it was.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
    QCOMPARE(openError(dir.path()), err::NotADatabase);   // a folder
}

void TestEngineFiles::damagedPagesGiveErrorsNotCrashes()
{
    TempCatalogue cat;
    fill(cat.path(), 2000);
    const qint64 size = QFileInfo(cat.path()).size();
    damage(cat.path(), size / 2, 8192);
    int error = 0;
    try {
        auto db = Database::open(cat.path());
        auto rs = db->OpenRecordset(QStringLiteral("tabData"));
        for (int i = 0; i < rs->RecordCount(); ++i)
            rs->rowValues(i);
        rs->setSort(QStringLiteral("[Title] Asc"));
        rs->OpenRecordset();
    } catch (const TvError &e) {
        error = e.number();
    }
    QCOMPARE(error, err::DatabaseCorrupt);
    QVERIFY(!CheckIntegrity(cat.path()));
}

void TestEngineFiles::repairRecoversDamagedFile()
{
    TempCatalogue cat;
    fill(cat.path(), 2000);
    const qint64 size = QFileInfo(cat.path()).size();
    damage(cat.path(), size / 2, 8192);
    RepairDatabase(cat.path());
    QString report;
    QVERIFY2(CheckIntegrity(cat.path(), &report), qPrintable(report));
    const int kept = countRows(cat.path());
    QVERIFY2(kept > 1500 && kept < 2000, qPrintable(QString::number(kept)));
    // The repaired file is a full catalogue again: its index still refuses duplicates.
    auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"));
    rs->MoveFirst();
    const QString longName = rs->Value("LongName").toString();
    rs->AddNew();
    rs->setValue("LongName", longName);
    rs->setValue("DiskVolume", QStringLiteral("D"));
    try {
        rs->Update();
        QFAIL("duplicate accepted");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::Duplicate);
    }
    QStringList left = QDir(cat.folder()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("tuneVAULT.mdb-wal"));
    left.removeAll(QStringLiteral("tuneVAULT.mdb-shm"));
    QCOMPARE(left, QStringList{QStringLiteral("tuneVAULT.mdb")});
}

void TestEngineFiles::repairLeavesSoundFileAsItIs()
{
    TempCatalogue cat;
    fill(cat.path(), 10);
    RepairDatabase(cat.path());
    QCOMPARE(countRows(cat.path()), 10);
    QVERIFY(CheckIntegrity(cat.path()));
}

void TestEngineFiles::repairRefusesWhatIsNoCatalogue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.mdb"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z'));
    f.close();
    try {
        RepairDatabase(path);
        QFAIL("repaired");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::NotADatabase);
    }
    QCOMPARE(QFileInfo(path).size(), 4096);
    try {
        RepairDatabase(dir.filePath(QStringLiteral("none.mdb")));
        QFAIL("repaired");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::DatabaseNotFound);
    }
}

void TestEngineFiles::lockedForReading()
{
    TempCatalogue cat;
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(cat.path().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT * FROM tabData; ", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(openError(cat.path()), err::DatabaseLocked);
    try {
        RepairDatabase(cat.path());
        QFAIL("repaired a locked file");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::DatabaseLocked);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(openError(cat.path()), 0);
}

void TestEngineFiles::lockedForWriting()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(cat.path().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO tabStyle(STYLE) VALUES('x');", nullptr, nullptr, nullptr), SQLITE_OK);
    rs->AddNew();
    rs->setValue("Title", QStringLiteral("Waiting"));
    try {
        rs->Update();
        QFAIL("saved while locked");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::DatabaseLocked);
    }
    QCOMPARE(rs->EditMode(), EditModeValue::Add);   // nothing lost: it can be saved later
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    rs->Update();
    QCOMPARE(rs->RecordCount(), 1);
}

void TestEngineFiles::readOnlyOpen()
{
    TempCatalogue cat;
    fill(cat.path(), 3);
    auto db = Database::open(cat.path(), true);
    QVERIFY(db->readOnly());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    QCOMPARE(rs->RecordCount(), 3);
    QVERIFY(!rs->Updatable());
    QCOMPARE(rs->Fields("Title").Attributes() & dbUpdatableField, 0);
    for (auto op : {std::function<void()>([&] { rs->AddNew(); }), std::function<void()>([&] { rs->Edit(); }),
                    std::function<void()>([&] { rs->Delete(); })}) {
        try {
            op();
            QFAIL("changed a read-only catalogue");
        } catch (const TvError &e) {
            QCOMPARE(e.number(), err::NotUpdatable);
        }
    }
}

void TestEngineFiles::readOnlyFileByPermissions()
{
    if (::geteuid() == 0)
        QSKIP("file permissions do not bind the superuser");
    TempCatalogue cat;
    fill(cat.path(), 2);
    QFile::setPermissions(cat.path(), QFileDevice::ReadOwner);
    auto db = Database::open(cat.path());
    QVERIFY(db->readOnly());
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 2);
    db->Close();
    QFile::setPermissions(cat.path(), QFileDevice::WriteOwner);
    QCOMPARE(openError(cat.path()), err::PermissionDenied);
    QFile::setPermissions(cat.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestEngineFiles::readOnlyWithoutRoomForTheJournalIndex()
{
    // As on a medium that cannot be written: the journal's shared index cannot be made.
    TempCatalogue cat;
    fill(cat.path(), 3);
    QVERIFY(QDir(cat.folder()).mkdir(QStringLiteral("tuneVAULT.mdb-shm")));
    {
        // Browsing works; a save is refused with a clear error and nothing is lost.
        auto rw = Database::open(cat.path());
        auto rs = rw->OpenRecordset(QStringLiteral("tabData"));
        QCOMPARE(rs->RecordCount(), 3);
        rs->AddNew();
        rs->setValue("Title", QStringLiteral("x"));
        try {
            rs->Update();
            QFAIL("saved");
        } catch (const TvError &e) {
            QCOMPARE(e.number(), err::NotUpdatable);
        }
        QCOMPARE(rs->EditMode(), EditModeValue::Add);
    }
    auto db = Database::open(cat.path(), true);
    QVERIFY(db->readOnly());
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 3);
}

void TestEngineFiles::compactCopiesIntoWorkFile()
{
    TempCatalogue cat;
    fill(cat.path(), 500);
    {
        auto db = Database::open(cat.path());
        db->Execute(QStringLiteral("DELETE * FROM tabData WHERE [FileSize] Is Null And [Title] like 'Song 1*';"));
    }
    const QString work = cat.folder() + QStringLiteral("/tuneVAULT.NEW");
    CompactDatabase(cat.path(), work, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
    QVERIFY(CheckIntegrity(work));
    QCOMPARE(countRows(work), countRows(cat.path()));
    QVERIFY(QFileInfo(work).size() < QFileInfo(cat.path()).size());
    try {
        CompactDatabase(cat.path(), work, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
        QFAIL("overwrote the work file");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::FileAlreadyExists);
    }
}

void TestEngineFiles::integrityCheck()
{
    TempCatalogue cat;
    QString report;
    QVERIFY(CheckIntegrity(cat.path(), &report));
    QCOMPARE(report, QStringLiteral("ok"));
    QVERIFY(!CheckIntegrity(cat.folder() + QStringLiteral("/none.mdb"), &report));
    QVERIFY(!report.isEmpty());
}

QTEST_GUILESS_MAIN(TestEngineFiles)
#include "tst_enginefiles.moc"
