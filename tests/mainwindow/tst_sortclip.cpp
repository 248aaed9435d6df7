// Sorting by a label of the single view, by a column header and within find mode; the
// clipboard line of the current record.

#include "support/engineconnection.h"
#include "support/damagedcatalogue.h"
#include "support/mainfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

using namespace tv;
using tv::test::MainFixture;

namespace {

// Three songs whose orders differ by every field used here. The styles are entered as
// Zouk (1), Ambient (2), Blues (3), so ordering by style number is not alphabetical.
struct SortFixture : MainFixture {
    // Songs are added in the order Cherry, Apple, Banana, and each gets its own artist, length,
    // tempo and style, so the titles on display are enough to tell which field a sort used.
    SortFixture()
    {
        const int zouk = addLookup(QStringLiteral("tabStyle"), QStringLiteral("Zouk"));
        const int ambient = addLookup(QStringLiteral("tabStyle"), QStringLiteral("Ambient"));
        const int blues = addLookup(QStringLiteral("tabStyle"), QStringLiteral("Blues"));
        // The arguments run title, author, length, tempo, style. The first two and the tempo go
        // through song(), while Length and StyleID are put into its map afterwards.
        auto s = [](const char *title, const char *author, int length, int tempo, int style) {
            QVariantMap m = song(QString::fromLatin1(title), QString::fromLatin1(author), tempo);
            m.insert(QStringLiteral("Length"), length);
            m.insert(QStringLiteral("StyleID"), style);
            return m;
        };
        // Styles are passed as the ids addLookup returned, so Banana holds the lowest one (zouk),
        // Cherry the next and Apple the highest.
        addRecords({s("Cherry", "Zed", 100, 120, ambient), s("Apple", "Mia", 200, 90, blues),
                    s("Banana", "Ann", 300, 140, zouk)});
    }
};

}  // namespace

// Qt Test finds the private slots through the meta-object and pairs each test with the slot of the
// same name ending in _data, whose rows it then runs one by one. Renaming a test means renaming
// its data slot as well.
class TestSortClip : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The fixed locale keeps date and number formatting
    // independent of the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // clipboardLine sets a default locale of its own. Restoring it here, which Qt Test does even
    // after a failed check, keeps that choice from reaching the next row.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void sortFieldByLabel_data();
    void sortFieldByLabel();
    void commentSortsNothing();
    void directionFollowsTheSortButton();
    void labelDoubleClick();
    void noSortWhileEditing();
    void headerClick();
    void sortsOnlyTheFoundRecords();
    void noSortWhileFindWaitsForCriteria();
    void sortAfterDeletingASortedRecord();
    void readErrorWhileSorting_data();
    void readErrorWhileSorting();
    void listViewRowsThatCannotBeRead();

    void clipboardLine_data();
    void clipboardLine();
    void clipboardOnEmptyCatalogue();
};

// Each row ties a label index to the field it sorts by, which need not resemble the caption: the
// Ppqn label sorts by Length. Index 7 is left to commentSortsNothing. Rows with an empty list
// check the sort expression but not the resulting order.
void TestSortClip::sortFieldByLabel_data()
{
    QTest::addColumn<int>("label");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("order");  // titles in ascending order; empty: not checked
    QTest::newRow("Title") << 0 << "Title" << QStringList{"Apple", "Banana", "Cherry"};
    QTest::newRow("Lyrics") << 1 << "Lyrics" << QStringList{};
    QTest::newRow("Artist") << 2 << "Author" << QStringList{"Banana", "Apple", "Cherry"};
    // By number the order is Zouk 1 (Banana), Ambient 2 (Cherry), Blues 3 (Apple). Sorting by
    // style name would give Cherry, Apple, Banana instead, so this row proves that the id is
    // compared.
    QTest::newRow("Style") << 3 << "StyleID" << QStringList{"Banana", "Cherry", "Apple"};
    QTest::newRow("Class") << 4 << "ClassID" << QStringList{};
    QTest::newRow("LongName") << 8 << "LongName" << QStringList{"Apple", "Banana", "Cherry"};
    QTest::newRow("File Size") << 9 << "FileSize" << QStringList{};
    QTest::newRow("Date") << 10 << "LastDate" << QStringList{};
    // Tempos 90, 120 and 140 in ascending order.
    QTest::newRow("Tempo") << 11 << "Tempo" << QStringList{"Apple", "Cherry", "Banana"};
    QTest::newRow("Ppqn") << 12 << "Length" << QStringList{"Cherry", "Apple", "Banana"};
    QTest::newRow("Tracks") << 13 << "NumberOfTracks" << QStringList{};
    QTest::newRow("Format") << 14 << "MidiFormat" << QStringList{};
    QTest::newRow("Key Sign") << 15 << "KeySign" << QStringList{};
    QTest::newRow("Time Sign") << 16 << "TimeSign" << QStringList{};
    QTest::newRow("Time") << 17 << "LengthTime" << QStringList{};
    QTest::newRow("CopyrightNotice") << 18 << "CopyrightNotice" << QStringList{};
    QTest::newRow("Disk-Volume") << 19 << "DiskVolume" << QStringList{};
}

