// The Style and Class editors: their windows, the round trip of an edited name into the main
// window's lookup lists, an empty class table and a catalogue the user did not choose.

#include "formsfixture.h"

#include "forms/lookupeditors.h"

#include <QPushButton>
#include <QtTest>

using namespace tv::test;
using tv::Answer;

// Each test makes its own catalogue, since some need it empty or not there at all, so only the
// prompts are common to all. Editors are tested alone or with a main window whose refresh method
// is passed in as the callback.
class TestLookupEditors : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        tv::resetShared();
        m_prompts = std::make_unique<tv::ScriptedPrompts>();
    }
    // By now the test's local windows are gone, so the prompts outlive everything that could ask.
    void cleanup() { m_prompts.reset(); }

    void windows_data();
    void windows();
    void styleRoundTrip();
    void classRoundTrip();
    void emptyClassTable();
    void noCatalogueChosen();
    void lookupSourceStaysWhileRebinding();
    void styleGridFollowsTab();

private:
    std::unique_ptr<tv::ScriptedPrompts> m_prompts;
};

// The two editors differ in their find buttons: Style shows them, while Class has them with German
// texts but hidden. The texts are compared in both cases, in the order enter, find, cancel.
void TestLookupEditors::windows_data()
{
    QTest::addColumn<bool>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("findTexts");
    QTest::addColumn<bool>("findVisible");

    QTest::newRow("style") << true << "tuneVAULT32 Style"
                           << "STYLE" << QStringList{"Find &activate", "&Find", "Find cancel"} << true;
    QTest::newRow("class") << false << "tuneVAULT32 Class"
                           << "CLASS" << QStringList{"Suchen &aktivieren", "&Suchen", "Suchen aufheben"} << false;
}

