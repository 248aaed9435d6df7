// The two views of the main window: every field of the single view with its label, binding
// and limit, and the list view's 22 columns over the catalogue.

#include "support/mainfixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include "catalogue/fieldtypes.h"

using namespace tv;
using tv::test::MainFixture;

// Drives the main window's single and list views and compares what they show with fixed
// expectations. Each test run builds its own MainFixture, seeds the records, then calls open(),
// and works on the window through menu commands, tab changes and direct access to its controls.
// The earlier tests check bindings, captions and column flags; the later ones move the current
// record in one view and read it back through the other view or the recordset behind dattabData().
class TestViews : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a data function with its test by the _data suffix, so the two names have to
    // change together.
    void singleViewFields_data();
    void singleViewFields();
    void hiddenBoxesAndLookupLists();
    void browseAndEditRules();
    void listViewColumns();
    void listViewShowsTheCatalogue();
    void viewsShareTheCurrentRecord();
    void listViewShowsTheCurrentRecord_data();
    void listViewShowsTheCurrentRecord();
};

// Each row names one visible text box. The index is the control index given to both txtFields()
// and lblLabels(), which has gaps: 1, 3 and 4 have a label but no text box, and 5 and 6 are hidden
// boxes covered by hiddenBoxesAndLookupLists().
void TestViews::singleViewFields_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    // Compared exactly with MaxLength(), so the 0 for Comment is an expected value and not a
    // skipped check.
    QTest::addColumn<int>("maxLength");
    // Describes the state after EditRecord only; in browse mode every row is expected to be
    // locked.
    QTest::addColumn<bool>("editable");
    QTest::newRow("Title") << 0 << "Title:"
                           << "Title" << 255 << true;
    QTest::newRow("Comment") << 7 << "Comment:"
                             << "Comments" << 0 << true;
    QTest::newRow("Artist") << 2 << "Artist:"
                            << "Author" << 255 << true;
    QTest::newRow("LongName") << 8 << "LongName:"
                              << "LongName" << 4096 << false;
    QTest::newRow("Disk-Volume") << 19 << "Disk-Volume:"
                                 << "DiskVolume" << 255 << false;
    QTest::newRow("File Size") << 9 << "File Size:"
                               << "FileSize" << 11 << false;
    QTest::newRow("Date") << 10 << "Date:"
                          << "LastDate" << 19 << false;
    QTest::newRow("Tempo") << 11 << "Tempo:"
                           << "Tempo" << 6 << false;
    // The caption does not always follow the field name: Ppqn is bound to Length, Artist to
    // Author, and Time to LengthTime.
    QTest::newRow("Ppqn") << 12 << "Ppqn:"
                          << "Length" << 11 << false;
    QTest::newRow("Tracks") << 13 << "Tracks:"
                            << "NumberOfTracks" << 6 << false;
    QTest::newRow("Format") << 14 << "Format:"
                            << "MidiFormat" << 6 << false;
    QTest::newRow("Key Sign") << 15 << "Key Sign:"
                              << "KeySign" << 255 << false;
    QTest::newRow("Time Sign") << 16 << "Time Sign:"
                               << "TimeSign" << 255 << false;
    QTest::newRow("Time") << 17 << "Time:"
                          << "LengthTime" << 19 << false;
    QTest::newRow("CopyrightNotice") << 18 << "CopyrightNotice:"
                                     << "CopyrightNotice" << 255 << false;
}

void TestViews::singleViewFields()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QString, field);
    QFETCH(int, maxLength);
    QFETCH(bool, editable);
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    // isVisible() is true only once the window itself is shown, so the visibility and position
    // checks below depend on this call.
    w->show();
    DataTextBox *box = w->txtFields(index);
    // QVERIFY leaves the test on failure, which guards the uses of box that follow.
    QVERIFY(box);
    QCOMPARE(box->Index(), index);
    QCOMPARE(box->DataField(), field);
    QCOMPARE(box->MaxLength(), maxLength);
    // Comment, index 7, is the one box expected to take several lines.
    QCOMPARE(box->isSeveralLines(), index == 7);
    QVERIFY(box->isVisible());
    QCOMPARE(w->lblLabels(index)->text(), label);
    QVERIFY(w->lblLabels(index)->isVisible());
    // the label stands above its field, left-aligned with it
    const QPoint labelPos = w->lblLabels(index)->mapTo(w.get(), QPoint(0, 0));
    // Both positions are mapped to window coordinates, because the label and the box may have
    // different parents and their own pos() values would not be comparable.
    const QPoint boxPos = box->mapTo(w.get(), QPoint(0, 0));
    QVERIFY(labelPos.y() < boxPos.y());
    // Allows two pixels of difference, so small frame or margin offsets do not fail the test.
    QVERIFY(qAbs(labelPos.x() - boxPos.x()) <= 2);
    // nothing clipped: the label shows its whole caption
    QVERIFY(w->lblLabels(index)->width() >= w->lblLabels(index)->sizeHint().width());

    // browse: the text can be selected but not typed
    QVERIFY(box->isEnabled());
    QVERIFY(box->Locked());
    // edit: only the user's fields take input
    w->p_MenuCommand(menu::EditRecord);
    // Input needs a box that is both enabled and unlocked. Title must meet both conditions, while
    // LongName passes if either one fails; browseAndEditRules() is stricter and demands that boxes
    // 8 to 19 are disabled.
    QCOMPARE(box->isEnabled() && !box->Locked(), editable);
    w->p_MenuCommand(menu::UndoEdit);
}

