// A read error in the middle of a query: a catalogue damaged from outside while it is open
// (pages overwritten by another process, as a failing disk does it) makes every read through
// the adapter fail with the engine's error, never end early as though the rows were all read.

#include "catalogue/database.h"
#include "catalogue/fieldreads.h"
#include "catalogue/recordquery.h"
#include "platform/tverror.h"
#include "support/damagedcatalogue.h"
#include "support/tempcatalogue.h"

#include <QtTest>
#include <functional>
#include <sqlite3.h>

using namespace tv;
using tv::test::TempCatalogue;

Q_DECLARE_METATYPE(std::function<void(Database &, Recordset &)>)

namespace {

using Action = std::function<void(Database &, Recordset &)>;

void sortBy(Recordset &rs, const QString &sort)
{
    rs.setSort(sort);
    rs.OpenRecordset();
}

}  // namespace

class TestReadErrors : public QObject {
    Q_OBJECT
private slots:
    void damagedPagesFailTheRead_data();
    void damagedPagesFailTheRead();
};

void TestReadErrors::damagedPagesFailTheRead_data()
{
    QTest::addColumn<Action>("action");
    QTest::newRow("sort by one field") << Action([](Database &, Recordset &rs) { sortBy(rs, "[LongName] Asc"); });
    QTest::newRow("sort by a date") << Action([](Database &, Recordset &rs) { sortBy(rs, "[LastDate] Desc"); });
    QTest::newRow("sort by two fields")
        << Action([](Database &, Recordset &rs) { sortBy(rs, "[Author] Asc, [Title] Desc"); });
    QTest::newRow("find") << Action([](Database &, Recordset &rs) {
        rs.setFilter(QStringLiteral("[Author] = 'Artist 7'"));
        rs.OpenRecordset();
    });
    QTest::newRow("find first") << Action([](Database &, Recordset &rs) { rs.FindFirst(QStringLiteral("[FileSize] > 250000")); });
    QTest::newRow("move to the last") << Action([](Database &, Recordset &rs) {
        rs.MoveLast();
        rs.Value(QStringLiteral("Title"));
    });
    QTest::newRow("grid page") << Action([](Database &, Recordset &rs) { rs.rowValues(1500); });
    QTest::newRow("column of the grid") << Action([](Database &, Recordset &rs) { FieldValues(rs, 2, 1000, 100); });
    QTest::newRow("records read in turn (CLI find)") << Action([](Database &db, Recordset &) {
        RecordQuery q(db, QStringLiteral("tabData"), QString(), QStringLiteral("[LongName]"));
        while (q.next()) {
        }
    });
    QTest::newRow("disks") << Action([](Database &db, Recordset &) { DiskSummaries(db); });
}

void TestReadErrors::damagedPagesFailTheRead()
{
    QFETCH(Action, action);
    TempCatalogue cat;
    QVERIFY(tv::test::fillCatalogue(cat.path(), 3000));
    DatabasePtr db = cat.open();
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    QCOMPARE(rs->RecordCount(), 3000);
    // The pages holding the rows are overwritten while the catalogue is open; the connection
    // then drops the pages it keeps in memory, as it does when a large catalogue does not fit.
    QVERIFY(tv::test::zeroPages(cat.path(), 3, 87));
    sqlite3_db_release_memory(db->handle());
    try {
        action(*db, *rs);
        QFAIL("the read ended without an error");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::DatabaseCorrupt);
    }
    // The set opened before keeps its records.
    QCOMPARE(rs->RecordCount(), 3000);
}

QTEST_GUILESS_MAIN(TestReadErrors)
#include "tst_readerrors.moc"
