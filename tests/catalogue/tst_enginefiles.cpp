// Catalogue files that cannot be used as they are (missing, foreign, damaged, locked,
// read-only) give clear errors; repair recovers a damaged file; compaction copies it.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "platform/tverror.h"
#include "support/tempcatalogue.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <sqlite3.h>
#include <unistd.h>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

// Gives the number of the error that opening raises, or 0 when it succeeds. The connection is a
// temporary and is not kept for the caller.
int openError(const QString &path, bool readOnly = false)
{
    try {
        Database::open(path, readOnly);
    } catch (const TvError &e) {
        return e.number();
    }
    return 0;
}

// Each row carries at least 300 bytes of padding, so 2000 rows take more than 600,000 bytes and
// spread over many pages. LongName differs from row to row because the unique index on LongName
// and DiskVolume would refuse a repeat.
void fill(const QString &path, int rows)
{
    auto db = Database::open(path);
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // One transaction around the whole loop spares a separate commit for each row.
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
    // ReadWrite keeps the present content; WriteOnly on its own would cut the file to nothing
    // first. A failed check here leaves this helper, not the test that called it.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    f.write(QByteArray(len, '\xA5'));
}

// Runs statements on a plain SQLite connection of its own (as another tool would).
void sql(const QString &path, const char *statements)
{
    sqlite3 *db = nullptr;
    // A path handed to SQLite must be UTF-8, whatever the locale.
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *msg = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &msg);
    // The message belongs to SQLite and is freed on the next line, so it is copied first. It is
    // null when the statements succeed.
    const QString text = QString::fromUtf8(msg ? msg : "");
    sqlite3_free(msg);
    // Closed before the result is checked, because a failing QVERIFY2 returns at once and would
    // leave the connection open on the file.
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

// The number of rows of tabData with this name and disk, counted without the index.
int rowsNamed(const QString &path, const QString &longName, const QString &disk)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *s = nullptr;
    // NOT INDEXED makes SQLite read the table itself. Through ixFile, a row that the index lacks
    // would be counted as absent.
    sqlite3_prepare_v2(db, "SELECT count(*) FROM tabData NOT INDEXED WHERE LongName = ? AND DiskVolume = ?", -1, &s,
                       nullptr);
    const QByteArray n = longName.toUtf8(), d = disk.toUtf8();
    // SQLITE_TRANSIENT has SQLite take its own copy of the bound text.
    sqlite3_bind_text(s, 1, n.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, d.constData(), -1, SQLITE_TRANSIENT);
    // A statement that could not be prepared or run gives -1, which cannot be mistaken for a
    // number of rows.
    const int count = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return count;
}

// Damage that reading does not show: the unique index lacks the row of "/m/7.mid" (made
// partial, then declared whole again), so the quick check passes and the index no longer
// refuses that song a second time.
void dropRowFromIndex(const QString &path)
{
    // Creating the index with the WHERE clause fills it with every row but one. The UPDATE then
    // changes only its declaration in the schema table, which SQLite permits while writable_schema
    // is on, and does not rebuild the content. Connections opened later read the altered
    // declaration and take the index for a whole one.
    sql(path, "DROP INDEX ixFile;"
              "CREATE UNIQUE INDEX ixFile ON tabData (LongName, DiskVolume) WHERE LongName <> '/m/7.mid';"
              "PRAGMA writable_schema = ON;"
              "UPDATE sqlite_master SET sql = 'CREATE UNIQUE INDEX ixFile ON tabData (LongName, DiskVolume)'"
              " WHERE name = 'ixFile';");
}