void TestSortClip::sortFieldByLabel()
{
    QFETCH(int, label);
    QFETCH(QString, field);
    QFETCH(QStringList, order);
    SortFixture f;
    auto w = f.open();
    // The direction is passed with its leading space because it follows the bracketed field
    // directly: label 12 with " Asc" must leave "[Length] Asc" as the sort expression.
    w->SortField(short(label), w->lblLabels(label)->text(), QStringLiteral(" Asc"));
    QCOMPARE(f.prompts.count(), 0);
    QCOMPARE(w->baseRecordset()->Sort(), QStringLiteral("[%1] Asc").arg(field));
    // The sort expression sits on the base recordset, but the form shows a different recordset
    // once sorted. Other tests here rely on this: if the shown recordset is still the same object,
    // no sort took place.
    QVERIFY(w->dattabData().Recordset() != w->baseRecordset());
    // Positions count from 0 here, while the navigator caption counts from 1.
    QCOMPARE(w->dattabData().Recordset()->AbsolutePosition(), 0);  // the first of the new order
    if (!order.isEmpty()) {
        QCOMPARE(MainFixture::shownTitles(*w), order);
        QCOMPARE(w->txtFields(0)->text(), order.first());
    }
}

void TestSortClip::commentSortsNothing()
{
    SortFixture f;
    auto w = f.open();
    const RecordsetPtr before = w->dattabData().Recordset();
    // Calls SortField directly with the comment label's index. Neither the shown recordset nor the
    // base recordset's sort expression may change, and the call must simply return.
    w->SortField(7, QStringLiteral("Comment:"), QStringLiteral(" Asc"));
    QCOMPARE(w->dattabData().Recordset(), before);
    QVERIFY(w->baseRecordset()->Sort().isEmpty());
}

void TestSortClip::directionFollowsTheSortButton()
{
    SortFixture f;
    auto w = f.open();
    // The button flips the direction that the following sorts use. It starts ascending, so the
    // first press gives Cherry, Banana, Apple and the second brings back Apple, Banana, Cherry.
    w->toolbarButton(QStringLiteral("sort"))->trigger();
    w->lblLabels_DblClick(0);
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Cherry", "Banana", "Apple"}));
    w->toolbarButton(QStringLiteral("sort"))->trigger();
    w->lblLabels_DblClick(0);
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Apple", "Banana", "Cherry"}));
}

void TestSortClip::labelDoubleClick()
{
    SortFixture f;
    auto w = f.open();
    w->show();
    // Sends a real double-click to the label instead of calling lblLabels_DblClick, so the
    // connection from the mouse event to the sort is tested too. Lengths 100, 200, 300 give
    // Cherry, Apple, Banana.
    QTest::mouseDClick(w->lblLabels(12), Qt::LeftButton);
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Cherry", "Apple", "Banana"}));
}

void TestSortClip::noSortWhileEditing()
{
    SortFixture f;
    auto w = f.open();
    w->show();
    w->p_MenuCommand(menu::EditRecord);
    const RecordsetPtr before = w->dattabData().Recordset();
    w->lblLabels_DblClick(0);
    QCOMPARE(w->dattabData().Recordset(), before);
    // The ignored double-click must also leave the edit open, neither saved nor cancelled.
    QCOMPARE(before->EditMode(), int(EditModeValue::InProgress));
}

