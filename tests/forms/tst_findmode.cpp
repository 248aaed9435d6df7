// Find mode: the criteria text built from the search values and the records it finds,
// narrowing searches, the check box's third state, index highlighting, values that must not
// change the query, and the editors' own criteria.

#include "formsfixture.h"

#include "desktop/errorreport.h"
#include "forms/lookupeditors.h"

#include <QtTest>
#include <algorithm>

using namespace tv::test;
using tv::Answer;

namespace {

// Reads the field from each row of the current record set. The sort makes the comparison
// independent of the query's order, so expected lists must be written sorted as well: "Pop Song"
// comes before "Popular Tune" because the blank sorts before the "u".
QStringList foundTitles(tv::DataSource *ds, const QString &field = QStringLiteral("Title"))
{
    tv::RecordsetPtr rs = ds->Recordset();
    QStringList out;
    const int index = rs->fieldIndex(field);
    for (int i = 0; i < rs->RecordCount(); ++i)
        out << rs->rowValues(i).at(index).toString();
    std::sort(out.begin(), out.end());
    return out;
}

// Picks an entry as a user would. Setting the index from code does not send activated, which Qt
// keeps for user actions, so the signal is emitted by hand. A failed check leaves only this
// helper; the calling test goes on.
void choose(tv::DataLookupList *list, const QString &text)
{
    const int row = list->findText(text);
    QVERIFY2(row >= 0, qPrintable(text));
    list->setCurrentIndex(row);
    emit list->activated(row);
}

// Clicks the check box from its greyed state until it shows the value (0 or 1).
void clickTo(tv::DataCheckBox *box, int value)
{
    // The box cycles 2, 1, 0, 2, so from grey a tick takes one click and an untick two. The bound
    // of three covers the whole cycle and keeps a box that never shows the value from looping for
    // ever.
    for (int i = 0; i < 3 && box->Value() != value; ++i)
        box->click();
    QCOMPARE(box->Value(), value);
}

}  // namespace

// Each test drives the real main window through its form's command methods and then compares the
// criteria text, the record set and the prompts. Expected counts and titles rest on the five songs
// that seed() puts into the catalogue.
class TestFindMode : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The reset matters because an empty search falls
    // back on the last criteria, which are kept in the shared state: without it one row's
    // condition could reach the next.
    void init()
    {
        tv::resetShared();
        m_prompts = std::make_unique<tv::ScriptedPrompts>();
        m_cat = std::make_unique<TempCatalogue>();
        seed(*m_cat);
        m_w = std::make_unique<MainWindow>(m_cat->path());
        m_w->load();
    }
    // Qt Test calls this after a failed test too. The window goes first, while the catalogue it
    // has open and the prompts it may still ask are there.
    void cleanup()
    {
        m_w.reset();
        m_cat.reset();
        m_prompts.reset();
    }

    void criteria_data();
    void criteria();
    void checkBoxGreyedAtActivate();
    void indexedFieldsHighlighted();
    void narrowingSearches();
    void emptySearchRepeatsLastCriteria();
    void emptySearchWithoutHistoryKeepsAll();
    void criteriaKeptAfterFindCancel();
    void nothingFoundLeavesFindMode();
    void valueCannotChangeQuery_data();
    void valueCannotChangeQuery();
    void lookupNameWithQuotes();
    void activateAsksAboutPendingChange();
    void findCancelShowsWholeTable();
    void styleEditorFindsByPrefix();

private:
    // Declared in the order they are built, so that plain destruction, which runs backwards, also
    // takes the window down before the catalogue and the prompts.
    std::unique_ptr<tv::ScriptedPrompts> m_prompts;
    std::unique_ptr<TempCatalogue> m_cat;
    std::unique_ptr<MainWindow> m_w;
};