// Returns 0 when f raises no TvError; description is then left as it was. Exceptions of other
// types pass through to the caller.
int errorOf(const std::function<void()> &f, QString *description = nullptr)
{
    try {
        f();
    } catch (const TvError &e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

// Repairs the catalogue in place as repair and compact does: under its hold, what can be read
// of it goes into a catalogue beside it, whose content then replaces the held file's.
void repairInPlace(const QString &path)
{
    // Held until the function returns, so the catalogue stays under the hold between reading its
    // content and replacing it.
    CatalogueHold hold(path);
    const QString salvaged = path + QStringLiteral(".salvaged");
    // SQLite may keep up to three companion files beside a database, and leftovers of an earlier
    // run must not be taken for part of the new one.
    const auto removeSalvaged = [&] {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(salvaged + QLatin1String(suffix));
    };
    removeSalvaged();
    // When salvageInto returns false the held file is not replaced. When it throws, as for a file
    // that is no catalogue, the replacement is not reached either.
    if (hold.salvageInto(salvaged))
        hold.replaceWith(salvaged);
    removeSalvaged();
}

}  // namespace

class TestEngineFiles : public QObject {
    Q_OBJECT

private slots:
    // A short wait for locks, so the tests that expect a locked file do not take long.
    // twoWritersAtOnceBothSucceed raises it and then sets this value again.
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
    void indexMissingARowRefusesWrites();
    void soundCatalogueIsCheckedOnceWhileOpen();
    void foreignTriggersAreRefused_data();
    void foreignTriggersAreRefused();
    void otherToolsTablesAndViewsStayAllowed();
    void twoWritersAtOnceBothSucceed();
};

void TestEngineFiles::missingFile()
{
    QTemporaryDir dir;
    QCOMPARE(openError(dir.filePath(QStringLiteral("none.mdb"))), err::kDatabaseNotFound);
    // An empty path must be refused as well: SQLite itself would open a temporary database for it
    // and report success.
    QCOMPARE(openError(QString()), err::kDatabaseNotFound);
    // Opening never creates the file.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.mdb"))));
}

void TestEngineFiles::foreignFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("this is no catalogue\n").repeated(300);
    // SQLite takes a file of no bytes for a new, empty database, so this row needs a check that
    // looks for the catalogue's own content.
    QTest::newRow("empty file") << QByteArray();
    // The length 14 is given because the header contains zero bytes; without it the array would
    // end at the first of them.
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
    // Closing writes out what QFile still buffers, so the catalogue code sees the complete file.
    f.close();
    QCOMPARE(openError(path), err::kNotADatabase);
    // The file is left as it was.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
    QCOMPARE(openError(dir.path()), err::kNotADatabase);  // a folder
}

void TestEngineFiles::damagedPagesGiveErrorsNotCrashes()
{
    TempCatalogue cat;
    fill(cat.path(), 2000);
    const qint64 size = QFileInfo(cat.path()).size();
    // The middle of the file lies far from the header at its start, so the damage falls among the
    // pages filled above and the file still looks like a database.
    damage(cat.path(), size / 2, 8192);
    int error = 0;
    try {
        auto db = Database::open(cat.path());
        auto rs = db->OpenRecordset(QStringLiteral("tabData"));
        // Which step meets the bad pages is left open: reading every row and then sorting on Title
        // makes the engine visit the table's content, and the first error raised at any point is
        // recorded.
        for (int i = 0; i < rs->RecordCount(); ++i)
            rs->rowValues(i);
        rs->setSort(QStringLiteral("[Title] Asc"));
        rs->OpenRecordset();
    } catch (const TvError &e) {
        error = e.number();
    }
    QCOMPARE(error, err::kDatabaseCorrupt);
    QVERIFY(!checkIntegrity(cat.path()));
}

void TestEngineFiles::repairRecoversDamagedFile()
{
    TempCatalogue cat;
    fill(cat.path(), 2000);
    const qint64 size = QFileInfo(cat.path()).size();
    damage(cat.path(), size / 2, 8192);
    repairInPlace(cat.path());
    QString report;
    QVERIFY2(checkIntegrity(cat.path(), &report), qPrintable(report));
    const int kept = countRows(cat.path());
    // Fewer than 2000 proves that the damage did cost rows; more than 1500 proves that repair went
    // on past the bad pages and did not stop at the first one.
    QVERIFY2(kept > 1500 && kept < 2000, qPrintable(QString::number(kept)));
    // The repaired file is a full catalogue again: its index still refuses duplicates.
    auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"));
    rs->MoveFirst();
    // Taken from a row that survived, since it is not known beforehand which songs were lost.
    const QString longName = rs->Value("LongName").toString();
    rs->AddNew();
    rs->setValue("LongName", longName);
    rs->setValue("DiskVolume", QStringLiteral("D"));
    try {
        rs->Update();
        QFAIL("duplicate accepted");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDuplicate);
    }
    // No work file of the repair may stay in the folder. The -wal and -shm files are allowed
    // because rs still has the catalogue open.
    QStringList left = QDir(cat.folder()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("tuneVAULT.mdb-wal"));
    left.removeAll(QStringLiteral("tuneVAULT.mdb-shm"));
    QCOMPARE(left, QStringList{QStringLiteral("tuneVAULT.mdb")});
}

