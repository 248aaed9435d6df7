// The data source: opening, the reposition and validate events, feeding and collecting the
// bound controls, navigation, and replacing the record set.

#include "catalogue/datasource.h"
#include "platform/tverror.h"
#include "support/tempcatalogue.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

// A bound text box as the forms have it, without the widget.
class FakeBox : public BoundControl {
public:
    // An empty field name makes a box that is bound to nothing; refreshOpensAndFeeds expects such
    // a box to be left alone.
    explicit FakeBox(QString field) : m_field(std::move(field)) {}
    QString DataField() const override { return m_field; }
    void setDataField(const QString &field) override { m_field = field; }
    // Feeding leaves m_changed as it was, so a flag found cleared after a move shows that the data
    // source called setDataChanged(false) itself.
    void showValue(const QVariant &value) override
    {
        shown = value;
        ++feeds;
    }
    // Hands back what was typed, not what was shown. A data source that also collected untouched
    // boxes would get a null here, which the check on Title in updateRecordStartsEditAndSaves
    // would catch.
    QVariant boundValue() const override { return typed; }
    bool DataChanged() const override { return m_changed; }
    void setDataChanged(bool changed) override { m_changed = changed; }
    void type(const QVariant &v)
    {
        typed = v;
        m_changed = true;
    }

    QVariant shown;
    QVariant typed;
    // Tells a box that was not fed from one that was fed a null value, since shown is null in both
    // cases.
    int feeds = 0;

private:
    QString m_field;
    bool m_changed = false;
};

}  // namespace

class TestDataSource : public QObject {
    Q_OBJECT

private slots:
    void init();
    void refreshOpensAndFeeds();
    void refreshErrors();
    void navigateStaysInsideTheSet();
    void changedControlsAreSavedOnMove();
    void validateCanDropChanges();
    void updateRecordStartsEditAndSaves();
    void refusedSaveKeepsTheEdit();
    void setRecordsetReplacesAndFeeds();
    void directMovesStillFireEvents();
    void closeForCompacting();

private:
    // The tests with bound controls add them before this call, because the Refresh in it is what
    // gives them their first value.
    void open(DataSource &ds)
    {
        ds.setDatabaseName(m_cat->path());
        ds.setRecordSource(QStringLiteral("tabData"));
        ds.Refresh();
    }
    std::unique_ptr<TempCatalogue> m_cat;
};

// Qt Test runs this before each test function, so a test may change or delete records without the
// next one seeing it. Checks rely on the order of the titles: "One" is the first record and
// "Three" the last.
void TestDataSource::init()
{
    m_cat = std::make_unique<TempCatalogue>();
    auto rs = Database::open(m_cat->path())->OpenRecordset(QStringLiteral("tabData"));
    for (const char *t : {"One", "Two", "Three"})
        TempCatalogue::addSong(*rs, QString::fromLatin1(t));
}

void TestDataSource::refreshOpensAndFeeds()
{
    DataSource ds;
    FakeBox title(QStringLiteral("Title")), unbound{QString()};
    ds.addBoundControl(&title);
    ds.addBoundControl(&unbound);
    // Both spies must exist before open(), or they would miss the signals of the first Refresh.
    QSignalSpy repos(&ds, &DataSource::Reposition);
    QSignalSpy changed(&ds, &DataSource::recordsetChanged);
    open(ds);
    QCOMPARE(repos.count(), 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(ds.Database());
    QCOMPARE(ds.Recordset()->RecordCount(), 3);
    QCOMPARE(title.shown.toString(), QStringLiteral("One"));
    QCOMPARE(unbound.feeds, 0);
    ds.setCaption(QStringLiteral(" Record: 1 of 3"));
    QCOMPARE(ds.Caption(), QStringLiteral(" Record: 1 of 3"));
    // Refresh again on the same file reuses its database and opens a new set.
    const auto db = ds.Database();
    // Holding the old set keeps its object alive, so the new set cannot land on the same address
    // and spoil the comparison below.
    const auto old = ds.Recordset();
    ds.Refresh();
    QCOMPARE(ds.Database(), db);
    QVERIFY(ds.Recordset() != old);
}

void TestDataSource::refreshErrors()
{
    DataSource ds;
    ds.setRecordSource(QStringLiteral("tabData"));
    ds.setDatabaseName(m_cat->folder() + QStringLiteral("/missing.mdb"));
    try {
        ds.Refresh();
        QFAIL("no error");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDatabaseNotFound);
    }
    // The same data source goes on after a failed Refresh, so the failure must leave it able to
    // take new names. Now the file exists and the table does not, hence the different error
    // number.
    ds.setDatabaseName(m_cat->path());
    ds.setRecordSource(QStringLiteral("tabNothing"));
    try {
        ds.Refresh();
        QFAIL("no error");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kItemNotFound);
    }
}