void TestViews::hiddenBoxesAndLookupLists()
{
    MainFixture f;
    // The returned ID goes into the song's StyleID below. That link is what lets the style list
    // show "Pop" for the record, as checked further down.
    const int pop = f.addLookup(QStringLiteral("tabStyle"), QStringLiteral("Pop"));
    f.addLookup(QStringLiteral("tabClass"), QStringLiteral("Party"));
    QVariantMap s = MainFixture::song(QStringLiteral("Song"));
    s.insert(QStringLiteral("StyleID"), pop);
    f.addRecords({s});
    auto w = f.open();
    w->show();
    // The boxes must exist and yet be invisible. The window has already been shown, so the result
    // comes from the controls themselves and not from an unopened window.
    for (int i : {5, 6}) {
        QVERIFY(w->txtFields(i));
        QVERIFY(!w->txtFields(i)->isVisible());
        QVERIFY(!w->lblLabels(i)->isVisible());
    }
    QCOMPARE(w->txtFields(5)->DataField(), QStringLiteral("Style"));
    QCOMPARE(w->txtFields(6)->DataField(), QStringLiteral("Class"));
    QCOMPARE(w->lblLabels(5)->text(), QStringLiteral("Style:"));
    QCOMPARE(w->lblLabels(6)->text(), QStringLiteral("Class:"));
    for (int i : {1, 3, 4})
        QVERIFY(!w->txtFields(i));  // only the indexes of the layout exist
    // These three labels belong to the check box and the two lists instead of text boxes. Labels 3
    // and 4 carry the same captions as the hidden 5 and 6, so only the index tells them apart.
    QCOMPARE(w->lblLabels(1)->text(), QStringLiteral("Lyrics:"));
    QCOMPARE(w->lblLabels(3)->text(), QStringLiteral("Style:"));
    QCOMPARE(w->lblLabels(4)->text(), QStringLiteral("Class:"));
    QCOMPARE(w->chkFields(1)->DataField(), QStringLiteral("Lyrics"));
    QCOMPARE(w->cboFields(0)->DataField(), QStringLiteral("StyleID"));
    QCOMPARE(w->cboFields(0)->ListField(), QStringLiteral("STYLE"));
    QCOMPARE(w->cboFields(0)->BoundColumn(), QStringLiteral("ID"));
    // Compares addresses: the list has to draw on the window's own data control, not on another
    // one with the same record source.
    QCOMPARE(w->cboFields(0)->RowSource(), &w->dattabStyle());
    QCOMPARE(w->cboFields(1)->DataField(), QStringLiteral("ClassID"));
    QCOMPARE(w->cboFields(1)->ListField(), QStringLiteral("CLASS"));
    QCOMPARE(w->cboFields(1)->RowSource(), &w->dattabClass());
    QCOMPARE(w->dattabStyle().RecordSource(), QStringLiteral("tabStyle"));
    QCOMPARE(w->dattabClass().RecordSource(), QStringLiteral("tabClass"));
    QCOMPARE(w->cboFields(0)->Text(), QStringLiteral("Pop"));
    QCOMPARE(w->cmdEditStyle()->text(), QStringLiteral("..."));
    QCOMPARE(w->cmdEditClass()->text(), QStringLiteral("..."));
    // the "..." buttons sit right of their lists, on the same line
    QCOMPARE(w->cmdEditStyle()->mapTo(w.get(), QPoint()).y(), w->cboFields(0)->mapTo(w.get(), QPoint()).y());
    QVERIFY(w->cmdEditStyle()->mapTo(w.get(), QPoint()).x() > w->cboFields(0)->mapTo(w.get(), QPoint()).x());
    // the class list left of the style list
    QVERIFY(w->cboFields(1)->mapTo(w.get(), QPoint()).x() < w->cboFields(0)->mapTo(w.get(), QPoint()).x());
}

