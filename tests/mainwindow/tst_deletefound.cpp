// Deleting the found records: exactly the shown found set, also after narrowing searches;
// the question and the report naming n; declining; a search without criteria.

#include "support/mainfixture.h"

#include "desktop/errorreport.h"

using namespace tv;
using tv::test::MainFixture;

namespace {

// 15 songs "Pop.." of which 12 are by Ann, and 5 songs by Ann that are not "Pop..", and 3
// others: 23 in all.
struct DeleteFixture : MainFixture {
    DeleteFixture()
    {
        QList<QVariantMap> songs;
        for (int i = 0; i < 15; ++i)
            songs.append(song(QStringLiteral("Pop %1").arg(i, 2, 10, QLatin1Char('0')),
                              i < 12 ? QStringLiteral("Ann") : QStringLiteral("Bob")));
        for (int i = 0; i < 5; ++i)
            songs.append(song(QStringLiteral("Rock %1").arg(i), QStringLiteral("Ann")));
        for (int i = 0; i < 3; ++i)
            songs.append(song(QStringLiteral("Jazz %1").arg(i), QStringLiteral("Cid")));
        addRecords(songs);
    }

    // Find activate, type into the fields, Find.
    static void find(frmtabData &w, const QList<QPair<int, QString>> &values, bool activate = true)
    {
        if (activate)
            w.p_MenuCommand(menu::FindActivate);
        for (const auto &v : values)
            type(w.txtFields(v.first), v.second);
        w.p_MenuCommand(menu::FindRun);
    }
};

}  // namespace

class TestDeleteFound : public QObject {
    Q_OBJECT
private slots:

    void deletesTheFoundSet();
    void narrowedSearchDeletesOnlyTheShownSet();
    void declinedLeavesEverything();
    void searchWithoutCriteriaDeletesNothing();
    void failedFindLeavesNothingToDelete_data();
    void failedFindLeavesNothingToDelete();
    void wholeCatalogueReadAgainIsNoFoundSet();
};

void TestDeleteFound::deletesTheFoundSet()
{
    DeleteFixture f;
    auto w = f.open();
    w->show();
    DeleteFixture::find(*w, {{0, QStringLiteral("Pop")}});
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 15);
    QVERIFY(w->menuEntry(menu::DeleteFound)->isEnabled());
    f.prompts.clear();
    f.prompts.answer(Answer::Yes);
    w->menuEntry(menu::DeleteFound)->trigger();
    QCOMPARE(f.prompts.messageTexts(),
             QStringList({"Delete all selected 15 records, are You sure?", "15 records deleted"}));
    const auto asks = f.prompts.asks();
    QCOMPARE(asks.at(0).title, QStringLiteral("tuneVAULT32 Deleting Records"));
    QCOMPARE(asks.at(0).buttons, Buttons::YesNo);
    QCOMPARE(asks.at(0).icon, Icon::Question);
    QCOMPARE(asks.at(1).title, QStringLiteral("tuneVAULT32 Deleting Records"));
    QCOMPARE(asks.at(1).buttons, Buttons::OK);
    QCOMPARE(asks.at(1).icon, Icon::Information);
    QCOMPARE(f.countRecords(), 8);
    QCOMPARE(f.countRecords(QStringLiteral("[Title] like 'Pop*'")), 0);
    // back in browse state with the remaining records, out of find mode
    QVERIFY(!shared().bFoundRecords);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 8);
    QVERIFY(!w->menuEntry(menu::DeleteFound)->isEnabled());
    QVERIFY(!w->menuEntry(menu::FindDeactivate)->isEnabled());
    QCOMPARE(w->windowTitle(), QStringLiteral("tuneVAULT32"));
}