void TestDataSource::navigateStaysInsideTheSet()
{
    DataSource ds;
    FakeBox title(QStringLiteral("Title"));
    ds.addBoundControl(&title);
    open(ds);
    QSignalSpy validate(&ds, &DataSource::Validate);
    // Already on the first record: the move must stay on "One" and not run off the front, where
    // the box would have no record to show.
    ds.navigate(ValidateAction::MovePrevious);
    QCOMPARE(title.shown.toString(), QStringLiteral("One"));
    ds.navigate(ValidateAction::MoveLast);
    QCOMPARE(title.shown.toString(), QStringLiteral("Three"));
    QCOMPARE(validate.last().at(0).toInt(), int(ValidateAction::MoveLast));
    ds.navigate(ValidateAction::MoveNext);
    QCOMPARE(title.shown.toString(), QStringLiteral("Three"));
    // The text alone would not prove this, as a box that was not fed again would still show
    // "Three".
    QVERIFY(!ds.Recordset()->EOF());
    ds.navigate(ValidateAction::MovePrevious);
    QCOMPARE(title.shown.toString(), QStringLiteral("Two"));
    // The check needs a record other than the first: had the disabled source obeyed MoveFirst, the
    // box would show "One".
    ds.setEnabled(false);
    ds.navigate(ValidateAction::MoveFirst);
    QCOMPARE(title.shown.toString(), QStringLiteral("Two"));
}

void TestDataSource::changedControlsAreSavedOnMove()
{
    DataSource ds;
    FakeBox title(QStringLiteral("Title"));
    ds.addBoundControl(&title);
    open(ds);
    // No Edit is called here, so the move itself has to start the edit, collect the box and save
    // before it leaves the record.
    title.type(QStringLiteral("Uno"));
    ds.navigate(ValidateAction::MoveNext);
    QCOMPARE(title.shown.toString(), QStringLiteral("Two"));
    QVERIFY(!title.DataChanged());
    ds.Refresh();
    QCOMPARE(ds.Recordset()->Value("Title").toString(), QStringLiteral("Uno"));
}

void TestDataSource::validateCanDropChanges()
{
    DataSource ds;
    FakeBox title(QStringLiteral("Title"));
    ds.addBoundControl(&title);
    open(ds);
    int seen = 0;
    // The slot runs directly inside the emit, in the same thread, so the data source sees the flag
    // it clears as soon as the signal returns.
    connect(&ds, &DataSource::Validate, this, [&](int action, bool *save) {
        seen = action;
        *save = false;
    });
    // With an edit already open, dropping the changes must also end that edit; otherwise EditMode
    // would not be None after the move.
    ds.Recordset()->Edit();
    title.type(QStringLiteral("Dropped"));
    ds.navigate(ValidateAction::MoveNext);
    QCOMPARE(seen, int(ValidateAction::MoveNext));
    QCOMPARE(ds.Recordset()->EditMode(), EditModeValue::None);
    ds.Refresh();
    QCOMPARE(ds.Recordset()->Value("Title").toString(), QStringLiteral("One"));
}

void TestDataSource::updateRecordStartsEditAndSaves()
{
    DataSource ds;
    FakeBox title(QStringLiteral("Title")), tempo(QStringLiteral("Tempo"));
    ds.addBoundControl(&title);
    ds.addBoundControl(&tempo);
    open(ds);
    QVERIFY(!ds.anyControlChanged());
    // Typed as text on purpose: the check below expects the number 96, so the value is converted
    // to the field's type on its way into the record.
    tempo.type(QStringLiteral("96"));
    QVERIFY(ds.anyControlChanged());
    ds.UpdateRecord();
    QCOMPARE(ds.Recordset()->EditMode(), EditModeValue::None);
    QCOMPARE(ds.Recordset()->Value("Tempo"), QVariant(96));
    QCOMPARE(ds.Recordset()->Value("Title").toString(), QStringLiteral("One"));  // unchanged box not written
    // A new record through the controls.
    ds.Recordset()->AddNew();
    // AddNew feeds the controls too: the box showing "One" is emptied for the new record.
    QVERIFY(title.shown.isNull());
    title.type(QStringLiteral("Four"));
    ds.UpdateRecord();
    QCOMPARE(ds.Recordset()->RecordCount(), 4);
    // The test goes to the new record by its bookmark and does not count on UpdateRecord having
    // moved there. Setting a bookmark feeds the box like any other move.
    ds.Recordset()->setBookmark(ds.Recordset()->LastModified());
    QCOMPARE(title.shown.toString(), QStringLiteral("Four"));
}