void TestSortClip::headerClick()
{
    SortFixture f;
    auto w = f.open();
    w->show();
    w->tabAnsicht()->setCurrentIndex(1);
    // Grid columns have their own numbering, unrelated to the label indexes: Tempo is column 5
    // here but label 11, and the title is column 6 but label 0.
    w->grdTable_HeadClick(5);  // Tempo
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Apple", "Cherry", "Banana"}));
    // Reads the grid itself, to show that it follows the sorted recordset: Apple has the lowest
    // tempo, 90, and so stands in the first row.
    QCOMPARE(w->grdTable()->cellText(0, 6), QStringLiteral("Apple"));
    w->toolbarButton(QStringLiteral("sort"))->trigger();
    // through the header itself, as the user clicks it
    QTest::mouseClick(w->grdTable()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w->grdTable()->horizontalHeader()->sectionViewportPosition(9) + 5, 5));
    // The click lands 5 pixels inside column 9. With the direction now descending, lengths 300,
    // 200, 100 give Banana, Apple, Cherry.
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Banana", "Apple", "Cherry"}));  // Length desc
}

void TestSortClip::sortsOnlyTheFoundRecords()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Pop B")), MainFixture::song(QStringLiteral("Rock")),
                  MainFixture::song(QStringLiteral("Pop C")), MainFixture::song(QStringLiteral("Jazz")),
                  MainFixture::song(QStringLiteral("Pop A"))});
    auto w = f.open();
    w->show();
    w->p_MenuCommand(menu::FindActivate);
    MainFixture::type(w->txtFields(0), QStringLiteral("Pop"));
    w->p_MenuCommand(menu::FindRun);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 3);
    // Switches to descending, which then holds for both sorts below. The found songs are added as
    // B, C, A, so C, B, A can come only from a descending sort.
    w->toolbarButton(QStringLiteral("sort"))->trigger();
    w->lblLabels_DblClick(0);
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Pop C", "Pop B", "Pop A"}));
    // a second sort starts from the found set again
    w->lblLabels_DblClick(8);
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Pop C", "Pop B", "Pop A"}));
    // The total is the 3 matches and not the 5 records of the catalogue, so sorting has kept the
    // find result and its wording.
    QCOMPARE(w->navigator()->captionText(), QStringLiteral(" Record: 1 of 3 found records"));
    // leaving find mode shows every record in the order of a fresh refresh
    w->p_MenuCommand(menu::FindDeactivate);
    // This is the order in which the records were added, so the earlier descending sort must not
    // survive the end of find mode.
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Pop B", "Rock", "Pop C", "Jazz", "Pop A"}));
}

void TestSortClip::noSortWhileFindWaitsForCriteria()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Pop B")), MainFixture::song(QStringLiteral("Rock")),
                  MainFixture::song(QStringLiteral("Pop A"))});
    auto w = f.open();
    w->show();
    w->p_MenuCommand(menu::FindActivate);
    MainFixture::type(w->txtFields(0), QStringLiteral("Pop"));
    // At this point the text fields hold search criteria instead of a record. The checks below
    // make sure that a double-click on a label neither replaces the recordset nor loses the typed
    // "Pop", and that the search can still be run.
    const RecordsetPtr before = w->dattabData().Recordset();
    w->lblLabels_DblClick(0);
    QCOMPARE(w->dattabData().Recordset(), before);  // nothing sorted
    QVERIFY(w->baseRecordset()->Sort().isEmpty());
    QCOMPARE(f.prompts.count(), 0);
    QCOMPARE(w->txtFields(0)->text(), QStringLiteral("Pop"));
    QVERIFY(!w->dattabData().Enabled());
    QCOMPARE(w->navigator()->captionText().trimmed(), QString());
    QVERIFY(w->menuEntry(menu::FindRun)->isEnabled());
    w->p_MenuCommand(menu::FindRun);
    // Pop B was added before Pop A, so this order also shows that the ignored double-click was not
    // kept and applied later.
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Pop B", "Pop A"}));  // the search finds, unsorted
}

