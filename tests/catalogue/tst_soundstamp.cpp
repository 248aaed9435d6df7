// The check before the first write runs in the background from the open, and a state found
// sound is stamped so that the next open of the file in that very state needs no check: damage
// done to the file after a stamp, by another program or by raw bytes keeping the file's size and
// modification time, is still refused.

#include "catalogue/database.h"
#include "catalogue/guardvfs.h"
#include "catalogue/soundness.h"
#include "platform/tverror.h"
#include "support/damagedcatalogue.h"
#include "support/tempcatalogue.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

CatalogueFiles filesOf(const QString &path) { return catalogueFilesOf(QFile::encodeName(path).toStdString()); }

// Statements on a plain SQLite connection of its own, as another program would run them.
bool runSql(const QString &path, const char *statements)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, statements, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Damage that reading does not show: the unique index lacks one row.
bool dropRowFromIndex(const QString &path)
{
    return runSql(
        path,
        "DROP INDEX ixFile;"
        "CREATE UNIQUE INDEX ixFile ON tabData (LongName, DiskVolume) WHERE LongName <> '/music/folder/song7.mid';"
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_master SET sql = 'CREATE UNIQUE INDEX ixFile ON tabData (LongName, DiskVolume)'"
        " WHERE name = 'ixFile';");
}

// A leaf page from the middle of the unique index, which no read of the rows and no insert of
// a song named after the others reaches.
int middleLeaf(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'ixFile' AND pagetype = 'leaf' ORDER BY path", -1,
                       &s, nullptr);
    QList<int> leaves;
    while (sqlite3_step(s) == SQLITE_ROW)
        leaves << sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return leaves.isEmpty() ? 0 : leaves.at(leaves.size() / 2);
}

// Runs damage on the file, then sets its modification time back: only its change time, which
// no program can set, tells that it was written.
bool behindTheBack(const QString &path, const std::function<bool()> &damage)
{
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0 || !damage())
        return false;
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        return false;
    struct stat after {};
    return ::stat(QFile::encodeName(path).constData(), &after) == 0 && after.st_mtim.tv_sec == before.st_mtim.tv_sec
           && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

int firstWriteError(const QString &path, const QString &title)
{
    try {
        DatabasePtr db = Database::open(path);
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        TempCatalogue::addSong(*rs, title);
    } catch (const TvError &e) {
        return e.number();
    }
    return 0;
}

using Damage = std::function<bool(const QString &)>;

}  // namespace

Q_DECLARE_METATYPE(Damage)

class TestSoundStamp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_stamps.isValid());
        soundstamp::setFolder(m_stamps.path());
        QVERIFY(soundstamp::usable(m_stamps.path()));
    }
    void damageAfterTheStampIsRefused_data();
    void damageAfterTheStampIsRefused();
    void changesBesideASessionLeaveNoStamp_data();
    void changesBesideASessionLeaveNoStamp();
    void stampedStateIsTakenAsChecked();
    void backgroundCheckReadsTheFreeList();

private:
    // A catalogue of 5,000 songs of which 2,000 were deleted (a free list), written through SQLite.
    static void fill(const TempCatalogue &cat)
    {
        QVERIFY(tv::test::fillCatalogue(cat.path(), 5000));
        QVERIFY(tv::test::deleteRows(cat.path(), 1501, 3500));
    }
    static void damageRows();
    QTemporaryDir m_stamps;
};

void TestSoundStamp::damageRows()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("index lacks a row, written by another program") << Damage(dropRowFromIndex);
    QTest::newRow("pages zeroed, size and modification time kept") << Damage([](const QString &path) {
        const int leaf = middleLeaf(path);
        return leaf > 0 && behindTheBack(path, [&] { return tv::test::zeroPages(path, leaf, leaf); });
    });
}

void TestSoundStamp::damageAfterTheStampIsRefused_data()
{
    damageRows();
    QTest::newRow("free-list entry on a live leaf, size and modification time kept") << Damage([](const QString &path) {
        return behindTheBack(path, [&] { return tv::test::freeEntryOnLiveLeaf(path) != 0; });
    });
}

void TestSoundStamp::damageAfterTheStampIsRefused()
{
    QFETCH(Damage, damage);
    TempCatalogue cat;
    fill(cat);
    QCOMPARE(firstWriteError(cat.path(), QStringLiteral("first")), 0);
    // The session left the stamp of the state it left.
    QVERIFY(soundstamp::matches(filesOf(cat.path())));
    const qint64 size = filesOf(cat.path()).file.size;
    QVERIFY(damage(cat.path()));
    QVERIFY(!soundstamp::matches(filesOf(cat.path())));
    if (QByteArray(QTest::currentDataTag()).contains("kept"))
        QCOMPARE(filesOf(cat.path()).file.size, size);
    QCOMPARE(firstWriteError(cat.path(), QStringLiteral("second")), err::kDatabaseCorrupt);
}

void TestSoundStamp::changesBesideASessionLeaveNoStamp_data() { damageRows(); }

void TestSoundStamp::changesBesideASessionLeaveNoStamp()
{
    // Changes made while the program writes the file, between two of its writes: its later
    // writes do not make the changed state its own.
    QFETCH(Damage, damage);
    TempCatalogue cat;
    fill(cat);
    {
        DatabasePtr db = Database::open(cat.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        TempCatalogue::addSong(*rs, QStringLiteral("before"));
        QVERIFY(damage(cat.path()));
        TempCatalogue::addSong(*rs, QStringLiteral("after"));
        rs->Close();
        db->Close();
    }
    QVERIFY(!soundstamp::matches(filesOf(cat.path())));
    QCOMPARE(firstWriteError(cat.path(), QStringLiteral("next")), err::kDatabaseCorrupt);
}

void TestSoundStamp::stampedStateIsTakenAsChecked()
{
    // The stamp stands for the check: a file in the state it names is not read again (here a
    // damaged file with a stamp made for it, which only shows that nothing checked it).
    TempCatalogue cat;
    fill(cat);
    QVERIFY(dropRowFromIndex(cat.path()));
    QCOMPARE(firstWriteError(cat.path(), QStringLiteral("refused")), err::kDatabaseCorrupt);
    soundstamp::record(filesOf(cat.path()));
    QVERIFY(soundstamp::matches(filesOf(cat.path())));
    QCOMPARE(firstWriteError(cat.path(), QStringLiteral("taken")), 0);
}

void TestSoundStamp::backgroundCheckReadsTheFreeList()
{
    // Through its read-only connection the engine's check leaves out the free list of a file
    // with views (the catalogue has two); the background check reads it itself.
    TempCatalogue cat;
    fill(cat);
    {
        BackgroundCheck sound(cat.path(), false);
        QVERIFY(!sound.outcome().failure);
        QCOMPARE(sound.outcome().findings, QStringList());
    }
    const quint32 leaf = tv::test::freeEntryOnLiveLeaf(cat.path());
    QVERIFY(leaf != 0);
    BackgroundCheck damaged(cat.path(), false);
    QVERIFY(!damaged.outcome().failure);
    QVERIFY2(damaged.outcome().findings.contains(
                 QStringLiteral("Page %1 is on the free list and in use by a table or index").arg(leaf)),
             qPrintable(damaged.outcome().findings.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestSoundStamp)
#include "tst_soundstamp.moc"