void TestLookupEditors::windows()
{
    QFETCH(bool, style);
    QFETCH(QString, title);
    QFETCH(QString, field);
    QFETCH(QStringList, findTexts);
    QFETCH(bool, findVisible);

    TempCatalogue cat;
    seed(cat);
    const QString path = cat.path();
    // Held through the common base class, so that one set of checks serves both editors.
    std::unique_ptr<tv::LookupEditor> e;
    if (style)
        e = std::make_unique<tv::frmqryStyle>(
            nullptr, [path] { return path; }, [] {});
    else
        e = std::make_unique<tv::frmqryClass>(
            nullptr, [path] { return path; }, [] {});
    QVERIFY(e->Form_Load());
    // isVisible() is true only for a widget whose window has been shown, so the button checks
    // below need this call.
    e->show();
    QCOMPARE(e->windowTitle(), title);
    QVERIFY(e->isModal());
    QVERIFY(!(e->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(e->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(e->txtFields1()->DataField(), field);
    QCOMPARE(e->txtFields1()->MaxLength(), 50);
    QCOMPARE(e->txtFields1()->text(), style ? QStringLiteral("Pop") : QStringLiteral("Live"));

    // The two arrays belong together by index; a button added to one needs its text at the same
    // place in the other.
    const char *names[] = {"cmdAdd", "cmdEdit", "cmdUpdate", "cmdIgnore", "cmdDelete", "cmdRefresh", "cmdCancel"};
    const char *texts[] = {"&New", "&Edit", "&Save", "&Cancel", "&Delete", "&Refresh", "&Back"};
    for (int i = 0; i < 7; ++i) {
        QPushButton *b = e->button(QString::fromLatin1(names[i]));
        QVERIFY2(b && b->isVisible(), names[i]);
        QCOMPARE(b->text(), QString::fromLatin1(texts[i]));
    }
    const char *findNames[] = {"cmdSearchEnter", "cmdSearch", "cmdSearchExit"};
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = e->button(QString::fromLatin1(findNames[i]));
        QVERIFY(b);
        QCOMPARE(b->text(), findTexts.at(i));
        QCOMPARE(b->isVisible(), findVisible);
    }
    // the hidden find buttons keep their states all the same
    QVERIFY(e->button(QStringLiteral("cmdSearchEnter"))->isEnabled());
    QVERIFY(!e->button(QStringLiteral("cmdSearch"))->isEnabled());

    if (style) {
        QCOMPARE(e->tabAnsicht()->count(), 2);
        QCOMPARE(e->tabAnsicht()->tabText(0), QStringLiteral("Single View"));
        QCOMPARE(e->tabAnsicht()->tabText(1), QStringLiteral("List View"));
        QCOMPARE(e->grdTable()->columns().at(0).field, QStringLiteral("STYLE"));
        QCOMPARE(e->grdTable()->columns().at(1).field, QStringLiteral("ID"));
    } else {
        QVERIFY(!e->tabAnsicht());
        // The Class editor has no tabs. Its ID label is hidden but still bound, so it follows the
        // record and can be read here.
        QVERIFY(e->lblFieldsCount0()->isHidden());
        QCOMPARE(e->lblFieldsCount0()->DataField(), QStringLiteral("ID"));
        QCOMPARE(e->lblFieldsCount0()->text(), QStringLiteral("1"));
    }
    // the buttons run the commands
    e->button(QStringLiteral("cmdEdit"))->click();
    QVERIFY(e->button(QStringLiteral("cmdIgnore"))->isEnabled());
    QVERIFY(!e->button(QStringLiteral("cmdEdit"))->isEnabled());
    e->button(QStringLiteral("cmdIgnore"))->click();
    QVERIFY(e->button(QStringLiteral("cmdEdit"))->isEnabled());
}

// Adds a style in the editor and expects the main window's list to grow from three entries to
// four, without the current song losing its own.
void TestLookupEditors::styleRoundTrip()
{
    TempCatalogue cat;
    seed(cat);
    const QString path = cat.path();
    MainWindow w(path);
    w.load();
    QCOMPARE(w.cboFields(0)->count(), 3);
    {
        // The callback holds a reference to w, so the editor must not outlive the window. The
        // inner block ends it before the list is checked.
        tv::frmqryStyle e(
            w.window.get(), [path] { return path; }, [&w] { w.form->p_BackFromSubForm(); });
        QVERIFY(e.Form_Load());
        e.show();
        e.form().cmdAdd_Click();
        typeInto(e.txtFields1(), QStringLiteral("Reggae"));
        e.form().cmdUpdate_Click();
        QCOMPARE(e.form().statusText(), QStringLiteral(" Record: 4 of 4"));
        e.close();
        QVERIFY(!e.isVisible());
    }
    QCOMPARE(w.cboFields(0)->count(), 4);
    QVERIFY(w.cboFields(0)->findText(QStringLiteral("Reggae")) >= 0);
    // the song's own entry is still shown
    QCOMPARE(w.cboFields(0)->Text(), QStringLiteral("Pop"));
    // The flag marks the time in which the lists are refilled; it must be off again once the
    // refresh is over.
    QVERIFY(!tv::shared().bRefreshingLookups);
}

// Renames the first class and deletes the second, then checks that both changes arrive in the main
// window's list. The song refers to its class by ID, so it shows the new name.
void TestLookupEditors::classRoundTrip()
{
    TempCatalogue cat;
    seed(cat);
    const QString path = cat.path();
    MainWindow w(path);
    w.load();
    QCOMPARE(w.cboFields(1)->Text(), QStringLiteral("Live"));
    int back = 0;
    tv::frmqryClass e(
        w.window.get(), [path] { return path; },
        [&w, &back] {
            ++back;
            w.form->p_BackFromSubForm();
        });
    QVERIFY(e.Form_Load());
    e.show();
    e.form().cmdEdit_Click();
    typeInto(e.txtFields1(), QStringLiteral("Concert"));
    e.form().cmdUpdate_Click();
    // Moves on to Studio first; without this step the delete would take the class just renamed.
    e.dataSource().navigate(tv::ValidateAction::MoveNext);
    m_prompts->answer(Answer::Yes);
    e.form().cmdDelete_Click();
    QCOMPARE(e.form().statusText(), QStringLiteral(" Record: 1 of 1"));
    e.button(QStringLiteral("cmdCancel"))->click();
    // Leaving by the button must run the callback exactly once, or the main window would be
    // refreshed twice.
    QCOMPARE(back, 1);
    QCOMPARE(w.cboFields(1)->count(), 1);
    QCOMPARE(w.cboFields(1)->Text(), QStringLiteral("Concert"));
    QCOMPARE(w.cboFields(1)->findText(QStringLiteral("Studio")), -1);
}

// The catalogue is not seeded. With no record there is nothing to edit or delete, so only New and
// Refresh stay available, and adding the first class turns the normal states on.
void TestLookupEditors::emptyClassTable()
{
    TempCatalogue cat;
    const QString path = cat.path();
    tv::frmqryClass e(
        nullptr, [path] { return path; }, [] {});
    QVERIFY(e.Form_Load());
    QCOMPARE(e.form().statusText(), QStringLiteral(" Record: 0 of 0"));
    QVERIFY(!e.button(QStringLiteral("cmdEdit"))->isEnabled());
    QVERIFY(!e.button(QStringLiteral("cmdDelete"))->isEnabled());
    QVERIFY(e.button(QStringLiteral("cmdAdd"))->isEnabled());
    QVERIFY(e.button(QStringLiteral("cmdRefresh"))->isEnabled());
    QCOMPARE(e.txtFields1()->BackColor(), tv::formcolours::inactiveBorder());
    // the first class
    e.form().cmdAdd_Click();
    QCOMPARE(e.txtFields1()->BackColor(), tv::formcolours::windowBackground());
    typeInto(e.txtFields1(), QStringLiteral("Live"));
    e.form().cmdUpdate_Click();
    QCOMPARE(e.form().statusText(), QStringLiteral(" Record: 1 of 1"));
    QCOMPARE(e.lblFieldsCount0()->text(), QStringLiteral("1"));
    QVERIFY(e.button(QStringLiteral("cmdEdit"))->isEnabled());
}

// An empty path stands for a catalogue the user did not choose. showModal() then returns Rejected
// without showing the window, asks nothing and does not call back, as there is nothing to refresh.
void TestLookupEditors::noCatalogueChosen()
{
    int back = 0;
    tv::frmqryStyle e(
        nullptr, [] { return QString(); }, [&back] { ++back; });
    QCOMPARE(e.showModal(), int(QDialog::Rejected));
    QVERIFY(!e.isVisible());
    QCOMPARE(m_prompts->count(), 0);
    QCOMPARE(back, 0);
}

void TestLookupEditors::lookupSourceStaysWhileRebinding()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    // a song whose style is not the first row of the lookup table
    w.dattabData->navigate(tv::ValidateAction::MoveNext);
    w.dattabData->navigate(tv::ValidateAction::MoveNext);
    QCOMPARE(w.cboFields(0)->Text(), QStringLiteral("Rock"));
    w.form->p_BackFromSubForm();
    QCOMPARE(w.cboFields(0)->Text(), QStringLiteral("Rock"));
    // the list showed Rock again while being refilled, and the source stayed on its first row
    QCOMPARE(w.dattabStyle->Recordset()->Value(QStringLiteral("STYLE")).toString(), QStringLiteral("Pop"));
    // a choice of the user moves it
    const int jazz = w.cboFields(0)->findText(QStringLiteral("Jazz"));
    w.cboFields(0)->setCurrentIndex(jazz);
    QCOMPARE(w.dattabStyle->Recordset()->Value(QStringLiteral("STYLE")).toString(), QStringLiteral("Jazz"));
}

// The grid is enabled only while its tab is in front. It is filled with the three styles and does
// not allow editing; row 1, column 0 is the second style, Rock.
void TestLookupEditors::styleGridFollowsTab()
{
    TempCatalogue cat;
    seed(cat);
    const QString path = cat.path();
    tv::frmqryStyle e(
        nullptr, [path] { return path; }, [] {});
    QVERIFY(e.Form_Load());
    QVERIFY(!e.grdTable()->isEnabled());
    e.tabAnsicht()->setCurrentIndex(1);
    QVERIFY(e.grdTable()->isEnabled());
    QCOMPARE(e.grdTable()->model()->rowCount(), 3);
    QCOMPARE(e.grdTable()->cellText(1, 0), QStringLiteral("Rock"));
    QCOMPARE(e.grdTable()->editTriggers(), QAbstractItemView::NoEditTriggers);
    e.tabAnsicht()->setCurrentIndex(0);
    QVERIFY(!e.grdTable()->isEnabled());
    // Edit keeps the list view out of reach
    e.form().cmdEdit_Click();
    QVERIFY(!e.tabAnsicht()->isTabEnabled(1));
}

QTEST_MAIN(TestLookupEditors)
#include "tst_lookupeditors.moc"