// An empty string means that the field is left untouched, not that an empty value is searched for.
// The criteria column is compared character by character, with the blank at its end, and the found
// column must be sorted as foundTitles() returns it.
void TestFindMode::criteria_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("tempo");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("klass");
    QTest::addColumn<int>("lyrics");  // 2: left greyed
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("title by prefix") << "Pop"
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "" << 2 << "[Title] like 'Pop*' " << QStringList{"Pop Song", "Popular Tune"};
    QTest::newRow("prefix in any case") << "pop"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "" << 2 << "[Title] like 'pop*' " << QStringList{"Pop Song", "Popular Tune"};
    QTest::newRow("two fields") << "Pop"
                                << "Anna"
                                << ""
                                << ""
                                << ""
                                << "" << 2 << "[Title] like 'Pop*' And [Author] like 'Anna*' "
                                << QStringList{"Pop Song"};
    QTest::newRow("number") << ""
                            << ""
                            << "120"
                            << ""
                            << ""
                            << "" << 2 << "[Tempo] = 120 " << QStringList{"Don't Stop", "Pop Song"};
    // The minus sign has to get through typing into the number field. No song has this tempo, so
    // the row ends in the "No entries found" branch, yet its criteria text is still checked.
    QTest::newRow("negative number") << ""
                                     << ""
                                     << "-5"
                                     << ""
                                     << ""
                                     << "" << 2 << "[Tempo] = -5 " << QStringList{};
    // Typed as day, month, year and written to the query in ISO order: 4.5.2001 08:15 is the
    // fourth of May and becomes 2001-05-04T08:15:00. The missing blank before the equals sign is
    // part of the expected text.
    QTest::newRow("date and time") << ""
                                   << ""
                                   << ""
                                   << "4.5.2001 08:15"
                                   << ""
                                   << "" << 2 << "[LastDate]= '2001-05-04T08:15:00' " << QStringList{"Popular Tune"};
    // The list shows a name, but the condition holds the ID of that name in the lookup table: Rock
    // is 2 here, while Pop is 1 in the row for style and title.
    QTest::newRow("style list") << ""
                                << ""
                                << ""
                                << ""
                                << "Rock"
                                << "" << 2 << "[StyleID] = 2 " << QStringList{"Don't Stop", "Rock On"};
    QTest::newRow("class list") << ""
                                << ""
                                << ""
                                << ""
                                << ""
                                << "Live" << 2 << "[ClassID] = 1 " << QStringList{"Pop Song", "Rock On"};
    QTest::newRow("style and title") << "P"
                                     << ""
                                     << ""
                                     << ""
                                     << "Pop"
                                     << "" << 2 << "[Title] like 'P*' And [StyleID] = 1 "
                                     << QStringList{"Pop Song", "Popular Tune"};
    // The tick box is compared with 1 or 0 and, unlike the text fields, has no blanks around the
    // equals sign.
    QTest::newRow("lyrics ticked") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "" << 1 << "[Lyrics]=1 " << QStringList{"Don't Stop", "Pop Song"};
    // An unticked box is a condition of its own and finds the three songs without lyrics. Only the
    // greyed state leaves the field out of the query.
    QTest::newRow("lyrics unticked") << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "" << 0 << "[Lyrics]=0 "
                                     << QStringList{"Popular Tune", "Rock On", "Slow Dance"};
    QTest::newRow("greyed box asks nothing") << "Rock"
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "" << 2 << "[Title] like 'Rock*' " << QStringList{"Rock On"};
    // The conditions follow a fixed order of fields, with Author ahead of Lyrics.
    QTest::newRow("ticked box and artist")
        << ""
        << "Anna"
        << ""
        << ""
        << ""
        << "" << 1 << "[Author] like 'Anna*' And [Lyrics]=1 " << QStringList{"Pop Song"};
    // A single quote inside a text literal is written twice, so Don't becomes Don''t and the
    // literal ends only after the added star.
    QTest::newRow("quote doubled") << "Don't"
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "" << 2 << "[Title] like 'Don''t*' " << QStringList{"Don't Stop"};
    // All four quotes of the value are doubled, so Or and the equals sign stay inside one literal.
    // The search is for a title beginning with that odd text, and no song has one.
    QTest::newRow("quotes stay text") << "x' Or '1'='1"
                                      << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "" << 2 << "[Title] like 'x'' Or ''1''=''1*' " << QStringList{};
    // A star typed by the user keeps its meaning, and the usual one is still added at the end.
    // "Popular Tune" has a t after its P; "Pop Song" has none and stays out.
    QTest::newRow("like wildcard in the middle") << "P*T"
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "" << 2 << "[Title] like 'P*T*' " << QStringList{"Popular Tune"};
}

