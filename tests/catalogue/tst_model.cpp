// The grid's model over a record set: columns, captions, formatting, alignment, following the
// data source, and reading only the rows asked for.

#include "catalogue/datasource.h"
#include "catalogue/recordsetmodel.h"
#include "support/engineconnection.h"
#include "support/tempcatalogue.h"

#include <QSignalSpy>
#include <QtTest>
#include <sqlite3.h>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

// A window's own formatting on top of the default.
class ShoutingModel : public RecordsetModel {
public:
    using RecordsetModel::RecordsetModel;

protected:
    // The column is recognised by its field name, not its position, so the result holds however
    // setColumns orders the columns. Other fields go to the base class, without which Lyrics would
    // lose its "Yes" and "No".
    QVariant displayValue(int column, const QVariant &value) const override
    {
        if (fieldName(column) == QLatin1String("Title"))
            return value.toString().toUpper();
        return RecordsetModel::displayValue(column, value);
    }
};

int g_rowReads = 0;
// A callback for sqlite3_trace_v2. For SQLITE_TRACE_STMT the third argument is the prepared
// statement, and sqlite3_sql gives its text with the placeholders unexpanded, so the literal
// "WHERE rowid = ?" can be searched for.
int countReads(unsigned, void *, void *p, void *)
{
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
    // The SELECT prefix keeps an UPDATE or DELETE with the same condition out of the count.
    if (sql && std::strstr(sql, "WHERE rowid = ?") && std::strncmp(sql, "SELECT", 6) == 0)
        ++g_rowReads;
    return 0;
}

}  // namespace

class TestModel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void columnsCaptionsAndValues();
    void followsTheDataSource();
    void readsOnlyThePagesShown();
    void formattingHook();

private:
    std::unique_ptr<TempCatalogue> m_cat;
};

void TestModel::init()
{
    // The expected "01.03.24 09:05" is a German short date, so the default locale is fixed here
    // whatever the machine is set to; cleanup puts the C locale in its place.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_cat = std::make_unique<TempCatalogue>();
    auto db = Database::open(m_cat->path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // One transaction spares a separate commit for each of the 500 inserts.
    db->BeginTrans();
    // Row i holds "Song i", Tempo 100 + i, and Lyrics true when i is even. The tests count on row
    // and number agreeing: row 4 shows 104, row 1 shows "No".
    for (int i = 0; i < 500; ++i)
        TempCatalogue::addRecord(*rs, {{"Title", QStringLiteral("Song %1").arg(i)},
                                       {"LongName", QStringLiteral("/m/%1.mid").arg(i)},
                                       {"Lyrics", i % 2 == 0},
                                       {"Tempo", 100 + i},
                                       {"LengthTime", QTime(0, 3, 25)},
                                       {"LastDate", QDateTime(QDate(2024, 3, 1), QTime(9, 5))}});
    db->CommitTrans();
}

void TestModel::cleanup()
{
    m_cat.reset();
    QLocale::setDefault(QLocale::c());
}

void TestModel::columnsCaptionsAndValues()
{
    RecordsetModel model;
    model.setRecordset(Database::open(m_cat->path())->OpenRecordset(QStringLiteral("tabData")));
    QCOMPARE(model.rowCount(), 500);
    QCOMPARE(model.columnCount(), 22);
    // A name without a field keeps its place: the column count becomes 6, and column 5 gives an
    // invalid value instead of an error.
    model.setColumns({"Title", "Lyrics", "Tempo", "LengthTime", "LastDate", "NoSuchField"});
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Title"));
    model.setHeaderCaption(2, QStringLiteral("Tempo (bpm)"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Tempo (bpm)"));
    QCOMPARE(model.data(model.index(3, 0)).toString(), QStringLiteral("Song 3"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Yes"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("No"));
    QCOMPARE(model.data(model.index(1, 1), RecordsetModel::kValueRole), QVariant(false));
    QCOMPARE(model.data(model.index(4, 2)), QVariant(104));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("00:03:25"));
    QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral("01.03.24 09:05"));
    QVERIFY(!model.data(model.index(0, 5)).isValid());
    // Masked because the default may carry a vertical flag too; an alignment set with
    // setColumnAlignment is expected back exactly as given.
    QCOMPARE(model.data(model.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
             Qt::AlignRight);
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft,
             Qt::AlignLeft);
    model.setColumnAlignment(0, Qt::AlignRight);
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    const qint64 bm = model.data(model.index(7, 0), RecordsetModel::kBookmarkRole).toLongLong();
    QCOMPARE(model.rowOfBookmark(bm), 7);
}

void TestModel::followsTheDataSource()
{
    DataSource ds;
    ds.setDatabaseName(m_cat->path());
    ds.setRecordSource(QStringLiteral("tabData"));
    ds.Refresh();
    RecordsetModel model;
    model.setDataSource(&ds);
    model.setColumns({"Title"});
    QCOMPARE(model.rowCount(), 500);
    // Made after the model took its rows from the data source, so the count covers just the one
    // song added next.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    TempCatalogue::addSong(*ds.Recordset(), QStringLiteral("New one"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 501);
    QCOMPARE(model.data(model.index(500, 0)).toString(), QStringLiteral("New one"));
    // With "Song 0" gone the rest move up by one, which puts "Song 1" in row 0.
    ds.Recordset()->MoveFirst();
    ds.Recordset()->Delete();
    QCOMPARE(model.rowCount(), 500);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Song 1"));
    auto base = ds.Recordset();
    base->setFilter(QStringLiteral("[Title] like 'Song 4*'"));
    ds.setRecordset(base->OpenRecordset());
    // "Song 4", "Song 40" to "Song 49" and "Song 400" to "Song 499" match: 1 + 10 + 100 = 111.
    QCOMPARE(model.rowCount(), 111);
    ds.closeDatabase();
    QCOMPARE(model.rowCount(), 0);
}

void TestModel::readsOnlyThePagesShown()
{
    auto db = Database::open(m_cat->path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    RecordsetModel model;
    model.setRecordset(rs);
    // Tracing is set per connection, so it must go on the one the model reads through. The counter
    // is zeroed after this, just before the reads that count.
    sqlite3_trace_v2(tv::test::engineConnection(*db), SQLITE_TRACE_STMT, countReads, nullptr);
    g_rowReads = 0;
    // 20 rows of 22 columns make 440 calls to data. The 50 reads expected are more than 20 because
    // a whole page is fetched, and far below 440 because later cells come from the page held.
    for (int r = 400; r < 420; ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            model.data(model.index(r, c));
    QCOMPARE(g_rowReads, 50);  // one page of rows, each read once
    sqlite3_trace_v2(tv::test::engineConnection(*db), 0, nullptr, nullptr);
}

void TestModel::formattingHook()
{
    ShoutingModel model;
    model.setRecordset(Database::open(m_cat->path())->OpenRecordset(QStringLiteral("tabData")));
    model.setColumns({"Title", "Lyrics"});
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("SONG 0"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Yes"));
}

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
