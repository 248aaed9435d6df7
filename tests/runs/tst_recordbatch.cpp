// The record batch of the cataloguing runs on a catalogue that runs out of room: a batch the
// catalogue refuses for lack of space is stored again in smaller ones, so that what fits is
// stored and only what did not fit counts as lost.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "catalogue/transaction.h"
#include "midi/recordbatch.h"
#include "platform/tverror.h"

#include "support/engineconnection.h"
#include "support/tempcatalogue.h"

#include <sqlite3.h>

#include <QtTest>

class TestRecordBatch : public QObject {
    Q_OBJECT
private slots:
    void fullBatchIsStoredAgainInSmallerOnes_data();
    void fullBatchIsStoredAgainInSmallerOnes();
    void batchIsDueAtItsRecordLimit();
};

namespace {

int pragma(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    int v = -1;
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return v;
}

}  // namespace

void TestRecordBatch::fullBatchIsStoredAgainInSmallerOnes_data()
{
    QTest::addColumn<int>("roomPages");  // pages the catalogue may still grow by
    QTest::addColumn<int>("records");
    QTest::newRow("no page more") << 0 << 400;
    QTest::newRow("a few pages more") << 6 << 400;
    QTest::newRow("room for most") << 30 << 400;
}

// One batch holds every record (its interval is never reached) until the catalogue refuses a
// record for lack of space (the page limit stands for a full disk). What the catalogue holds
// afterwards is exactly what the batch did not count as lost, and every record that fits.
void TestRecordBatch::fullBatchIsStoredAgainInSmallerOnes()
{
    QFETCH(int, roomPages);
    QFETCH(int, records);
    tv::test::TempCatalogue cat;
    tv::DatabasePtr db = cat.open();
    tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    sqlite3 *h = tv::test::engineConnection(*db);
    rs->AddNew();  // the soundness check before the first write, outside the limit
    rs->CancelUpdate();
    const int pages = pragma(h, "PRAGMA page_count");
    QVERIFY(pages > 0);
    QCOMPARE(pragma(h, QByteArray("PRAGMA max_page_count = " + QByteArray::number(pages + roomPages)).constData()),
             pages + roomPages);
    int lost = 0;
    int written = 0;  // reported written into the batch
    {
        tv::RecordBatch batch(*rs, 1000 * 1000 * 1000);
        try {
            for (int i = 0; i < records; ++i) {
                batch.beforeRecord();
                tv::test::TempCatalogue::addRecord(
                    *rs, tv::test::TempCatalogue::songRecord(
                             QStringLiteral("Song %1 %2").arg(i).arg(QString(200, QLatin1Char('x')))));
                batch.recordWritten();
                ++written;
            }
            batch.commit();
        } catch (const tv::TvError &e) {
            QCOMPARE(e.number(), tv::err::kDiskFull);
            rs->CancelUpdate();
            lost = batch.closeAfterFailure(e);
        }
    }
    QVERIFY(written < records);  // the limit was met
    const int stored = pragma(h, "SELECT count(*) FROM tabData");
    QCOMPARE(stored + lost, written);
    QVERIFY2(stored > 0, qPrintable(QString::number(stored)));
    // A record of the same size as those left out does not fit either.
    if (lost > 0) {
        QVERIFY_THROWS_EXCEPTION(tv::TvError, {
            tv::Transaction t(*db);
            tv::test::TempCatalogue::addRecord(
                *rs, tv::test::TempCatalogue::songRecord(
                         QStringLiteral("Song %1 %2").arg(records).arg(QString(200, QLatin1Char('x')))));
            t.commit();
        });
        rs->CancelUpdate();
    }
    QCOMPARE(pragma(h, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
}

// However fast a run writes, a batch is committed once it holds its most records: each is kept
// copied until then, so the records held do not grow with the speed of the run.
void TestRecordBatch::batchIsDueAtItsRecordLimit()
{
    tv::test::TempCatalogue cat;
    tv::DatabasePtr db = cat.open();
    tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    sqlite3 *h = tv::test::engineConnection(*db);
    tv::RecordBatch batch(*rs, 1000 * 1000 * 1000);  // its interval is never reached
    int commits = 0;
    for (int i = 0; i < tv::RecordBatch::kMaxRecords + 1; ++i) {
        batch.beforeRecord();
        tv::test::TempCatalogue::addRecord(*rs, tv::test::TempCatalogue::songRecord(QStringLiteral("Song %1").arg(i)));
        batch.recordWritten();
        QCOMPARE(batch.full(), i + 1 == tv::RecordBatch::kMaxRecords);
        if (batch.commitIfDue()) {
            ++commits;
            QCOMPARE(i + 1, tv::RecordBatch::kMaxRecords);
            QCOMPARE(pragma(h, "SELECT count(*) FROM tabData"), tv::RecordBatch::kMaxRecords);
        }
    }
    QCOMPARE(commits, 1);
    batch.commit();
    QCOMPARE(pragma(h, "SELECT count(*) FROM tabData"), tv::RecordBatch::kMaxRecords + 1);
}

QTEST_GUILESS_MAIN(TestRecordBatch)
#include "tst_recordbatch.moc"