void TestEngineFiles::repairLeavesSoundFileAsItIs()
{
    TempCatalogue cat;
    fill(cat.path(), 10);
    repairInPlace(cat.path());
    QCOMPARE(countRows(cat.path()), 10);
    QVERIFY(checkIntegrity(cat.path()));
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
        repairInPlace(path);
        QFAIL("repaired");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kNotADatabase);
    }
    // The refusal must come before anything is replaced: the 4096 bytes written above are still
    // the size of the file.
    QCOMPARE(QFileInfo(path).size(), 4096);
    try {
        repairInPlace(dir.filePath(QStringLiteral("none.mdb")));
        QFAIL("repaired");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDatabaseNotFound);
    }
}

void TestEngineFiles::lockedForReading()
{
    TempCatalogue cat;
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(cat.path().toUtf8().constData(), &other), SQLITE_OK);
    // With a write-ahead log, BEGIN EXCLUSIVE alone still lets others read; the exclusive locking
    // mode is what keeps them out as well.
    QCOMPARE(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT * FROM tabData; ", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    QCOMPARE(openError(cat.path()), err::kDatabaseLocked);
    // Repair has to respect the lock too, since replacing the content under another program's open
    // transaction would destroy its work.
    try {
        repairInPlace(cat.path());
        QFAIL("repaired a locked file");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDatabaseLocked);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // In exclusive locking mode SQLite keeps its locks after COMMIT, so closing the connection is
    // what frees the file for the last check.
    sqlite3_close(other);
    QCOMPARE(openError(cat.path()), 0);
}