void TestDeleteFound::narrowedSearchDeletesOnlyTheShownSet()
{
    DeleteFixture f;
    auto w = f.open();
    w->show();
    DeleteFixture::find(*w, {{0, QStringLiteral("Pop")}});
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 15);
    // the second search narrows the first: its criteria alone would also match the Rock songs
    DeleteFixture::find(*w, {{2, QStringLiteral("Ann")}});
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 12);
    QCOMPARE(shared().sFindCriteria, QStringLiteral("[Author] like 'Ann*' "));
    f.prompts.clear();
    f.prompts.answer(Answer::Yes);
    w->p_MenuCommand(menu::DeleteFound);
    QCOMPARE(f.prompts.messageTexts(),
             QStringList({"Delete all selected 12 records, are You sure?", "12 records deleted"}));
    QCOMPARE(f.countRecords(), 11);
    QCOMPARE(f.countRecords(QStringLiteral("[Author] like 'Ann*'")), 5);  // the Rock songs stay
    QCOMPARE(f.countRecords(QStringLiteral("[Title] like 'Pop*'")), 3);   // Bob's Pop songs stay
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 11);
}

void TestDeleteFound::declinedLeavesEverything()
{
    DeleteFixture f;
    auto w = f.open();
    w->show();
    DeleteFixture::find(*w, {{0, QStringLiteral("Pop")}});
    DeleteFixture::find(*w, {{2, QStringLiteral("Ann")}});
    const RecordsetPtr shown = w->dattabData().Recordset();
    f.prompts.clear();
    f.prompts.answer(Answer::No);
    w->p_MenuCommand(menu::DeleteFound);
    QCOMPARE(f.prompts.count(), 1);
    QCOMPARE(f.countRecords(), 23);
    QVERIFY(shared().bFoundRecords);
    QCOMPARE(w->dattabData().Recordset(), shown);
    QCOMPARE(shown->RecordCount(), 12);
    QVERIFY(w->menuEntry(menu::DeleteFound)->isEnabled());
}

void TestDeleteFound::searchWithoutCriteriaDeletesNothing()
{
    DeleteFixture f;
    auto w = f.open();
    w->show();
    // Find with no filled field before any search with criteria: every record stays found
    w->p_MenuCommand(menu::FindActivate);
    MainFixture::type(w->txtFields(0), QStringLiteral("x"));
    w->txtFields(0)->setText(QString());
    w->p_MenuCommand(menu::FindRun);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 23);
    f.prompts.clear();
    f.prompts.answer(Answer::Yes);
    f.prompts.answer(Answer::Abort);
    w->p_MenuCommand(menu::DeleteFound);
    QCOMPARE(f.prompts.count(), 2);
    QCOMPARE(f.prompts.messageTexts().first(), QStringLiteral("Delete all selected 23 records, are You sure?"));
    QCOMPARE(f.prompts.last().buttons, Buttons::AbortRetryIgnore);
    QVERIFY(f.prompts.last().text.startsWith(QStringLiteral("Error on delete")));
    QCOMPARE(f.countRecords(), 23);
    QVERIFY(shared().bFoundRecords);

    // Ignore goes on without deleting and without reporting a deletion
    f.prompts.clear();
    f.prompts.answer(Answer::Yes);
    f.prompts.answer(Answer::Ignore);
    w->p_MenuCommand(menu::DeleteFound);
    QCOMPARE(f.prompts.count(), 2);
    QCOMPARE(f.countRecords(), 23);
    QVERIFY(!shared().bFoundRecords);
}

void TestDeleteFound::failedFindLeavesNothingToDelete_data()
{
    QTest::addColumn<QList<Answer>>("answers");  // to the error report box, in order
    QTest::newRow("Abort") << QList<Answer>{Answer::Abort};
    QTest::newRow("Retry, then Ignore") << QList<Answer>{Answer::Retry, Answer::Ignore};
    QTest::newRow("Ignore") << QList<Answer>{Answer::Ignore};
}