void TestFindMode::criteria()
{
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(QString, tempo);
    QFETCH(QString, date);
    QFETCH(QString, style);
    QFETCH(QString, klass);
    QFETCH(int, lyrics);
    QFETCH(QString, criteria);
    QFETCH(QStringList, found);

    MainWindow &w = *m_w;
    // Must come before any typing: entering find mode empties the fields and unbinds them from the
    // record, so text typed earlier would be an edit or be lost.
    w.form->cmdSearchEnter_Click();
    // The numbers are positions in the form's field arrays: text fields 0, 2, 10 and 11 are Title,
    // Author, LastDate and Tempo, and lists 0 and 1 are Style and Class.
    if (!title.isEmpty())
        typeInto(w.txtFields(0), title);
    if (!author.isEmpty())
        typeInto(w.txtFields(2), author);
    if (!tempo.isEmpty())
        typeInto(w.txtFields(11), tempo);
    if (!date.isEmpty())
        typeInto(w.txtFields(10), date);
    if (!style.isEmpty())
        choose(w.cboFields(0), style);
    if (!klass.isEmpty())
        choose(w.cboFields(1), klass);
    if (lyrics != 2)
        clickTo(w.chkFields1, lyrics);
    // Find is disabled on entry and becomes available with the first change, so each data row has
    // to set at least one value.
    QVERIFY(w.commands().cmdSearch->isEnabled());
    w.form->cmdSearch_Click();

    // Checked ahead of the branch below, because the text is kept even when the search finds
    // nothing.
    QCOMPARE(tv::shared().sFindCriteria, criteria);
    // An empty result is told to the user, ends find mode and brings the whole table back. The
    // checks after this block need a found record, hence the return.
    if (found.isEmpty()) {
        QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("No entries found")});
        QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Find"));
        QCOMPARE(m_prompts->last().icon, tv::Icon::Exclamation);
        QVERIFY(!w.form->findModeActive());
        QCOMPARE(w.dattabData->Recordset()->RecordCount(), 5);
        return;
    }
    // A successful search asks and tells nothing. On failure the texts of the unexpected prompts
    // are printed, which usually names the cause.
    QVERIFY2(m_prompts->asks().isEmpty(), qPrintable(m_prompts->messageTexts().join(QLatin1Char('|'))));
    QCOMPARE(foundTitles(w.dattabData), found);
    // Find mode stays on after a hit, so that a further search can narrow the set, although the
    // fields are bound to the records again.
    QVERIFY(w.form->findModeActive());
    // the fields show the found record again
    QVERIFY(!w.txtFields(0)->text().isEmpty());
    QCOMPARE(w.txtFields(0)->DataField(), QStringLiteral("Title"));
    QCOMPARE(w.txtFields(0)->Tag(), QStringLiteral("Title"));
}

void TestFindMode::checkBoxGreyedAtActivate()
{
    MainWindow &w = *m_w;
    // Starting from a ticked box proves that the grey state comes from entering find mode and not
    // from the data.
    QCOMPARE(w.chkFields1->Value(), 1);  // the first song has lyrics
    w.form->cmdSearchEnter_Click();
    QCOMPARE(w.chkFields1->checkState(), Qt::PartiallyChecked);
    QCOMPARE(w.chkFields1->Value(), 2);
    QVERIFY(w.chkFields1->isEnabled());
    // a click is a change: Find becomes available
    QVERIFY(!w.commands().cmdSearch->isEnabled());
    // Calls click() directly instead of clickTo(), because each step of the cycle is checked, and
    // so is the moment at which Find becomes available.
    w.chkFields1->click();
    QVERIFY(w.commands().cmdSearch->isEnabled());
    // greyed, ticked, unticked, greyed
    QCOMPARE(w.chkFields1->Value(), 1);
    w.chkFields1->click();
    QCOMPARE(w.chkFields1->Value(), 0);
    w.chkFields1->click();
    QCOMPARE(w.chkFields1->Value(), 2);
    // out of find mode the box has two states again
    w.form->cmdSearchExit_Click();
    // Back on the first song, whose own value is shown again in place of the grey left by the last
    // click.
    QCOMPARE(w.chkFields1->Value(), 1);
    // Two clicks tell the modes apart: with two states the box goes 1, 0, 1, whereas with three it
    // would go 1, 0, 2 and end up grey.
    w.form->cmdEdit_Click();
    w.chkFields1->click();
    w.chkFields1->click();
    QCOMPARE(w.chkFields1->Value(), 1);
}

