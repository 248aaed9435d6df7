// Damage of the free list: an entry naming a page in use, which the next write would take and
// overwrite. The check before the first write sees it; repair and compact keeps the damaged
// file as it was and recovers every record the table or its index still reaches.

#include "app/scriptedprompts.h"
#include "catalogue/compact.h"
#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "platform/tverror.h"
#include "support/damagedcatalogue.h"
#include "support/tempcatalogue.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <sqlite3.h>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of column in every row of sql on the file at path, read through plain SQLite.
QSet<QString> textsOf(const QString &path, const char *sql)
{
    QSet<QString> out;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// 5,000 songs of which 2,000 were deleted, with one free-list entry on a live leaf of tabData.
void makeDamaged(const TempCatalogue &cat)
{
    QVERIFY(tv::test::fillCatalogue(cat.path(), 5000));
    QVERIFY(tv::test::deleteRows(cat.path(), 1501, 3500));
    QVERIFY(tv::test::freeEntryOnLiveLeaf(cat.path()) != 0);
}

}  // namespace

class TestFreeListDamage : public QObject {
    Q_OBJECT
private slots:
    void seenBeforeTheFirstWrite();
    void repairKeepsTheDamagedFileAndEveryReachableRecord();
};

void TestFreeListDamage::seenBeforeTheFirstWrite()
{
    TempCatalogue cat;
    makeDamaged(cat);
    const QByteArray damaged = bytesOf(cat.path());
    QString report;
    QVERIFY2(!checkIntegrity(cat.path(), &report), qPrintable(report));
    DatabasePtr db = cat.open();
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    QCOMPARE(rs->RecordCount(), 3000);  // reading still works
    try {
        TempCatalogue::addSong(*rs, QStringLiteral("new song"));
        QFAIL("a record was written into a catalogue with a damaged free list");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDatabaseCorrupt);
    }
    rs->Close();
    db->Close();
    QCOMPARE(bytesOf(cat.path()), damaged);  // the check itself changed nothing
}

void TestFreeListDamage::repairKeepsTheDamagedFileAndEveryReachableRecord()
{
    TempCatalogue cat;
    makeDamaged(cat);
    // A tool that does not check writes 50 songs: the damaged entry hands out the live leaf,
    // whose rows the new ones overwrite; the index still lists them all.
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(cat.path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        sqlite3_exec(db,
                     "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 50)"
                     " INSERT INTO tabData (DiskVolume, LongName, Title) SELECT 'DISK2', '/new/song' || i || '.mid',"
                     " 'New ' || i FROM c",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QSet<QString> listed = textsOf(cat.path(), "SELECT LongName FROM tabData INDEXED BY ixFile");
    QVERIFY2(listed.size() >= 3000, qPrintable(QString::number(listed.size())));
    const QByteArray damaged = bytesOf(cat.path());

    ScriptedPrompts prompts;
    CompactTuneVault(cat.path(), prompts, CompactCalls());
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.asks().at(1).text, QStringLiteral("Compacting done"));
    const QRegularExpression said(
        QStringLiteral("^The catalogue was damaged and has been repaired\\. The damaged file is "
                       "kept unchanged as '(.*/tuneVAULT\\.damaged-\\d{8}-\\d{6}(-\\d+)?\\.mdb)'\\.$"));
    const QRegularExpressionMatch m = said.match(prompts.asks().at(0).text);
    QVERIFY2(m.hasMatch(), qPrintable(prompts.asks().at(0).text));
    QCOMPARE(bytesOf(m.captured(1)), damaged);
    QVERIFY(checkIntegrity(cat.path()));
    const QSet<QString> kept = textsOf(cat.path(), "SELECT LongName FROM tabData");
    QCOMPARE(QSet<QString>(listed - kept), QSet<QString>());
    QCOMPARE(kept.size(), listed.size());

    // A second repair of a file damaged again keeps its own copy beside the first.
    QFile::remove(cat.path());
    QVERIFY(QFile::copy(m.captured(1), cat.path()));
    ScriptedPrompts again;
    CompactTuneVault(cat.path(), again, CompactCalls());
    const QRegularExpressionMatch second = said.match(again.asks().at(0).text);
    QVERIFY2(second.hasMatch(), qPrintable(again.asks().at(0).text));
    QVERIFY(second.captured(1) != m.captured(1));
    QCOMPARE(bytesOf(m.captured(1)), damaged);
}

QTEST_GUILESS_MAIN(TestFreeListDamage)
#include "tst_freelistdamage.moc"