void TestViews::browseAndEditRules()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    w->show();
    // browse: the check box and lists are disabled
    QVERIFY(!w->chkFields(1)->isEnabled());
    QVERIFY(!w->cboFields(0)->isEnabled());
    w->p_MenuCommand(menu::EditRecord);
    QVERIFY(w->chkFields(1)->isEnabled());
    QVERIFY(w->cboFields(0)->isEnabled());
    QVERIFY(w->cboFields(1)->isEnabled());
    // The same indexes are marked as not editable in singleViewFields_data(), so a change to
    // either range has to be made in both places.
    for (int i = 8; i <= 19; ++i)
        QVERIFY(!w->txtFields(i)->isEnabled());
    // The title is the sign of the mode: the suffix has to appear on edit and be gone again after
    // the undo.
    QCOMPARE(w->windowTitle(), QStringLiteral("tuneVAULT32 EditMode"));
    w->p_MenuCommand(menu::UndoEdit);
    QCOMPARE(w->windowTitle(), QStringLiteral("tuneVAULT32"));
}

void TestViews::listViewColumns()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    DataGrid *g = w->grdTable();
    // Each entry holds caption, field, shown and right-aligned, in column order. The other list
    // tests address columns by number, for instance 5 for Tempo, 6 for Title and 17 for Lyrics, so
    // a reordering here affects them too.
    const QList<std::tuple<QString, QString, bool, bool>> expected = {
        {"Volume", "DiskVolume", false, true},
        {"PfadFileName", "PfadFileName", false, false},
        {"LongName", "LongName", true, false},
        {"FileSize", "FileSize", false, true},
        {"LastDate", "LastDate", false, true},
        {"Tempo", "Tempo", true, true},
        {"Title", "Title", true, false},
        {"Author", "Author", true, false},
        {"Style", "Style", false, false},
        {"Length", "Length", true, true},
        {"Comments", "Comments", false, false},
        {"Class", "Class", false, false},
        {"CopyrightNotice", "CopyrightNotice", true, false},
        {"NumberOfTracks", "NumberOfTracks", true, true},
        {"MidiFormat", "MidiFormat", true, true},
        {"TimeSign", "TimeSign", true, false},
        {"KeySign", "KeySign", true, false},
        {"Lyrics", "Lyrics", true, true},
        {"LengthTime", "LengthTime", true, true},
        {"DuplicateTitle", "DuplicateTitle", false, true},
        {"StyleID", "StyleID", true, true},
        {"ClassID", "ClassID", true, true},
    };
    // Checked before the loop so that columns().at(i) stays in range for every expected entry.
    QCOMPARE(g->columns().size(), expected.size());
    QCOMPARE(g->model()->columnCount(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        const auto &[caption, field, shown, right] = expected.at(i);
        QCOMPARE(g->model()->headerData(i, Qt::Horizontal).toString(), caption);
        QCOMPARE(g->columns().at(i).field, field);
        QCOMPARE(!g->isColumnHidden(i), shown);
        QCOMPARE(g->columns().at(i).rightAligned, right);
    }
    QVERIFY(!g->verticalHeader()->isHidden());  // record selectors
    // Section 0 exists because one record was added above. Interactive means the user can drag the
    // row height.
    QCOMPARE(g->verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestViews::listViewShowsTheCatalogue()
{
    MainFixture f;
    // The third argument of song() turns up as the tempo, read back from column 5 below.
    QVariantMap a = MainFixture::song(QStringLiteral("With lyrics"), QStringLiteral("Ann"), 96);
    a.insert(QStringLiteral("Lyrics"), true);
    QVariantMap b = MainFixture::song(QStringLiteral("Without"), {}, 120);
    b.insert(QStringLiteral("Lyrics"), false);
    f.addRecords({a, b});
    auto w = f.open();
    DataGrid *g = w->grdTable();
    QCOMPARE(g->model()->rowCount(), 2);
    QCOMPARE(g->cellText(0, 6), QStringLiteral("With lyrics"));
    QCOMPARE(g->cellText(0, 7), QStringLiteral("Ann"));
    QCOMPARE(g->cellText(0, 5), QStringLiteral("96"));
    // The stored boolean is expected as the words Yes and No, not as true or 1.
    QCOMPARE(g->cellText(0, 17), QStringLiteral("Yes"));
    QCOMPARE(g->cellText(1, 17), QStringLiteral("No"));
    // Tests only the right-align bit, so a vertical alignment flag combined with it does not
    // matter.
    QVERIFY(g->model()->data(g->model()->index(0, 5), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    QVERIFY(!(g->model()->flags(g->model()->index(0, 6)) & Qt::ItemIsEditable));
}

void TestViews::viewsShareTheCurrentRecord()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("A")), MainFixture::song(QStringLiteral("B")),
                  MainFixture::song(QStringLiteral("C"))});
    auto w = f.open();
    w->show();
    w->tabAnsicht()->setCurrentIndex(1);
    DataGrid *g = w->grdTable();
    // Making a cell current in the grid has to move the shared recordset. Rows and
    // AbsolutePosition() both count from zero, so row 2 is the third record, "C".
    g->setCurrentIndex(g->model()->index(2, 6));
    QCOMPARE(w->dattabData().Recordset()->AbsolutePosition(), 2);
    w->tabAnsicht()->setCurrentIndex(0);
    QCOMPARE(w->txtFields(0)->text(), QStringLiteral("C"));
}