// Looks at the form right after find mode is entered, before anything is typed. Fields with an
// index get the highlight colour; Title has none and gets the plain window background.
void TestFindMode::indexedFieldsHighlighted()
{
    MainWindow &w = *m_w;
    w.form->cmdSearchEnter_Click();
    QCOMPARE(w.txtFields(8)->BackColor(), tv::formcolours::highlight3D());   // LongName
    QCOMPARE(w.txtFields(19)->BackColor(), tv::formcolours::highlight3D());  // DiskVolume
    QCOMPARE(w.txtFields(0)->BackColor(), tv::formcolours::windowBackground());
    // In find mode the binding is taken off, so that typed text is a search value and not a change
    // to the record. The field's name stays in Tag, and after a search DataField holds it again.
    QCOMPARE(w.txtFields(0)->DataField(), QString());
    QCOMPARE(w.txtFields(0)->Tag(), QStringLiteral("Title"));
    QCOMPARE(w.txtFields(0)->text(), QString());
    // A search value may be typed without calling Edit first, so the field must be unlocked here.
    QVERIFY(!w.txtFields(8)->Locked());
    // No entry is selected, so a list the user does not touch adds no condition.
    QCOMPARE(w.cboFields(0)->currentIndex(), -1);
    QCOMPARE(w.form->statusText(), QString());
}

void TestFindMode::narrowingSearches()
{
    MainWindow &w = *m_w;
    w.form->cmdSearchEnter_Click();
    typeInto(w.txtFields(0), QStringLiteral("Pop"));
    w.form->cmdSearch_Click();
    QCOMPARE(foundTitles(w.dattabData), (QStringList{"Pop Song", "Popular Tune"}));
    // the second search works on the records of the first: Rock On by Anna stays out
    w.form->cmdSearchEnter_Click();
    // Find mode has to be entered again before this, since the first search bound the fields to
    // the found records.
    typeInto(w.txtFields(2), QStringLiteral("Anna"));
    w.form->cmdSearch_Click();
    // The text holds only the latest condition, while the set obeys both: of Anna's two songs only
    // "Pop Song" is among the records that matched Pop.
    QCOMPARE(tv::shared().sFindCriteria, QStringLiteral("[Author] like 'Anna*' "));
    QCOMPARE(foundTitles(w.dattabData), QStringList{"Pop Song"});
    // One record takes the singular; other tests see "5 Records found".
    QCOMPARE(w.form->statusText(), QStringLiteral("1 Record found"));
}

// The second search is run with nothing filled in. It takes the criteria text left in the shared
// state, so the result is Anna's two songs again and the text is unchanged.
void TestFindMode::emptySearchRepeatsLastCriteria()
{
    MainWindow &w = *m_w;
    w.form->cmdSearchEnter_Click();
    typeInto(w.txtFields(2), QStringLiteral("Anna"));
    w.form->cmdSearch_Click();
    w.form->cmdSearchEnter_Click();
    w.form->cmdSearch_Click();
    QCOMPARE(tv::shared().sFindCriteria, QStringLiteral("[Author] like 'Anna*' "));
    QCOMPARE(foundTitles(w.dattabData), (QStringList{"Pop Song", "Rock On"}));
}

// The counterpart of the test above: with no earlier criteria to fall back on, an empty search is
// no error and leaves all five records in the set. It relies on init() having cleared the shared
// state.
void TestFindMode::emptySearchWithoutHistoryKeepsAll()
{
    MainWindow &w = *m_w;
    w.form->cmdSearchEnter_Click();
    w.form->cmdSearch_Click();
    QCOMPARE(tv::shared().sFindCriteria, QString());
    QCOMPARE(w.dattabData->Recordset()->RecordCount(), 5);
    QCOMPARE(w.form->statusText(), QStringLiteral("5 Records found"));
}