void TestSortClip::sortAfterDeletingASortedRecord()
{
    SortFixture f;
    auto w = f.open();
    w->show();
    w->lblLabels_DblClick(0);  // Apple, Banana, Cherry
    // The answer has to be queued before the command, because the delete asks its question while
    // p_MenuCommand is still running. The record deleted is the current one, which after the sort
    // is the first, Apple.
    f.prompts.answer(Answer::Yes);
    w->p_MenuCommand(menu::DeleteRecord);  // Apple goes
    // Checks the stored records, and the next line the shown ones, since the deleted song must be
    // gone from both.
    QCOMPARE(f.countRecords(), 2);
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Banana", "Cherry"}));
    // the next sort shows no trace of the deleted record
    w->lblLabels_DblClick(2);  // by artist: Ann (Banana), Zed (Cherry)
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Banana", "Cherry"}));
    QCOMPARE(w->navigator()->captionText(), QStringLiteral(" Record: 1 of 2"));
    w->toolbarButton(QStringLiteral("sort"))->trigger();
    // Sorts once more, by the column header and in the other direction, so that both ways of
    // sorting are covered after a delete.
    w->grdTable_HeadClick(6);  // Title, descending
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Cherry", "Banana"}));
}

void TestSortClip::readErrorWhileSorting_data()
{
    QTest::addColumn<bool>("byHeader");
    QTest::newRow("label") << false;
    QTest::newRow("column header") << true;
}

// Pages of the open catalogue overwritten from outside: the sort reports the engine's error in
// the error box and the records stay shown in their order.
void TestSortClip::readErrorWhileSorting()
{
    QFETCH(bool, byHeader);
    MainFixture f;
    QVERIFY(tv::test::fillCatalogue(f.catalogue, 3000));
    auto w = f.open();
    w->show();
    const RecordsetPtr before = w->dattabData().Recordset();
    QCOMPARE(before->RecordCount(), 3000);
    // The damage comes only after the window has opened and counted its records, so opening
    // succeeds and the sort is the first step to meet the bad pages.
    QVERIFY(tv::test::zeroPages(f.catalogue, 3, 87));
    // SQLite may still hold the old pages in its cache. Without releasing them the sort could
    // succeed from memory and no error would appear.
    sqlite3_db_release_memory(tv::test::engineConnection(before->database()));  // read from the file again
    if (byHeader) {
        w->tabAnsicht()->setCurrentIndex(1);
        w->grdTable_HeadClick(6);
    } else {
        w->lblLabels_DblClick(8);  // "LongName:"
    }
    QCOMPARE(f.prompts.count(), 1);
    QVERIFY2(f.prompts.last().text.startsWith(QStringLiteral("oops! it's not a feature, it's a bug\n\r\n\r"
                                                             "The catalogue file is damaged")),
             qPrintable(f.prompts.last().text));
    // A failed sort must leave the form on the very same recordset, with no sort expression left
    // behind.
    QCOMPARE(w->dattabData().Recordset(), before);
    QCOMPARE(before->Sort(), QString());
}

// The list view reads rows as it paints them: rows on damaged pages show empty, and the error
// box says why once the paint is over, not once a row; Retry reads them again.
void TestSortClip::listViewRowsThatCannotBeRead()
{
    MainFixture f;
    QVERIFY(tv::test::fillCatalogue(f.catalogue, 3000));
    auto w = f.open();
    w->show();
    w->tabAnsicht()->setCurrentIndex(1);
    DataGrid *g = w->grdTable();
    QVERIFY(tv::test::zeroPages(f.catalogue, 3, 87));
    sqlite3_db_release_memory(tv::test::engineConnection(w->dattabData().Recordset()->database()));
    // Answers are used in the order they are queued: Retry for the first error box, Ignore for the
    // second.
    f.prompts.answer(Answer::Retry);
    f.prompts.answer(Answer::Ignore);
    // Two unreadable rows are read before events are processed. Both come back empty and no box
    // appears yet, because the report is posted for later and not shown from inside the read.
    QCOMPARE(g->cellText(1500, 6), QString());
    QCOMPARE(g->cellText(1501, 6), QString());
    QCOMPARE(f.prompts.count(), 0);
    // Delivers the posted report. The two failed rows share one box, and its Retry makes the grid
    // read rows again.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.prompts.count(), 1);
    QVERIFY2(f.prompts.last().text.startsWith(QStringLiteral("oops! it's not a feature, it's a bug\n\r\n\r"
                                                             "The catalogue file is damaged")),
             qPrintable(f.prompts.last().text));
    QCOMPARE(g->cellText(1500, 6), QString());  // read again after Retry, still damaged
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.prompts.count(), 2);
    // Row 1502 has not been asked for before, so the count staying at 2 shows that Ignore silences
    // further rows too, not just those already reported.
    QCOMPARE(g->cellText(1502, 6), QString());  // after Ignore no further box
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.prompts.count(), 2);
}