void TestViews::listViewShowsTheCurrentRecord_data()
{
    // Comma-separated words carried out one after another by listViewShowsTheCurrentRecord(). Each
    // sequence has to end with the list view chosen, because the test checks for tab 1 at the end.
    QTest::addColumn<QString>("steps");
    // Counted from zero: with 50 songs the last record is row 49.
    QTest::addColumn<int>("row");
    // ">|" pressed in the single view, then the list view chosen
    QTest::newRow("last, from the single view") << "single,last,list" << 49;
    // ">|" pressed in the list view before any cell was clicked
    QTest::newRow("last, in the list view") << "list,last" << 49;
    // Two steps back from the last row: 49, 48, 47.
    QTest::newRow("last, then back one") << "list,last,previous,previous" << 47;
    // a sort makes the first record current, at the top of a grid scrolled down before
    QTest::newRow("sort after last") << "list,last,single,sort,list" << 0;
    QTest::newRow("find after last") << "list,last,single,find,list" << 0;
    // the list view comes back when the edited record is saved
    QTest::newRow("save of an edit") << "single,last,edit,save,list" << 49;
}

void TestViews::listViewShowsTheCurrentRecord()
{
    QFETCH(QString, steps);
    QFETCH(int, row);
    MainFixture f;
    QList<QVariantMap> songs;
    // Zero-padding to two digits gives "Song 01" to "Song 50", so text order equals number order.
    // Fifty rows are meant to exceed the visible part of the grid, so that scrolling matters.
    for (int i = 1; i <= 50; ++i)
        songs.append(MainFixture::song(QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0'))));
    f.addRecords(songs);
    auto w = f.open();
    w->show();
    // The final check relies on real viewport geometry, which is settled only when the window is
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    DataGrid *g = w->grdTable();
    // A new word used in the data rows needs its own branch here, since a word that matches none
    // passes without any action.
    for (const QString &step : steps.split(QLatin1Char(','))) {
        if (step == QLatin1String("single") || step == QLatin1String("list")) {
            w->tabAnsicht()->setCurrentIndex(step == QLatin1String("list") ? 1 : 0);
        } else if (step == QLatin1String("last")) {
            w->navigator()->button(ValidateAction::MoveLast)->click();
        } else if (step == QLatin1String("previous")) {
            w->navigator()->button(ValidateAction::MovePrevious)->click();
        } else if (step == QLatin1String("sort")) {
            // Calls the handler for the Title label directly instead of sending a mouse event.
            w->lblLabels_DblClick(0);
        } else if (step == QLatin1String("find")) {
            w->p_MenuCommand(menu::FindActivate);
            // The pattern fits "Song 01" to "Song 09", so the first match is the record at row 0.
            MainFixture::type(w->txtFields(0), QStringLiteral("Song 0*"));
            w->p_MenuCommand(menu::FindRun);
        } else if (step == QLatin1String("edit")) {
            w->p_MenuCommand(menu::EditRecord);
            // Edits the artist, index 2, and leaves the title as it was.
            MainFixture::type(w->txtFields(2), QStringLiteral("Ann"));
        } else if (step == QLatin1String("save")) {
            w->p_MenuCommand(menu::UpdateRecord);
        }
        // Lets queued events run before the next step, so each step starts from the state the
        // previous one left.
        QCoreApplication::processEvents();
    }
    QCOMPARE(w->tabAnsicht()->currentIndex(), 1);
    QCOMPARE(w->dattabData().Recordset()->AbsolutePosition(), row);
    // The recordset position above is compared at once, while the grid's row and scroll position
    // are polled, as they may settle only after further events.
    QTRY_COMPARE(g->currentIndex().row(), row);
    // the whole row is in sight
    QTRY_VERIFY2(g->viewport()->rect().contains(g->visualRect(g->currentIndex())),
                 qPrintable(QStringLiteral("row %1 at %2, rows %3 to %4 shown")
                                .arg(row)
                                .arg(g->visualRect(g->currentIndex()).y())
                                .arg(g->rowAt(0))
                                .arg(g->rowAt(g->viewport()->height() - 1))));
}

// Supplies main() with the application object that widgets need. The .moc include below it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestViews)
#include "tst_views.moc"