// Cancelling drops the found set but not the criteria text. The next empty search therefore
// applies the tempo condition to the full table and gets the same two songs.
void TestFindMode::criteriaKeptAfterFindCancel()
{
    MainWindow &w = *m_w;
    w.form->cmdSearchEnter_Click();
    typeInto(w.txtFields(11), QStringLiteral("120"));
    w.form->cmdSearch_Click();
    w.form->cmdSearchExit_Click();
    QCOMPARE(w.dattabData->Recordset()->RecordCount(), 5);
    QCOMPARE(tv::shared().sFindCriteria, QStringLiteral("[Tempo] = 120 "));
    w.form->cmdSearchEnter_Click();
    w.form->cmdSearch_Click();
    QCOMPARE(foundTitles(w.dattabData), (QStringList{"Don't Stop", "Pop Song"}));
}

// Covers what the form looks like after a search without a hit: the message offers only OK,
// caption and status line are those of normal browsing, the first of five records is shown and New
// can be used.
void TestFindMode::nothingFoundLeavesFindMode()
{
    MainWindow &w = *m_w;
    w.form->cmdSearchEnter_Click();
    typeInto(w.txtFields(0), QStringLiteral("Zzz"));
    w.form->cmdSearch_Click();
    QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("No entries found")});
    QCOMPARE(m_prompts->last().buttons, tv::Buttons::OK);
    QVERIFY(!w.form->findModeActive());
    QVERIFY(!tv::shared().bFoundRecords);
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32"));
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 1 of 5"));
    QCOMPARE(w.txtFields(0)->text(), QStringLiteral("Pop Song"));
    QVERIFY(w.commands().cmdAdd->isEnabled());
}

// Field 11 takes a number and field 10 a date. Put into the query as it stands, "1 Or 1" would be
// true for each record and "[Tempo]" would compare the field with itself, so a changed query would
// show in the result.
void TestFindMode::valueCannotChangeQuery_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");

    QTest::newRow("condition in a number field") << 11 << "1 Or 1";
    QTest::newRow("letters in a number field") << 11 << "abc";
    QTest::newRow("field name in a number field") << 11 << "[Tempo]";
    QTest::newRow("condition in a date field") << 10 << "x' Or '1'='1";
}

void TestFindMode::valueCannotChangeQuery()
{
    QFETCH(int, field);
    QFETCH(QString, value);

    MainWindow &w = *m_w;
    w.form->cmdSearchEnter_Click();
    // pasted, so the key filter never saw it
    w.txtFields(field)->setText(value);
    // The text was set from code, so the change flag is set by hand too; the search then has to
    // deal with the value as something entered.
    w.txtFields(field)->setDataChanged(true);
    const QString shown = w.txtFields(field)->text();  // as much as the box takes
    // The answer is queued beforehand because the prompt comes up while cmdSearch_Click() is still
    // running.
    m_prompts->answer(Answer::Abort);
    w.form->cmdSearch_Click();
    QCOMPARE(m_prompts->count(), 1);
    // Only the beginning is compared, since the rest of the message depends on the error.
    QVERIFY2(m_prompts->last().text.startsWith(QStringLiteral("Fehler beim Suchen")),
             qPrintable(m_prompts->last().text));
    // nothing was found by the value: the set is as it was, and find mode waits for a correction
    QCOMPARE(w.dattabData->Recordset()->RecordCount(), 5);
    QVERIFY(w.form->findModeActive());
    QCOMPARE(w.txtFields(field)->text(), shown);
}