void TestSortClip::clipboardLine_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("line");
    // Texts are quoted with inner quotes left as they are, numbers stand bare, and true is written
    // as -1. A missing text gives an empty pair of quotes, while a missing number or id leaves
    // nothing between the semicolons. %1 takes the style id at run time.
    QTest::newRow("en_US") << "en_US"
                           << "\"Say \"Hi\"\";-1;\"\";%1;;\"\";\"\";\"first line\nsecond\";\"/music/Say.mid\";12345;"
                              "12/31/1999 15:04:05;;480;5;1;\"C major\";\" 4 / 4\";00:03:25;\"(c) Me\"";
    // Only the date differs from the en_US row: 31.12.1999 instead of 12/31/1999. The time and all
    // other values stay the same.
    QTest::newRow("de_DE") << "de_DE"
                           << "\"Say \"Hi\"\";-1;\"\";%1;;\"\";\"\";\"first line\nsecond\";\"/music/Say.mid\";12345;"
                              "31.12.1999 15:04:05;;480;5;1;\"C major\";\" 4 / 4\";00:03:25;\"(c) Me\"";
}

void TestSortClip::clipboardLine()
{
    QFETCH(QString, locale);
    QFETCH(QString, line);
    // Must come before the copy, since the date in the line is written in the default locale.
    QLocale::setDefault(QLocale(locale));
    MainFixture f;
    const int style = f.addLookup(QStringLiteral("tabStyle"), QStringLiteral("Pop"));
    // a quote in the title, no artist, no tempo, no class, a line break in the comment
    f.addRecords({{{"Title", "Say \"Hi\""},
                   {"Lyrics", true},
                   {"StyleID", style},
                   {"Comments", "first line\nsecond"},
                   {"LongName", "/music/Say.mid"},
                   {"DiskVolume", "D"},
                   {"FileSize", 12345},
                   {"LastDate", QDateTime(QDate(1999, 12, 31), QTime(15, 4, 5))},
                   {"Length", 480},
                   {"NumberOfTracks", 5},
                   {"MidiFormat", 1},
                   {"KeySign", "C major"},
                   {"TimeSign", " 4 / 4"},
                   {"LengthTime", QDateTime(QDate(1899, 12, 30), QTime(0, 3, 25))},
                   {"CopyrightNotice", "(c) Me"}}});
    auto w = f.open();
    w->p_MenuCommand(menu::CopyRecord);
    const QString copied = QGuiApplication::clipboard()->text();
    // The whole line is compared, so it also fixes what is left out: the record has a DiskVolume
    // of "D", which does not appear. LengthTime shows only its time of day, 00:03:25, without the
    // 1899 date it is stored with.
    QCOMPARE(copied, line.arg(style));
    QVERIFY(copied.startsWith(QStringLiteral("\"Say \"Hi\"\";")));  // three quotes in the first value
    QVERIFY(copied.contains(QStringLiteral(";\"\";")));             // the empty Author
    QVERIFY(copied.contains(QStringLiteral(";;480;")));             // the empty Tempo
    // Semicolons stand between values, so none follows the last one.
    QVERIFY(!copied.endsWith(QLatin1Char(';')));
}

void TestSortClip::clipboardOnEmptyCatalogue()
{
    MainFixture f;
    auto w = f.open();
    // The clipboard is shared and may still hold a line from an earlier test. A known text makes
    // it visible if the click writes anything, even an empty string.
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    w->cmdClipboard_Click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("unchanged"));
    QCOMPARE(f.prompts.count(), 0);
}

QTEST_MAIN(TestSortClip)
#include "tst_sortclip.moc"