void TestEngineFiles::lockedForWriting()
{
    TempCatalogue cat;
    // The connection and its set are opened before the other one takes the lock, so the save is
    // the first step that can meet it.
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(cat.path().toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once but leaves reading open to others, unlike the
    // lock in lockedForReading.
    QCOMPARE(
        sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO tabStyle(STYLE) VALUES('x');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    rs->AddNew();
    rs->setValue("Title", QStringLiteral("Waiting"));
    try {
        rs->Update();
        QFAIL("saved while locked");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDatabaseLocked);
    }
    QCOMPARE(rs->EditMode(), EditModeValue::Add);  // nothing lost: it can be saved later
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same call goes through once the lock is gone, without setting Title again. The catalogue
    // started empty, so one record means that the refused attempt left nothing behind.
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
    // Each lambda has a type of its own, so they are wrapped in std::function to stand together in
    // one list.
    for (auto op : {std::function<void()>([&] { rs->AddNew(); }), std::function<void()>([&] { rs->Edit(); }),
                    std::function<void()>([&] { rs->Delete(); })}) {
        try {
            op();
            QFAIL("changed a read-only catalogue");
        } catch (const TvError &e) {
            QCOMPARE(e.number(), err::kNotUpdatable);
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
    // Asked for without read-only, the open falls back to it when the file cannot be written, and
    // readOnly() tells the caller so.
    auto db = Database::open(cat.path());
    QVERIFY(db->readOnly());
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 2);
    db->Close();
    // Write permission without read permission is no use for a catalogue, so this is an error and
    // not another fallback.
    QFile::setPermissions(cat.path(), QFileDevice::WriteOwner);
    QCOMPARE(openError(cat.path()), err::kPermissionDenied);
    QFile::setPermissions(cat.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestEngineFiles::readOnlyWithoutRoomForTheJournalIndex()
{
    // As on a medium that cannot be written: the journal's shared index cannot be made.
    TempCatalogue cat;
    fill(cat.path(), 3);
    // A folder under the name of the index file stops SQLite from creating that file. The mkdir
    // succeeds only when no such file is there, so fill() must have closed its connection by now.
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
            QCOMPARE(e.number(), err::kNotUpdatable);
        }
        QCOMPARE(rs->EditMode(), EditModeValue::Add);
    }
    // The connection that asked for writing ended with the block above, so this open meets the
    // obstacle on its own.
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
        // Matches the songs numbered 1, 10 to 19 and 100 to 199, which is 111 of the 500 and
        // leaves 389. The block closes the connection before the file is compacted.
        db->Execute(QStringLiteral("DELETE * FROM tabData WHERE [FileSize] Is Null And [Title] like 'Song 1*';"));
    }
    const QString work = cat.folder() + QStringLiteral("/tuneVAULT.NEW");
    CompactDatabase(cat.path(), work, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
    QVERIFY(checkIntegrity(work));
    QCOMPARE(countRows(work), countRows(cat.path()));
    // Deleting leaves the freed pages inside the source file, while the copy holds just what is
    // still in use.
    QVERIFY(QFileInfo(work).size() < QFileInfo(cat.path()).size());
    try {
        // The work file now exists, so the same call again must refuse and not write over it.
        CompactDatabase(cat.path(), work, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
        QFAIL("overwrote the work file");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kFileAlreadyExists);
    }
}

void TestEngineFiles::integrityCheck()
{
    TempCatalogue cat;
    QString report;
    QVERIFY(checkIntegrity(cat.path(), &report));
    QCOMPARE(report, QStringLiteral("ok"));
    // A missing file is answered with false and a reason in the report, not with an exception.
    QVERIFY(!checkIntegrity(cat.folder() + QStringLiteral("/none.mdb"), &report));
    QVERIFY(!report.isEmpty());
}

void TestEngineFiles::indexMissingARowRefusesWrites()
{
    TempCatalogue cat;
    fill(cat.path(), 20);
    dropRowFromIndex(cat.path());
    QVERIFY(checkIntegrity(cat.path()) == false);
    // Opening and browsing still work: the damage is found before the first write.
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    QCOMPARE(rs->RecordCount(), 20);
    // A scan's step: the already-catalogued read misses the song (the index lacks it) ...
    const QVariantMap song{{"LongName", "/m/7.mid"}, {"DiskVolume", "D"}};
    // This false answer is the danger: a scan would go on to add the song a second time, and the
    // index would not object.
    QVERIFY(!db->hasRecord(QStringLiteral("tabData"), song));
    // ... and its batch and its save are refused with the damaged-catalogue error.
    QString description;
    // The refusal comes when the transaction begins, before any row of a batch has been worked on.
    QCOMPARE(errorOf([&] { db->BeginTrans(); }, &description), err::kDatabaseCorrupt);
    QVERIFY2(description.startsWith(QLatin1String("The catalogue file is damaged; repair and compact it.")),
             qPrintable(description));
    // AddNew still works because it opens an edit without writing; the refusal comes with Update.
    rs->AddNew();
    rs->setValue("LongName", song.value("LongName"));
    rs->setValue("DiskVolume", song.value("DiskVolume"));
    QCOMPARE(errorOf([&] { rs->Update(); }), err::kDatabaseCorrupt);
    QCOMPARE(rs->EditMode(), EditModeValue::Add);  // kept for a later save
    // A second attempt must fail like the first, so that repeating the save does not get past the
    // check.
    QCOMPARE(errorOf([&] { rs->Update(); }), err::kDatabaseCorrupt);
    // The pending new record is given up first, so that Delete below acts on an existing one.
    rs->CancelUpdate();
    rs->MoveFirst();
    QCOMPARE(errorOf([&] { rs->Delete(); }), err::kDatabaseCorrupt);
    QCOMPARE(errorOf([&] { db->Execute(QStringLiteral("DELETE * FROM tabData;")); }), err::kDatabaseCorrupt);
    // The connection must be gone before the file is counted from outside and then repaired under
    // a hold.
    db->Close();
    QCOMPARE(rowsNamed(cat.path(), "/m/7.mid", "D"), 1);
    QCOMPARE(countRows(cat.path()), 20);

    // Repair and compact's repair mends it; the index then refuses the duplicate again.
    repairInPlace(cat.path());
    QVERIFY(checkIntegrity(cat.path()));
    db = Database::open(cat.path());
    rs = db->OpenRecordset(QStringLiteral("tabData"));
    rs->AddNew();
    rs->setValue("LongName", song.value("LongName"));
    rs->setValue("DiskVolume", song.value("DiskVolume"));
    // The opposite of the result before the repair: the rebuilt index knows the song and refuses
    // it as a duplicate, not as damage.
    QCOMPARE(errorOf([&] { rs->Update(); }), err::kDuplicate);
    rs->CancelUpdate();
    // The song that is not yet catalogued shows that writing works again; it brings the 20 rows to
    // 21.
    TempCatalogue::addRecord(*rs, {{"LongName", "/m/new.mid"}, {"DiskVolume", "D"}});
    db->Close();
    QCOMPARE(rowsNamed(cat.path(), "/m/7.mid", "D"), 1);
    QCOMPARE(countRows(cat.path()), 21);
}

void TestEngineFiles::soundCatalogueIsCheckedOnceWhileOpen()
{
    TempCatalogue cat;
    fill(cat.path(), 10);
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // The first write is what triggers the check, and it passes because the index is still whole.
    TempCatalogue::addRecord(*rs, {{"LongName", "/m/a.mid"}, {"DiskVolume", "D"}});
    // Damage that comes later, while the program holds the file, is the engine's to report: the
    // check comes before the first write, not before every write.
    dropRowFromIndex(cat.path());
    // Succeeds although the index now lacks a row, which shows that the check is not repeated on a
    // connection that has passed it.
    TempCatalogue::addRecord(*rs, {{"LongName", "/m/b.mid"}, {"DiskVolume", "D"}});
    {
        // The program's other connections to the file it holds open found sound (the lookup
        // tables' editors) take that finding over.
        auto other = Database::open(cat.path());
        // This connection was opened after the damage. A check of its own would fail here, so the
        // save proves that it relies on the earlier finding.
        TempCatalogue::addRecord(*other->OpenRecordset(QStringLiteral("tabStyle")), {{"STYLE", "Pop"}});
    }
    db->Close();
    // A connection opened after the last one closed checks again.
    auto again = Database::open(cat.path());
    rs = again->OpenRecordset(QStringLiteral("tabData"));
    rs->AddNew();
    rs->setValue("LongName", QStringLiteral("/m/c.mid"));
    QCOMPARE(errorOf([&] { rs->Update(); }), err::kDatabaseCorrupt);
    // A read-only connection never writes, so it needs no check.
    auto ro = Database::open(cat.path(), true);
    // The 10 filled rows plus a.mid and b.mid make 12; the refused c.mid is not among them.
    QCOMPARE(ro->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 12);
    QCOMPARE(ro->OpenRecordset(QStringLiteral("tabStyle"))->RecordCount(), 1);
    // In indexMissingARowRefusesWrites BeginTrans raises the error on such a file; on a read-only
    // connection it must not.
    ro->BeginTrans();
    ro->CommitTrans();
}

void TestEngineFiles::foreignTriggersAreRefused_data()
{
    QTest::addColumn<QByteArray>("trigger");
    QTest::newRow("tabData: a delete after each insert")
        << QByteArray("CREATE TRIGGER eat AFTER INSERT ON tabData BEGIN DELETE FROM tabData; END;");
    // SQLite ignores letter case in table names, so a check that compared the name exactly would
    // miss this one. The trigger would make updates vanish without an error.
    QTest::newRow("tabData: before update, other letter case")
        << QByteArray("CREATE TRIGGER keep BEFORE UPDATE ON TABDATA BEGIN SELECT RAISE(IGNORE); END;");
    // Triggers on the lookup tables count as well: this one would empty tabData when a style is
    // deleted.
    QTest::newRow("tabStyle: after delete")
        << QByteArray("CREATE TRIGGER s AFTER DELETE ON tabStyle BEGIN DELETE FROM tabData; END;");
    QTest::newRow("tabClass: after insert")
        << QByteArray("CREATE TRIGGER c AFTER INSERT ON tabClass BEGIN UPDATE tabData SET ClassID = NULL; END;");
}

void TestEngineFiles::foreignTriggersAreRefused()
{
    QFETCH(QByteArray, trigger);
    TempCatalogue cat;
    fill(cat.path(), 3);
    sql(cat.path(), trigger.constData());
    // The bytes are taken after the trigger was added and its connection closed, so a later
    // difference can come only from the refused opens.
    const QByteArray before = [&] {
        QFile f(cat.path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (const bool readOnly : {false, true}) {
        QString description;
        QCOMPARE(errorOf([&] { Database::open(cat.path(), readOnly); }, &description), err::kNotADatabase);
        // The error number is shared with files that are no database at all, so the text is
        // checked to make sure the user learns the reason.
        QVERIFY2(description.contains(QLatin1String("not a catalogue of this program")), qPrintable(description));
    }
    QFile f(cat.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);  // nothing written to the refused file
}

void TestEngineFiles::otherToolsTablesAndViewsStayAllowed()
{
    TempCatalogue cat;
    fill(cat.path(), 3);
    // The trigger here sits on the other tool's own table and leaves the program's tables alone,
    // unlike those in foreignTriggersAreRefused, so the catalogue must still open and take a save.
    sql(cat.path(), "CREATE TABLE notes (song INTEGER, note TEXT);"
                    "CREATE VIEW longSongs AS SELECT * FROM tabData WHERE Length > 100;"
                    "CREATE INDEX ixTitle ON tabData (Title);"
                    "CREATE TRIGGER stamp AFTER INSERT ON notes BEGIN UPDATE notes SET note = 'x'; END;");
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    TempCatalogue::addRecord(*rs, {{"LongName", "/m/x.mid"}, {"DiskVolume", "D"}});
    QCOMPARE(rs->RecordCount(), 4);
}

void TestEngineFiles::twoWritersAtOnceBothSucceed()
{
    // Two connections, each saving songs the way a scan does (a transaction: the
    // already-catalogued read, then the save), at the same time.
    TempCatalogue cat;
    // Long enough for one writer to wait out the other's transactions; with the short wait of the
    // other tests a busy moment could count as a failure.
    setBusyTimeout(3000);
    constexpr int kBatches = 40;
    std::atomic<int> ready{0};
    auto writer = [&](const QString &tag, QString *failure) {
        try {
            auto db = Database::open(cat.path());
            auto rs = db->OpenRecordset(QStringLiteral("tabData"));
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            for (int i = 0; i < kBatches; ++i) {
                const QString name = QStringLiteral("/%1/%2.mid").arg(tag).arg(i);
                // The write lock has to be taken here and not at the save. In SQLite, a
                // transaction that starts by reading and finds that another connection has written
                // since cannot turn into a writing one, however long it waits.
                db->BeginTrans();
                if (!db->hasRecord(QStringLiteral("tabData"), {{"LongName", name}, {"DiskVolume", "D"}})) {
                    // Widens the gap between the read and the save, so that the two writers really
                    // do get in each other's way.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    TempCatalogue::addRecord(*rs, {{"LongName", name}, {"DiskVolume", "D"}});
                }
                db->CommitTrans();
            }
        } catch (const TvError &e) {
            *failure = QStringLiteral("%1: %2 %3").arg(tag).arg(e.number()).arg(e.description());
        }
    };
    // Failures come back as text and are checked after the join, on the test's own thread; an
    // exception leaving a thread's function would end the whole program.
    QString failA, failB;
    std::thread a(writer, QStringLiteral("a"), &failA);
    std::thread b(writer, QStringLiteral("b"), &failB);
    a.join();
    b.join();
    // Set back before the checks, because a failing check returns at once and the later tests
    // would inherit the long wait.
    setBusyTimeout(100);
    QVERIFY2(failA.isEmpty(), qPrintable(failA));
    QVERIFY2(failB.isEmpty(), qPrintable(failB));
    // The tag keeps the names apart, "/a/0.mid" and "/b/0.mid" for instance, so none is skipped as
    // already catalogued and 2 times 40 gives 80 rows.
    QCOMPARE(countRows(cat.path()), 2 * kBatches);
}

QTEST_GUILESS_MAIN(TestEngineFiles)
#include "tst_enginefiles.moc"