// A date the engine cannot compare with the field ("12", a year alone) fails the find: no
// found set is left behind, whatever the answer, and nothing can be deleted until a find
// succeeds.
void TestDeleteFound::failedFindLeavesNothingToDelete()
{
    QFETCH(QList<Answer>, answers);
    DeleteFixture f;
    auto w = f.open();
    w->show();
    DataTextBox *date = w->txtFields(10);
    QCOMPARE(date->DataField(), QStringLiteral("LastDate"));
    const RecordsetPtr before = w->dattabData().Recordset();
    w->p_MenuCommand(menu::FindActivate);
    MainFixture::type(date, QStringLiteral("12"));
    f.prompts.clear();
    for (Answer a : answers)
        f.prompts.answer(a);
    w->menuEntry(menu::FindRun)->trigger();
    // the error report box, once more for every Retry
    QCOMPARE(f.prompts.count(), int(answers.size()));
    for (const auto &ask : f.prompts.asks()) {
        QVERIFY2(ask.text.startsWith(QStringLiteral("Fehler beim Suchen\n\r\n\r")), qPrintable(ask.text));
        QCOMPARE(ask.buttons, Buttons::AbortRetryIgnore);
    }
    // the set shown before stays as it was
    QCOMPARE(w->dattabData().Recordset(), before);
    QCOMPARE(before->Filter(), QString());
    QCOMPARE(before->RecordCount(), 23);
    // the box keeps its search value, unbound, for correction; find waits for criteria again
    QCOMPARE(date->DataField(), QString());
    QCOMPARE(date->Tag(), QStringLiteral("LastDate"));
    QCOMPARE(date->text(), QStringLiteral("12"));
    QVERIFY(w->hiddenCommands().cmdSearchExit->isEnabled());
    QVERIFY(!w->hiddenCommands().cmdSearchEnter->isEnabled());
    QVERIFY(w->menuEntry(menu::FindRun)->isEnabled());
    QVERIFY(!w->menuEntry(menu::DeleteFound)->isEnabled());
    QVERIFY(!w->dattabData().Enabled());
    // neither the entry nor its command deletes anything, and a move neither writes the search
    // value into a record nor fails
    f.prompts.clear();
    w->menuEntry(menu::DeleteFound)->trigger();
    w->p_MenuCommand(menu::DeleteFound);
    w->navigator()->button(ValidateAction::MoveNext)->click();
    QCOMPARE(f.prompts.count(), 0);
    QCOMPARE(f.countRecords(), 23);
    QCOMPARE(f.countRecords(QStringLiteral("[LastDate] is null")), 23);
    // corrected, the find succeeds and its set can go
    date->setText(QString());
    MainFixture::type(w->txtFields(0), QStringLiteral("Jazz"));
    w->p_MenuCommand(menu::FindRun);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 3);
    QVERIFY(w->menuEntry(menu::DeleteFound)->isEnabled());
    f.prompts.answer(Answer::Yes);
    w->menuEntry(menu::DeleteFound)->trigger();
    QCOMPARE(f.prompts.messageTexts(),
             QStringList({"Delete all selected 3 records, are You sure?", "3 records deleted"}));
    QCOMPARE(f.countRecords(), 20);
}

// Closing an update or compare window reads the whole catalogue again while find mode stays
// on: the set shown is then no found set.
void TestDeleteFound::wholeCatalogueReadAgainIsNoFoundSet()
{
    DeleteFixture f;
    auto w = f.open();
    DeleteFixture::find(*w, {{0, QStringLiteral("Jazz")}});
    QVERIFY(w->menuEntry(menu::DeleteFound)->isEnabled());
    w->p_RefreshData();
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 23);
    QVERIFY(w->hiddenCommands().cmdSearchExit->isEnabled());
    QVERIFY(!w->menuEntry(menu::DeleteFound)->isEnabled());
    w->p_CheckDataForm();
    QVERIFY(!w->menuEntry(menu::DeleteFound)->isEnabled());
    f.prompts.clear();
    w->p_MenuCommand(menu::DeleteFound);
    QCOMPARE(f.prompts.count(), 0);
    QCOMPARE(f.countRecords(), 23);
}

QTEST_MAIN(TestDeleteFound)
#include "tst_deletefound.moc"
