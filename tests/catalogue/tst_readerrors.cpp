// A read error in the middle of a query: a catalogue damaged from outside while it is open
// (pages overwritten by another process, as a failing disk does it) makes every read through
// the adapter fail with the engine's error, never end early as though the rows were all read.

#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/recordquery.h"
#include "catalogue/recordsetmodel.h"
#include "platform/tverror.h"
#include "support/engineconnection.h"
#include "support/damagedcatalogue.h"
#include "support/tempcatalogue.h"

#include <QtTest>
#include <functional>
#include <sqlite3.h>

using namespace tv;
using tv::test::TempCatalogue;

Q_DECLARE_METATYPE(std::function<void(Database &, Recordset &)>)

namespace {

// A control bound to one field that keeps what it was fed.
struct ShownField : BoundControl {
    QString field;
    QVariant shown = QStringLiteral("not fed");
    bool changed = true;
    QString DataField() const override { return field; }
    void setDataField(const QString &f) override { field = f; }
    void showValue(const QVariant &v) override { shown = v; }
    QVariant boundValue() const override { return shown; }
    bool DataChanged() const override { return changed; }
    void setDataChanged(bool c) override { changed = c; }
};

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
    void boundControlsOfARecordThatCannotBeRead();
    void gridRowsThatCannotBeReadAreSaidOnce();
};

void TestReadErrors::damagedPagesFailTheRead_data()
{
    QTest::addColumn<Action>("action");
    QTest::newRow("sort by one field") << Action([](Database &, Recordset &rs) { sortBy(rs, "[LongName] Asc"); });
    QTest::newRow("sort by a date") << Action([](Database &, Recordset &rs) { sortBy(rs, "[LastDate] Desc"); });
    QTest::newRow("sort by two fields") << Action(
        [](Database &, Recordset &rs) { sortBy(rs, "[Author] Asc, [Title] Desc"); });
    QTest::newRow("find") << Action([](Database &, Recordset &rs) {
        rs.setFilter(QStringLiteral("[Author] = 'Artist 7'"));
        rs.OpenRecordset();
    });
    QTest::newRow("find first") << Action(
        [](Database &, Recordset &rs) { rs.FindFirst(QStringLiteral("[FileSize] > 250000")); });
    QTest::newRow("move to the last") << Action([](Database &, Recordset &rs) {
        rs.MoveLast();
        rs.Value(QStringLiteral("Title"));
    });
    QTest::newRow("grid page") << Action([](Database &, Recordset &rs) { rs.rowValues(1500); });
    QTest::newRow("column of the grid") << Action([](Database &, Recordset &rs) { rs.fieldValues(2, 1000, 100); });
    QTest::newRow("records read in turn (CLI find)") << Action([](Database &db, Recordset &) {
        RecordQuery q = db.openQuery(QStringLiteral("tabData"), QString(), QStringLiteral("[LongName]"));
        while (q.next()) {
        }
    });
    QTest::newRow("disks") << Action([](Database &db, Recordset &) { db.diskSummaries(); });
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
    sqlite3_db_release_memory(tv::test::engineConnection(*db));
    try {
        action(*db, *rs);
        QFAIL("the read ended without an error");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDatabaseCorrupt);
    }
    // The set opened before keeps its records.
    QCOMPARE(rs->RecordCount(), 3000);
}

// A move to a record that cannot be read shows it empty and reports the failure to the one
// who moved (the window's move commands show it in their error box), not as an empty record.
void TestReadErrors::boundControlsOfARecordThatCannotBeRead()
{
    TempCatalogue cat;
    QVERIFY(tv::test::fillCatalogue(cat.path(), 3000));
    DataSource data;
    ShownField title;
    title.field = QStringLiteral("Title");
    data.addBoundControl(&title);
    data.setDatabaseName(cat.path());
    data.setRecordSource(QStringLiteral("tabData"));
    data.Refresh();
    QCOMPARE(title.shown.toString(), QStringLiteral("Song 1"));
    QVERIFY(tv::test::zeroPages(cat.path(), 3, 87));
    sqlite3_db_release_memory(tv::test::engineConnection(*data.Database()));
    try {
        data.Recordset()->MoveLast();
        QFAIL("the move ended without an error");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDatabaseCorrupt);
    }
    QVERIFY(title.shown.isNull());
    QVERIFY(!title.changed);
    data.removeBoundControl(&title);
}

// The grid reads its rows while it paints, where no box can come up: a row that cannot be
// read shows empty and the model says so once, from the event loop, until it shows the rows
// again.
void TestReadErrors::gridRowsThatCannotBeReadAreSaidOnce()
{
    TempCatalogue cat;
    QVERIFY(tv::test::fillCatalogue(cat.path(), 3000));
    DatabasePtr db = cat.open();
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    RecordsetModel model;
    model.setRecordset(rs);
    model.setColumns({QStringLiteral("Title")});
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Song 2"));
    QVERIFY(tv::test::zeroPages(cat.path(), 3, 87));
    sqlite3_db_release_memory(tv::test::engineConnection(*db));
    QSignalSpy said(&model, &RecordsetModel::readFailed);
    QVERIFY(model.data(model.index(1500, 0)).isNull());
    QVERIFY(model.data(model.index(1600, 0)).isNull());
    QCOMPARE(said.count(), 0);  // not from inside the read
    QCoreApplication::sendPostedEvents();
    QCOMPARE(said.count(), 1);
    QCOMPARE(said.first().at(0).toInt(), err::kDatabaseCorrupt);
    model.refresh();
    QVERIFY(model.data(model.index(1500, 0)).isNull());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(said.count(), 2);
}

QTEST_GUILESS_MAIN(TestReadErrors)
#include "tst_readerrors.moc"