// Needs its own styles and songs, so it builds a second catalogue and window beside those of
// init(). "Rock" is there because it is the beginning of "Rock'n'Roll": a lookup that stopped at
// the quote would find the wrong ID.
void TestFindMode::lookupNameWithQuotes()
{
    // the list's text is looked up as a whole in its lookup table, quotes and all
    TempCatalogue cat;
    // The new row's ID is kept, as both the song and the expected criteria refer to it.
    const qint64 rnr = cat.addLookup(QStringLiteral("tabStyle"), QStringLiteral("Rock'n'Roll"));
    cat.addLookup(QStringLiteral("tabStyle"), QStringLiteral("Rock"));
    addSong(cat, {QStringLiteral("Twist"), {}, {}, 120, {}, false, rnr, {}});
    // A song without a style, which must not turn up in the result.
    addSong(cat, {QStringLiteral("Stone"), {}, {}, 120, {}, false, {}, {}});
    MainWindow w(cat.path());
    w.load();
    w.form->cmdSearchEnter_Click();
    choose(w.cboFields(0), QStringLiteral("Rock'n'Roll"));
    w.form->cmdSearch_Click();
    QVERIFY2(m_prompts->asks().isEmpty(), qPrintable(m_prompts->messageTexts().join(QLatin1Char('|'))));
    QCOMPARE(tv::shared().sFindCriteria, QStringLiteral("[StyleID] = %1 ").arg(rnr));
    QCOMPARE(foundTitles(w.dattabData), QStringList{"Twist"});
}

// Entering find mode with an unsaved edit asks first. The scripted Yes must save the author, end
// the edit and then carry on into find mode.
void TestFindMode::activateAsksAboutPendingChange()
{
    MainWindow &w = *m_w;
    w.form->cmdEdit_Click();
    typeInto(w.txtFields(2), QStringLiteral("Zoe"));
    m_prompts->answer(Answer::Yes);
    w.form->cmdSearchEnter_Click();
    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().text, QStringLiteral("Data changed, save?"));
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Warning"));
    // Read from the catalogue's table and not from the window, so it proves that the change was
    // stored and not merely displayed.
    QVERIFY(m_cat->values(QStringLiteral("tabData"), QStringLiteral("Author")).contains(QStringLiteral("Zoe")));
    QVERIFY(w.form->findModeActive());
    QVERIFY(!tv::DataForm::bfEdit(w.dattabData->Recordset().get()));
}

// Starts from a set of one, so that the return to five records can be seen. The index highlight
// must go as well: field 8 gets the same inactive colour as the others.
void TestFindMode::findCancelShowsWholeTable()
{
    MainWindow &w = *m_w;
    w.form->cmdSearchEnter_Click();
    typeInto(w.txtFields(0), QStringLiteral("Rock"));
    w.form->cmdSearch_Click();
    QCOMPARE(w.dattabData->Recordset()->RecordCount(), 1);
    w.form->cmdSearchExit_Click();
    QCOMPARE(w.dattabData->Recordset()->RecordCount(), 5);
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 1 of 5"));
    QCOMPARE(w.txtFields(0)->DataField(), QStringLiteral("Title"));
    QCOMPARE(w.txtFields(0)->BackColor(), tv::formcolours::inactiveBorder());
    QCOMPARE(w.txtFields(8)->BackColor(), tv::formcolours::inactiveBorder());
}

void TestFindMode::styleEditorFindsByPrefix()
{
    const QString path = m_cat->path();
    // The editor gets no parent, a function that supplies the catalogue's path and a function to
    // call on the way back, which has nothing to do here.
    tv::frmqryStyle e(
        nullptr, [path] { return path; }, [] {});
    QVERIFY(e.Form_Load());
    e.form().cmdSearchEnter_Click();
    // The list view cannot be reached while search values are being entered; the search opens it
    // again.
    QVERIFY(!e.form().listViewTabEnabled());
    typeInto(e.txtFields1(), QStringLiteral("Ro"));
    e.form().cmdSearch_Click();
    QCOMPARE(e.form().sFindCriteria(), QStringLiteral("[STYLE] like 'Ro*' "));
    QCOMPARE(tv::shared().sFindCriteria, QString());  // the main window's stays its own
    QCOMPARE(foundTitles(&e.dataSource(), QStringLiteral("STYLE")), QStringList{"Rock"});
    QCOMPARE(e.form().statusText(), QStringLiteral("1 entry found"));
    QVERIFY(e.form().listViewTabEnabled());
    // The flag belongs to the main window's search, so a hit in the editor must leave it alone.
    QVERIFY(!tv::shared().bFoundRecords);
}

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFindMode)
#include "tst_findmode.moc"