void TestDataSource::refusedSaveKeepsTheEdit()
{
    DataSource ds;
    FakeBox title(QStringLiteral("Title"));
    ds.addBoundControl(&title);
    open(ds);
    ds.Recordset()->Edit();
    // 300 characters are more than Title takes, so the save fails after the box was collected. The
    // edit and the changed flag must both survive, so that the user can shorten the text and save
    // again.
    title.type(QString(300, QLatin1Char('x')));
    try {
        ds.UpdateRecord();
        QFAIL("no error");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kFieldTooLong);
    }
    QCOMPARE(ds.Recordset()->EditMode(), EditModeValue::InProgress);
    QVERIFY(title.DataChanged());
}

void TestDataSource::setRecordsetReplacesAndFeeds()
{
    DataSource ds;
    FakeBox title(QStringLiteral("Title"));
    ds.addBoundControl(&title);
    open(ds);
    // Created after open(), so the count covers the replacement alone.
    QSignalSpy repos(&ds, &DataSource::Reposition);
    auto base = ds.Recordset();
    // The filter shows in the set opened from base: "Two" and "Three" match 'T*' and "One" does
    // not, which gives two records starting at "Two".
    base->setFilter(QStringLiteral("[Title] like 'T*'"));
    ds.setRecordset(base->OpenRecordset());
    QCOMPARE(repos.count(), 1);
    QCOMPARE(ds.Recordset()->RecordCount(), 2);
    QCOMPARE(title.shown.toString(), QStringLiteral("Two"));
    // The old set no longer reports to the data source.
    base->MoveLast();
    QCOMPARE(repos.count(), 1);
}

void TestDataSource::directMovesStillFireEvents()
{
    DataSource ds;
    FakeBox title(QStringLiteral("Title"));
    ds.addBoundControl(&title);
    open(ds);
    QSignalSpy repos(&ds, &DataSource::Reposition);
    QSignalSpy validate(&ds, &DataSource::Validate);
    QSignalSpy rows(&ds, &DataSource::recordsChanged);
    auto rs = ds.Recordset();
    // Moves made on the record set itself, without navigate(), must pass through the same events
    // and feed the same controls.
    rs->MoveLast();
    QCOMPARE(repos.count(), 1);
    QCOMPARE(validate.count(), 1);
    QCOMPARE(title.shown.toString(), QStringLiteral("Three"));
    rs->Delete();
    QCOMPARE(validate.last().at(0).toInt(), int(ValidateAction::Delete));
    QCOMPARE(rows.count(), 1);
    // Deleting does not step to a neighbour: the box stays empty until the next move, here the
    // FindFirst below.
    QVERIFY(title.shown.isNull());  // no current record
    rs->FindFirst(QStringLiteral("[Title] = 'Two'"));
    QCOMPARE(title.shown.toString(), QStringLiteral("Two"));
    QCOMPARE(validate.last().at(0).toInt(), int(ValidateAction::Find));
}

void TestDataSource::closeForCompacting()
{
    DataSource ds;
    open(ds);
    auto rs = ds.Recordset();
    // The set is closed before its database. The local rs still refers to the set, so the check on
    // isOpen shows that it was really closed and not just let go of by the data source.
    ds.closeRecordset();
    QVERIFY(!ds.Recordset());
    QVERIFY(!rs->isOpen());
    ds.closeDatabase();
    QVERIFY(!ds.Database());
    // Nothing holds the file now: it can be renamed away and back.
    QVERIFY(QFile::rename(m_cat->path(), m_cat->path() + QStringLiteral(".x")));
    // The rename moved the main file alone, so a write-ahead log left behind would still lie under
    // the old name.
    QVERIFY(!QFile::exists(m_cat->path() + QStringLiteral("-wal")));
    QVERIFY(QFile::rename(m_cat->path() + QStringLiteral(".x"), m_cat->path()));
    // The database name and record source outlive the closing, so Refresh alone opens everything
    // again.
    ds.Refresh();
    QCOMPARE(ds.Recordset()->RecordCount(), 3);
}

QTEST_GUILESS_MAIN(TestDataSource)
#include "tst_datasource.moc"
