// The data form controller: the command states of every transition in the main window and
// the two editors, status texts, New/Edit/Save/Cancel/Delete and their failures, the validate
// question on closing, captions and the list view tab.

#include "formsfixture.h"

#include "catalogue/fieldtypes.h"
#include "desktop/errorreport.h"
#include "forms/lookupeditors.h"
#include "support/engineconnection.h"

#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <sqlite3.h>

using namespace tv::test;
using tv::Answer;

namespace {

// Null counts as off, so a command or toolbar button that a form does not have reads the same as a
// disabled one. The pointer overload must stay beside the bool one: without it a QAction pointer
// would convert to bool and tell merely that the action exists, not that it is enabled.
char on(const QAction *a) { return a && a->isEnabled() ? '1' : '0'; }
char on(bool enabled) { return enabled ? '1' : '0'; }

// The comparisons run in order and the first match wins. A colour outside the three known ones
// gives '?', so an unexpected colour turns up as a readable difference in the failure message
// instead of passing for one of the expected letters.
char colourCode(tv::SystemColour c)
{
    if (c == tv::formcolours::windowBackground())
        return 'W';
    if (c == tv::formcolours::inactiveBorder())
        return 'G';
    if (c == tv::formcolours::highlight3D())
        return 'H';
    return '?';
}

// What the main window offers, command by command: whether its hidden command is enabled,
// followed by its menu entry and its toolbar button where it has them ("11": command and menu
// entry on). Play is the play mode's toolbar button, Nav the record navigator.
struct MainOffers {
    // The characters stand in the order hidden command, menu entry, toolbar button, so findAct
    // "110" would mean that the toolbar button alone is off. Three members differ: dots holds the
    // two commands for editing styles and classes, delAll has its menu entry alone, and Play its
    // toolbar button alone.
    QString New, Copy, Refresh, Edit, dots, Delete, delAll, Save, Cancel, Close, findAct, Find, findCancel, Play, nav;
    // Memberwise comparison, which QCOMPARE needs for the type. A string added to the struct takes
    // part by itself, but it must also go into toString, or a failure could show two lists that
    // look equal.
    bool operator==(const MainOffers &) const = default;
};

// Enabled, locked ('L' or '-') and colour code of the title, comments and LongName boxes;
// enabled of the check box and the style list.
struct MainFields {
    // Example: "1LG" is a box that is enabled, locked and in the inactive border colour, and "0-W"
    // one that is disabled, not locked and in the window background colour. Lyrics and Style have
    // the enabled flag alone.
    QString Title, Comments, LongName, Lyrics, Style;
    bool operator==(const MainFields &) const = default;
};

// The same for an editor; Field is its one text box.
struct EditorOffers {
    // One character for each command, since an editor is read without menu entries or a toolbar;
    // Field has the three characters of a text box, as looksOf builds them.
    QString New, Refresh, Edit, Delete, Save, Cancel, Close, findAct, Find, findCancel, nav, Field;
    bool operator==(const EditorOffers &) const = default;
};

// The failure message of QCOMPARE shows them as name=value lists.
char *toString(const MainOffers &o)
{
    // The text is built from two format strings, each with its own arg call, so the numbering
    // starts again at %1 in the second. QtTest finds this overload through the namespace of the
    // argument type and frees the returned array itself, so the result has to come from
    // QTest::toString and not from a local buffer.
    return QTest::toString(
        QStringLiteral("New=%1 Copy=%2 Refresh=%3 Edit=%4 Dots=%5 Delete=%6 DelAll=%7 Save=%8 Cancel=%9 ")
            .arg(o.New, o.Copy, o.Refresh, o.Edit, o.dots, o.Delete, o.delAll, o.Save, o.Cancel)
        + QStringLiteral("Close=%1 FindAct=%2 Find=%3 FindCancel=%4 Play=%5 Nav=%6")
              .arg(o.Close, o.findAct, o.Find, o.findCancel, o.Play, o.nav));
}
char *toString(const MainFields &f)
{
    return QTest::toString(QStringLiteral("Title=%1 Comments=%2 LongName=%3 Lyrics=%4 Style=%5")
                               .arg(f.Title, f.Comments, f.LongName, f.Lyrics, f.Style));
}
char *toString(const EditorOffers &o)
{
    return QTest::toString(
        QStringLiteral("New=%1 Refresh=%2 Edit=%3 Delete=%4 Save=%5 Cancel=%6 Close=%7 FindAct=%8 Find=%9 ")
            .arg(o.New, o.Refresh, o.Edit, o.Delete, o.Save, o.Cancel, o.Close, o.findAct, o.Find)
        + QStringLiteral("FindCancel=%1 Nav=%2 Field=%3").arg(o.findCancel, o.nav, o.Field));
}

// Joins the flags into one string: '1' and '0' become "10". The length is passed along because the
// characters of an initializer list have no terminating zero.
QString codes(std::initializer_list<char> flags)
{
    return QString::fromLatin1(std::data(flags), qsizetype(flags.size()));
}

// w: the main window or the three-field form.
template <class Window> MainOffers commandsOf(Window &w)
{
    // The template asks the same few things of both window classes: commands(), menuEntryOn(),
    // toolbarButtonOn() and dattabData. Whoever renames one of them in MainWindow must do the same
    // in ThreeFieldForm, or saveRefused no longer compiles for both.
    const tv::FormCommands &k = w.commands();
    // menuEntryOn gives a bool, so this goes through the other overload of on. The menu numbers
    // come from the program's own index, and an entry the window lacks counts as off.
    auto m = [&w](int index) { return on(w.menuEntryOn(index)); };
    auto t = [&w](const char *key) { return on(w.toolbarButtonOn(QString::fromLatin1(key))); };
    MainOffers o;
    o.New = codes({on(k.cmdAdd)});
    o.Copy = codes({on(k.cmdClipboard), m(menu::CopyRecord)});
    o.Refresh = codes({on(k.cmdRefresh)});
    o.Edit = codes({on(k.cmdEdit), m(menu::EditRecord)});
    o.dots = codes({on(k.cmdEditStyle), on(k.cmdEditClass)});
    o.Delete = codes({on(k.cmdDelete), m(menu::DeleteRecord)});
    o.delAll = codes({m(menu::DeleteFound)});
    o.Save = codes({on(k.cmdUpdate), m(menu::UpdateRecord)});
    o.Cancel = codes({on(k.cmdIgnore), m(menu::UndoEdit)});
    o.Close = codes({on(k.cmdCancel)});
    o.findAct = codes({on(k.cmdSearchEnter), m(menu::FindActivate), t("find")});
    o.Find = codes({on(k.cmdSearch), m(menu::FindRun)});
    o.findCancel = codes({on(k.cmdSearchExit), m(menu::FindDeactivate)});
    o.Play = codes({t("TogglePlayMode")});
    // Taken from the data source, not from the navigator widget. The three-field form has no
    // navigator, and mainStateTable compares the navigator's button with this state separately.
    o.nav = codes({on(w.dattabData->Enabled())});
    return o;
}

QString looksOf(tv::DataTextBox *b)
{
    // The order enabled, locked, colour is what the expected strings of the tables rely on.
    // Enabled and locked are independent of each other: the browse state of the main window has
    // boxes that are enabled and yet locked.
    return codes({on(b->isEnabled()), b->Locked() ? 'L' : '-', colourCode(b->BackColor())});
}

MainFields fieldsOf(MainWindow &w)
{
    // Filled by position, so the order here must follow the declaration in MainFields. Box 8 is
    // read on its own because it is treated differently from boxes 0 and 7 when a record is edited
    // or searched for.
    return {looksOf(w.txtFields(0)), looksOf(w.txtFields(7)), looksOf(w.txtFields(8)),
            codes({on(w.chkFields1->isEnabled())}), codes({on(w.cboFields(0)->isEnabled())})};
}

EditorOffers commandsOf(tv::LookupEditor &e)
{
    // The editor's actions are reached through the configuration its form was given, so the test
    // reads the very actions the form switches.
    const tv::FormCommands &k = e.form().config().commands;
    EditorOffers o;
    o.New = codes({on(k.cmdAdd)});
    o.Refresh = codes({on(k.cmdRefresh)});
    o.Edit = codes({on(k.cmdEdit)});
    o.Delete = codes({on(k.cmdDelete)});
    o.Save = codes({on(k.cmdUpdate)});
    o.Cancel = codes({on(k.cmdIgnore)});
    o.Close = codes({on(k.cmdCancel)});
    o.findAct = codes({on(k.cmdSearchEnter)});
    o.Find = codes({on(k.cmdSearch)});
    o.findCancel = codes({on(k.cmdSearchExit)});
    o.nav = codes({on(e.dataSource().Enabled())});
    o.Field = looksOf(e.txtFields1());
    return o;
}

// The main window in the browse state, with records.
const MainOffers kBrowse{.New = "1",
                         .Copy = "11",
                         .Refresh = "1",
                         .Edit = "11",
                         .dots = "11",
                         .Delete = "11",
                         .delAll = "0",
                         .Save = "00",
                         .Cancel = "00",
                         .Close = "1",
                         .findAct = "111",
                         .Find = "00",
                         .findCancel = "00",
                         .Play = "1",
                         .nav = "1"};

// Runs a comma-separated list of user steps on a form: new, edit, type (the typed text) or
// type=TEXT, save, cancel, delete (answered Yes), refresh, find, search, exit, next.
void run(tv::ScriptedPrompts &prompts, tv::DataForm &f, tv::DataTextBox *first, const QString &steps,
         const QString &typed)
{
    // The empty step list gives no parts, so a row with "" tests the state right after loading.
    // The steps call the form's click methods directly and do not look whether the command is
    // enabled. As commas separate the steps, the text of a type= step cannot contain one.
    for (const QString &s : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (s == QLatin1String("new")) {
            f.cmdAdd_Click();
        } else if (s == QLatin1String("edit")) {
            f.cmdEdit_Click();
        } else if (s == QLatin1String("type")) {
            // Uses the text the caller passed for the whole list, which lets the two editors share
            // one table although they search for different names. An empty text selects the
            // content of the box and sends no key.
            typeInto(first, typed);
        } else if (s.startsWith(QLatin1String("type="))) {
            // The prefix "type=" has five characters, so "type=Rock" types "Rock". This branch
            // comes after the exact match on "type", and a row can mix both, as in
            // "find,type,search,edit,type=x,save".
            typeInto(first, s.mid(5));
        } else if (s == QLatin1String("save")) {
            f.cmdUpdate_Click();
        } else if (s == QLatin1String("cancel")) {
            f.cmdIgnore_Click();
        } else if (s == QLatin1String("delete")) {
            // The answer must be queued before the click, since the question is asked and answered
            // inside the call.
            prompts.answer(Answer::Yes);
            f.cmdDelete_Click();
        } else if (s == QLatin1String("refresh")) {
            f.cmdRefresh_Click();
        } else if (s == QLatin1String("find")) {
            f.cmdSearchEnter_Click();
        } else if (s == QLatin1String("search")) {
            f.cmdSearch_Click();
        } else if (s == QLatin1String("exit")) {
            f.cmdSearchExit_Click();
        } else if (s == QLatin1String("next")) {
            // Moves through the data source, not through a click on the navigator, so the step
            // works for the editors and the main window alike.
            f.config().dataSource->navigate(tv::ValidateAction::MoveNext);
        } else {
            // QFAIL leaves this helper alone: the calling test goes on to its comparisons with the
            // failure already recorded.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + s));
        }
    }
}

// What a table row's steps ask the user: the confirmation of each delete and, where a search
// finds nothing, its message.
QStringList expectedAsks(const QString &steps, const QString &deleteText, bool nothingFound)
{
    // Builds the texts in the order of the steps, so that the comparison also proves that no other
    // message came up. For "find,type=Zzz,search" with nothingFound set the result is the one text
    // "No entries found"; for "edit,type,save" it is empty.
    QStringList out;
    for (const QString &s : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (s == QLatin1String("delete"))
            out << deleteText;
        // The flag holds for every search of a row. A row whose first search finds something and
        // whose second finds nothing would need a finer description than this.
        if (s == QLatin1String("search") && nothingFound)
            out << QStringLiteral("No entries found");
    }
    return out;
}

}  // namespace

// Lets the structs travel as columns of the test tables, which store their values by meta type.
// The macro has to stand outside any namespace and before the first addColumn or QFETCH that uses
// the type.
Q_DECLARE_METATYPE(MainOffers)
Q_DECLARE_METATYPE(MainFields)
Q_DECLARE_METATYPE(EditorOffers)

class TestDataForm : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and before every row of a table. The tests read
    // and set values that belong to the whole program, such as bFoundRecords and bProcessActive,
    // so each row begins with reset ones and with prompts that have no answers or questions left
    // from the row before.
    void init()
    {
        tv::resetShared();
        m_prompts = std::make_unique<tv::ScriptedPrompts>();
    }
    // Runs also when a failed comparison has left the test early, so the prompts of a failed row
    // do not stay in place for the next.
    void cleanup() { m_prompts.reset(); }

    // QtTest pairs the slots by name: the one ending in _data fills the table, then the other runs
    // once for each row. A misspelt suffix would turn the table into a test of its own.
    void mainStateTable_data();
    void mainStateTable();
    void editorStateTable_data();
    void editorStateTable();
    void statusTexts_data();
    void statusTexts();
    void newThenCancelRestoresStatus();
    void editTakesOnlyTheUsersFields();
    void editThenCancelLeavesRecord();
    void newRecordTakesAllFields();
    void saveRefusedKeepsEditState_data();
    void saveRefusedKeepsEditState();
    void retryRunsTheStepAgain();
    void validateOnClose_data();
    void validateOnClose();
    void deleteRecord();
    void deleteOnlyRecord();
    void captions();
    void listViewTabAndGrid();
    void focusFromListView();
    void lookupListStoresBoundColumn();
    void changesIgnoredWhileProcessWindowOpen();
    void readOnlyFieldsAndRecordsets();
    void findCancelAsksAboutPendingChange();
    void failureTexts_data();
    void failureTexts();
    void commandsWithoutCatalogue();

private:
    // Kept out of the slots because it is a helper for saveRefusedKeepsEditState, not a test that
    // QtTest should start. It fetches columns of the row now running, so it can be called from a
    // test with that table alone.
    template <class Window> void saveRefused(Window &w, const TempCatalogue &cat);

    std::unique_ptr<tv::ScriptedPrompts> m_prompts;
};

// Writes down the expected state of the window after each list of steps. A few base states are
// spelled out in full and the others are copies with the differing flags changed, so changing a
// base state also changes the states copied from it.
void TestDataForm::mainStateTable_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<MainOffers>("commands");
    QTest::addColumn<MainFields>("fields");
    QTest::addColumn<QString>("view");  // window caption | list view tab available
    QTest::addColumn<bool>("nothingFound");

    const MainOffers browse = kBrowse;
    // While browsing, the text boxes stay enabled but locked, whereas the check box and the style
    // list are disabled outright.
    const MainFields browseFields{.Title = "1LG", .Comments = "1LG", .LongName = "1LG", .Lyrics = "0", .Style = "0"};
    // Shared by adding and editing, which offer the same commands. Edit is "01": the hidden
    // command is off while the menu entry stays on. Cancel and Close are available at once; Save
    // waits for a change.
    const MainOffers editing{.New = "0",
                             .Copy = "00",
                             .Refresh = "0",
                             .Edit = "01",
                             .dots = "00",
                             .Delete = "00",
                             .delAll = "0",
                             .Save = "00",
                             .Cancel = "11",
                             .Close = "1",
                             .findAct = "000",
                             .Find = "00",
                             .findCancel = "00",
                             .Play = "1",
                             .nav = "0"};
    MainOffers editingChanged = editing;
    // The single difference that typing makes: both the command and the menu entry for saving come
    // on.
    editingChanged.Save = "11";
    const MainFields addingFields{.Title = "1-W", .Comments = "1-W", .LongName = "1-W", .Lyrics = "1", .Style = "1"};
    MainFields editingFields = addingFields;
    // Editing differs from adding in this box: the file name of an existing record cannot be
    // changed. The box is disabled, yet it keeps the unlocked look and the white colour of the
    // others, hence "0-W".
    editingFields.LongName = "0-W";
    // The form waits for search text. Closing and leaving the search are the sole ways on, and
    // even Play is off; running the search becomes possible once something is typed.
    const MainOffers waiting{.New = "0",
                             .Copy = "00",
                             .Refresh = "0",
                             .Edit = "00",
                             .dots = "00",
                             .Delete = "00",
                             .delAll = "0",
                             .Save = "00",
                             .Cancel = "00",
                             .Close = "1",
                             .findAct = "000",
                             .Find = "00",
                             .findCancel = "11",
                             .Play = "0",
                             .nav = "0"};
    MainOffers waitingChanged = waiting;
    waitingChanged.Find = "11";
    MainFields waitingFields = addingFields;
    // The box can be searched, unlike when editing, and has the highlight colour in this state, so
    // "1-H" stands against "1-W" for the others.
    waitingFields.LongName = "1-H";
    // Found records can be edited and deleted as in the browse state, so it starts from there.
    // Adding, copying and refreshing are withheld until the search is left, and deleting all found
    // records is offered here.
    MainOffers results = browse;
    results.New = "0";
    results.Copy = "00";
    results.Refresh = "0";
    results.delAll = "1";
    results.findCancel = "11";
    // no record to edit, copy or delete
    MainOffers browseEmpty = browse;
    // Each of the three strings has two flags, so one "00" fits them all. New, Refresh and find
    // activate stay on, since they need no record.
    browseEmpty.Edit = browseEmpty.dots = browseEmpty.Delete = "00";
    MainOffers editingInResults = editing;
    // An edit started among found records does not end the search: leaving it remains possible,
    // and findCancelAsksAboutPendingChange follows what happens to the change then.
    editingInResults.findCancel = "11";
    // the browse rules with find cancel available: New follows find activate, which a delete
    // leaves available
    MainOffers deletedInResults = results;
    // Deleting all found records stays "1" and find cancel "11", both inherited from results; just
    // the three commands below go back to their browse values.
    deletedInResults.New = "1";
    deletedInResults.Copy = "11";
    deletedInResults.Refresh = "1";
    MainOffers lastFoundDeleted = browseEmpty;
    // Derived from the empty browse state and not from results, so deleting all found records is
    // off: nothing is left to delete. The search itself is still on, hence find cancel.
    lastFoundDeleted.findCancel = "11";
    // The view column joins the caption and the list tab flag, so "tuneVAULT32|1" means plain
    // caption and list view available. The list view is open while browsing or looking at results
    // and closed while the user fills in fields.
    const QString plain = QStringLiteral("tuneVAULT32|1");
    const QString findMode = QStringLiteral("tuneVAULT32 FindMode|1");
    const QString findWaiting = QStringLiteral("tuneVAULT32 FindMode|0");

    // The values must be streamed in the order and with the exact types of the addColumn calls
    // above; QtTest stops on a mismatch. The names have to be unique to be of use when one row is
    // run alone.
    auto row = [](const char *name, bool empty, const char *steps, const MainOffers &commands, const MainFields &fields,
                  const QString &view, bool nothingFound = false) {
        QTest::newRow(name) << empty << QString::fromLatin1(steps) << commands << fields << view << nothingFound;
    };
    row("browse", false, "", browse, browseFields, plain);
    // The fields are the same as with records, because the text boxes are already locked and grey
    // while browsing. The commands alone tell that there is nothing to edit.
    row("browse, empty catalogue", true, "", browseEmpty, browseFields, plain);
    row("adding", false, "new", editing, addingFields, QStringLiteral("tuneVAULT32|0"));
    row("adding, field changed", false, "new,type", editingChanged, addingFields, QStringLiteral("tuneVAULT32|0"));
    row("editing", false, "edit", editing, editingFields, QStringLiteral("tuneVAULT32 EditMode|0"));
    row("editing, field changed", false, "edit,type", editingChanged, editingFields,
        QStringLiteral("tuneVAULT32 EditMode|0"));
    row("after save", false, "edit,type,save", browse, browseFields, plain);
    row("after cancel changes", false, "edit,type,cancel", browse, browseFields, plain);
    row("after new and cancel", false, "new,cancel", browse, browseFields, plain);
    row("after delete", false, "delete", browse, browseFields, plain);
    row("after refresh", false, "next,refresh", browse, browseFields, plain);
    row("find, waiting for criteria", false, "find", waiting, waitingFields, findWaiting);
    row("find, field changed", false, "find,type", waitingChanged, waitingFields, findWaiting);
    row("find results", false, "find,type,search", results, browseFields, findMode);
    // "Pop" finds two songs, Pop Song and Popular Tune, so there is a second record to move to,
    // and moving must not change what is offered.
    row("find results, moved", false, "find,type,search,next", results, browseFields, findMode);
    row("find again from results", false, "find,type,search,find", waiting, waitingFields, findWaiting);
    row("narrowed find results", false, "find,type,search,find,type,search", results, browseFields, findMode);
    row("editing in find results", false, "find,type,search,edit", editingInResults, editingFields,
        QStringLiteral("tuneVAULT32 EditMode FindMode|0"));
    // The title becomes "x", which no longer fits the search for "Pop". Saving returns to the
    // results state all the same.
    row("saved in find results", false, "find,type,search,edit,type=x,save", results, browseFields, findMode);
    // One of the two songs found by "Pop" goes and one remains, so editing and deleting stay
    // possible.
    row("deleted in find results", false, "find,type,search,delete", deletedInResults, browseFields, findMode);
    // "Rock" finds Rock On alone. Deleting it leaves the search with no record, although the
    // catalogue still holds four songs.
    row("last found record deleted", false, "find,type=Rock,search,delete", lastFoundDeleted, browseFields, findMode);
    row("find cancel", false, "find,type,search,exit", browse, browseFields, plain);
    row("find cancel while waiting", false, "find,exit", browse, browseFields, plain);
    // A search without a hit reports it and falls back to browsing all records, with no search
    // left to cancel. The last argument makes expectedAsks add the message.
    row("find, nothing found", false, "find,type=Zzz,search", browse, browseFields, plain, true);
}

// Loads the window on a fresh catalogue, plays the steps and then compares commands, fields,
// caption, shared flag, navigator and questions. The first difference ends the row, so later
// comparisons say nothing when an earlier one has failed.
void TestDataForm::mainStateTable()
{
    QFETCH(bool, empty);
    QFETCH(QString, steps);
    QFETCH(MainOffers, commands);
    QFETCH(MainFields, fields);
    QFETCH(QString, view);
    QFETCH(bool, nothingFound);

    TempCatalogue cat;
    if (!empty)
        seed(cat);
    // Declared after the catalogue, so the window is destroyed first and the temporary catalogue
    // outlives its user.
    MainWindow w(cat.path());
    w.load();
    run(*m_prompts, *w.form, w.txtFields(0), steps, QStringLiteral("Pop"));
    QCOMPARE(commandsOf(w), commands);
    QCOMPARE(fieldsOf(w), fields);
    // Builds the same joined form as the view column, for example "tuneVAULT32 EditMode|0", so one
    // comparison covers the caption and the tab.
    QCOMPARE(w.caption() + (w.form->listViewTabEnabled() ? QStringLiteral("|1") : QStringLiteral("|0")), view);
    // The expected flag is read from the caption text. It is true while the form still waits for
    // search text as well as when records have been found, because both captions contain FindMode.
    QCOMPARE(tv::shared().bFoundRecords, view.contains(QStringLiteral("FindMode")));
    // the record navigator follows its data source
    QCOMPARE(w.navigator->button(tv::ValidateAction::MoveNext)->isEnabled(), w.dattabData->Enabled());
    // Compares the whole list, so a question too many, one too few or a wrong order fails the row
    // even when the final state is right.
    QCOMPARE(m_prompts->messageTexts(),
             expectedAsks(steps, QStringLiteral("Delete Record, are You sure?"), nothingFound));
    // every command gave the normal pointer back
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The editors' counterpart of mainStateTable_data: every row is created twice, once for each
// editor, with the same expected commands.
void TestDataForm::editorStateTable_data()
{
    QTest::addColumn<bool>("style");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<EditorOffers>("commands");
    QTest::addColumn<bool>("listTab");
    QTest::addColumn<bool>("nothingFound");

    // Unlike the main window, an editor disables its text box while browsing but leaves it white
    // and unlocked: "0-W" here against "1LG" there.
    const EditorOffers browse{.New = "1",
                              .Refresh = "1",
                              .Edit = "1",
                              .Delete = "1",
                              .Save = "0",
                              .Cancel = "0",
                              .Close = "1",
                              .findAct = "1",
                              .Find = "0",
                              .findCancel = "0",
                              .nav = "1",
                              .Field = "0-W"};
    // The Edit command is off here as it is in the main window; no menu entry adds a second flag.
    // Clearing Cancel and setting findCancel turns this state into the one that waits for search
    // text.
    const EditorOffers editing{.New = "0",
                               .Refresh = "0",
                               .Edit = "0",
                               .Delete = "0",
                               .Save = "0",
                               .Cancel = "1",
                               .Close = "1",
                               .findAct = "0",
                               .Find = "0",
                               .findCancel = "0",
                               .nav = "0",
                               .Field = "1-W"};
    EditorOffers changed = editing;
    changed.Save = "1";
    EditorOffers waiting = editing;
    waiting.Cancel = "0";
    waiting.findCancel = "1";
    EditorOffers waitingChanged = waiting;
    waitingChanged.Find = "1";
    EditorOffers results = browse;
    // As in the main window, adding and refreshing are withheld among found entries while editing
    // and deleting stay on.
    results.New = results.Refresh = "0";
    results.findCancel = "1";
    // no entry to edit or delete
    EditorOffers browseEmpty = browse;
    browseEmpty.Edit = browseEmpty.Delete = "0";
    // With no entry to show, the box turns grey as well, so an empty table can be told from a
    // browsed one by the field and not just by the commands.
    browseEmpty.Field = "0-G";
    EditorOffers editingInResults = editing;
    editingInResults.findCancel = "1";
    EditorOffers lastFoundDeleted = browseEmpty;
    lastFoundDeleted.findCancel = "1";

    // The Class editor has the same commands behind its hidden find buttons.
    for (bool style : {true, false}) {
        const char *who = style ? "style" : "class";
        auto row = [style, who](const char *name, bool empty, const char *steps, const EditorOffers &commands,
                                bool listTab, bool nothingFound = false) {
            // Puts the editor's name in front, giving "style browse" and "class browse", so the
            // two passes of the loop do not produce rows of the same name.
            QTest::addRow("%s %s", who, name)
                << style << empty << QString::fromLatin1(steps) << commands << listTab << nothingFound;
        };
        row("browse", false, "", browse, true);
        row("browse, empty", true, "", browseEmpty, true);
        row("adding", false, "new", editing, false);
        // The expected state is the one for a filled table: adding needs no existing entry, and
        // the box goes from grey to white.
        row("adding to an empty table", true, "new", editing, false);
        row("adding, changed", false, "new,type", changed, false);
        row("editing", false, "edit", editing, false);
        row("editing, changed", false, "edit,type", changed, false);
        row("after save", false, "edit,type,save", browse, true);
        row("after cancel", false, "new,type,cancel", browse, true);
        row("after delete", false, "delete", browse, true);
        row("after refresh", false, "next,refresh", browse, true);
        row("find, waiting", false, "find", waiting, false);
        row("find, changed", false, "find,type", waitingChanged, false);
        row("find results", false, "find,type,search", results, true);
        row("find again from results", false, "find,type,search,find", waiting, false);
        row("narrowed find results", false, "find,type,search,find,type,search", results, true);
        row("editing in find results", false, "find,type,search,edit", editingInResults, false);
        row("saved in find results", false, "find,type,search,edit,type=x,save", results, true);
        // The search text matches a single entry in either editor, so one delete empties the found
        // set; the main window needs "Rock" in place of "Pop" for the same effect.
        row("last found entry deleted", false, "find,type,search,delete", lastFoundDeleted, true);
        row("find cancel", false, "find,type,search,exit", browse, true);
        row("find cancel while waiting", false, "find,exit", browse, true);
        row("find, nothing found", false, "find,type=Zzz,search", browse, true, true);
    }
}

void TestDataForm::editorStateTable()
{
    QFETCH(bool, style);
    QFETCH(bool, empty);
    QFETCH(QString, steps);
    QFETCH(EditorOffers, commands);
    QFETCH(bool, listTab);
    QFETCH(bool, nothingFound);

    TempCatalogue cat;
    if (!empty)
        seed(cat);
    const QString path = cat.path();
    // Held through the common base class, so the rest of the test is the same for both editors.
    // The lambda captures the path by value and so does not depend on the local variable.
    std::unique_ptr<tv::LookupEditor> e;
    if (style)
        e = std::make_unique<tv::frmqryStyle>(
            nullptr, [path] { return path; }, [] {});
    else
        e = std::make_unique<tv::frmqryClass>(
            nullptr, [path] { return path; }, [] {});
    // The steps need a loaded form, so a failed load ends the row here and does not go on with an
    // unbound one.
    QVERIFY(e->Form_Load());
    // "Po" finds Pop alone, "Li" Live alone
    run(*m_prompts, e->form(), e->txtFields1(), steps, style ? QStringLiteral("Po") : QStringLiteral("Li"));
    QCOMPARE(commandsOf(*e), commands);
    // The list tab is compared for the style editor alone; for the rows of the class editor the
    // column has no effect.
    if (style)
        QCOMPARE(e->form().listViewTabEnabled(), listTab);
    // an editor's caption does not show the mode
    QCOMPARE(e->windowTitle(), style ? QStringLiteral("tuneVAULT32 Style") : QStringLiteral("tuneVAULT32 Class"));
    // Holds even for rows that end in a search: the flag speaks for the main window, and a search
    // inside an editor must not switch it on.
    QVERIFY(!tv::shared().bFoundRecords);
    QCOMPARE(m_prompts->messageTexts(),
             expectedAsks(steps, QStringLiteral("Are you sure, deleting this record?"), nothingFound));
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Fixes the exact wording. The position texts start with a blank and the count texts do not, so "
// Record: 1 of 5" and "2 Records found" must be kept to the character.
void TestDataForm::statusTexts_data()
{
    QTest::addColumn<int>("window");  // 0 main, 1 style, 2 class
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("status");

    QTest::newRow("main browse") << 0 << ""
                                 << ""
                                 << " Record: 1 of 5";
    QTest::newRow("main moved") << 0 << "next"
                                << ""
                                << " Record: 2 of 5";
    // Directly after a search the text gives the number found. The first move replaces it by the
    // position, as the next row shows with " Record: 2 of 2 found records".
    QTest::newRow("main found, right after") << 0 << "find,type,search"
                                             << "Pop"
                                             << "2 Records found";
    QTest::newRow("main found, moved") << 0 << "find,type,search,next"
                                       << "Pop"
                                       << " Record: 2 of 2 found records";
    QTest::newRow("main one found") << 0 << "find,type,search"
                                    << "Rock"
                                    << "1 Record found";
    QTest::newRow("main find waiting") << 0 << "find"
                                       << ""
                                       << "";
    QTest::newRow("main adding") << 0 << "new"
                                 << ""
                                 << "";
    QTest::newRow("main last found record deleted") << 0 << "find,type,search,delete"
                                                    << "Rock"
                                                    << "No entries found";
    // Two songs were found and one is deleted. The text then gives the position and not the count,
    // and writes the number of a single remaining record as a word.
    QTest::newRow("main record deleted in the found ones") << 0 << "find,type,search,delete"
                                                           << "Pop"
                                                           << " Record: 1 of one found record";
    QTest::newRow("style browse") << 1 << "next"
                                  << ""
                                  << " Record: 2 of 3";
    QTest::newRow("style found") << 1 << "find,type,search"
                                 << "Po"
                                 << "1 entry found";
    // With one entry found, the move has nowhere to go and the position stays 1, but the text
    // still changes from the count to the position.
    QTest::newRow("style found, moved") << 1 << "find,type,search,next"
                                        << "Po"
                                        << " Record: 1 of one found entry";
    // Nothing is typed, so the search has no criterion and finds all three styles. It is the way
    // to get several hits, as "Po" matches one style alone.
    QTest::newRow("style several found") << 1 << "find,type,search"
                                         << ""
                                         << "3 entries found";
    QTest::newRow("style several found, moved") << 1 << "find,type,search,next"
                                                << ""
                                                << " Record: 2 of 3 found entries";
    QTest::newRow("class browse") << 2 << ""
                                  << ""
                                  << " Record: 1 of 2";
    QTest::newRow("class one found, moved") << 2 << "find,type,search,next"
                                            << "Li"
                                            << " Record: 1 of one found entries";
    QTest::newRow("style last found entry deleted") << 1 << "find,type,search,delete"
                                                    << "Po"
                                                    << "No entries found";
    // Both seeded classes are deleted one after the other. Outside a search the empty set reads "
    // Record: 0 of 0" and not "No entries found".
    QTest::newRow("class empty after delete") << 2 << "delete,delete"
                                              << ""
                                              << " Record: 0 of 0";
}

void TestDataForm::statusTexts()
{
    QFETCH(int, window);
    QFETCH(QString, steps);
    QFETCH(QString, typed);
    QFETCH(QString, status);

    TempCatalogue cat;
    seed(cat);
    const QString path = cat.path();
    // The main window has a branch of its own because its text is also shown by the navigator;
    // form and navigator must agree. The return keeps the editor part from running.
    if (window == 0) {
        MainWindow w(path);
        w.load();
        run(*m_prompts, *w.form, w.txtFields(0), steps, typed);
        QCOMPARE(w.form->statusText(), status);
        QCOMPARE(w.navigator->captionText(), status);
        return;
    }
    std::unique_ptr<tv::LookupEditor> e;
    if (window == 1)
        e = std::make_unique<tv::frmqryStyle>(
            nullptr, [path] { return path; }, [] {});
    else
        e = std::make_unique<tv::frmqryClass>(
            nullptr, [path] { return path; }, [] {});
    QVERIFY(e->Form_Load());
    run(*m_prompts, e->form(), e->txtFields1(), steps, typed);
    QCOMPARE(e->form().statusText(), status);
}

// Adding empties the status text, and cancelling has to bring back both the text and the record
// that was current before. Starting from the last record shows that the form returns to where it
// was and not simply to the first one.
void TestDataForm::newThenCancelRestoresStatus()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    w.dattabData->navigate(tv::ValidateAction::MoveLast);
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 5 of 5"));
    w.form->cmdAdd_Click();
    QCOMPARE(w.form->statusText(), QString());
    typeInto(w.txtFields(0), QStringLiteral("Dropped"));
    w.form->cmdIgnore_Click();
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 5 of 5"));
    // The typed title must leave no trace: the table still has its five songs and the box shows
    // the last of them again.
    QCOMPARE(cat.count(QStringLiteral("tabData")), 5);
    QCOMPARE(w.txtFields(0)->text(), QStringLiteral("Slow Dance"));

    // The same for an editor, opened on the same catalogue while the main window still has it
    // open.
    const QString path = cat.path();
    tv::frmqryStyle e(
        nullptr, [path] { return path; }, [] {});
    QVERIFY(e.Form_Load());
    e.form().cmdAdd_Click();
    QCOMPARE(e.form().statusText(), QString());
    e.form().cmdIgnore_Click();
    QCOMPARE(e.form().statusText(), QStringLiteral(" Record: 1 of 3"));
}

void TestDataForm::editTakesOnlyTheUsersFields()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    w.form->cmdEdit_Click();
    // The boxes the user may change in an existing record. The number is passed as the message,
    // because a bare failure inside a loop would not tell which box it was.
    for (int i : {0, 2, 7})
        QVERIFY2(w.txtFields(i)->isEnabled() && !w.txtFields(i)->Locked(), qPrintable(QString::number(i)));
    QVERIFY(w.chkFields1->isEnabled());
    QVERIFY(w.cboFields(0)->isEnabled());
    QVERIFY(w.cboFields(1)->isEnabled());
    // Boxes 8 to 19 stay disabled while editing; newRecordTakesAllFields expects the same range to
    // be enabled when a record is added.
    for (int i = 8; i <= 19; ++i)
        QVERIFY2(!w.txtFields(i)->isEnabled(), qPrintable(QString::number(i)));
    // The window is not shown here, so there may be no focus widget. The check accepts that and
    // merely rules out that the focus sits in another control; focusFromListView tests the real
    // focus on an active window.
    QCOMPARE(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == w.txtFields(0)->editor(), true);

    // the changed title is stored, the file and MIDI data stay as they were
    typeInto(w.txtFields(0), QStringLiteral("Renamed"));
    w.form->cmdUpdate_Click();
    QVERIFY(cat.values(QStringLiteral("tabData"), QStringLiteral("Title")).contains(QStringLiteral("Renamed")));
    // The fixture builds the file name from the title, so the old name shows that renaming the
    // song leaves the file name alone.
    QVERIFY(cat.values(QStringLiteral("tabData"), QStringLiteral("LongName"))
                .contains(QStringLiteral("/music/Pop Song.mid")));
    QCOMPARE(w.txtFields(0)->text(), QStringLiteral("Renamed"));
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 1 of 5"));
}

void TestDataForm::editThenCancelLeavesRecord()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    w.form->cmdEdit_Click();
    typeInto(w.txtFields(2), QStringLiteral("Zoe"));
    // Proves that the typing registered as a change. Without it, the comparisons after the cancel
    // could pass because nothing had happened at all.
    QVERIFY(w.commands().cmdUpdate->isEnabled());
    w.form->cmdIgnore_Click();
    QVERIFY(!w.commands().cmdUpdate->isEnabled());
    QCOMPARE(w.txtFields(2)->text(), QStringLiteral("Anna"));
    // Reads the stored table and not the box, since a box can show the old value again while the
    // new one has been written.
    QCOMPARE(cat.values(QStringLiteral("tabData"), QStringLiteral("Author")).count(QStringLiteral("Zoe")), 0);
}

void TestDataForm::newRecordTakesAllFields()
{
    TempCatalogue cat;
    qint64 pop = 0;
    seed(cat, &pop);
    MainWindow w(cat.path());
    w.load();
    w.form->cmdAdd_Click();
    // The counterpart of the loop in editTakesOnlyTheUsersFields: a new record has no file data to
    // protect, so these boxes are open.
    for (int i = 8; i <= 19; ++i)
        QVERIFY2(w.txtFields(i)->isEnabled(), qPrintable(QString::number(i)));
    typeInto(w.txtFields(0), QStringLiteral("By Hand"));
    typeInto(w.txtFields(8), QStringLiteral("/music/byhand.mid"));
    typeInto(w.txtFields(19), QStringLiteral("MUSIC"));
    typeInto(w.txtFields(11), QStringLiteral("100"));
    w.chkFields1->click();
    // setCurrentIndex alone is not a user's choice: a combo box emits activated just for real
    // interaction. The test therefore emits it itself, so that the choice takes the same path as a
    // click. Row 0 is Pop, the first style seeded.
    w.cboFields(0)->setCurrentIndex(0);
    emit w.cboFields(0)->activated(0);
    w.form->cmdUpdate_Click();
    QCOMPARE(cat.count(QStringLiteral("tabData")), 6);
    // the saved record is the current one
    QCOMPARE(w.txtFields(0)->text(), QStringLiteral("By Hand"));
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 6 of 6"));
    // Reads through a newly opened recordset, so the values come from the catalogue and not from
    // what the window holds. The added song is the last of the six.
    tv::RecordsetPtr rs = cat.open()->OpenRecordset(QStringLiteral("tabData"));
    rs->MoveLast();
    QCOMPARE(rs->Value(QStringLiteral("Tempo")).toInt(), 100);
    QCOMPARE(rs->Value(QStringLiteral("Lyrics")).toBool(), true);
    QCOMPARE(rs->Value(QStringLiteral("StyleID")).toLongLong(), pop);
}

void TestDataForm::saveRefusedKeepsEditState_data()
{
    QTest::addColumn<bool>("mainWindow");  // else the three-field form
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");  // the engine's, part of it

    // The fixture gives the song titled "Pop Song" the name /music/Pop Song.mid and the disk
    // MUSIC. Typing both again makes the engine refuse the record. The second row needs the
    // three-field form, whose boxes have no length limit and so let 300 characters reach the
    // engine.
    QTest::newRow("duplicate file on the same disk") << true << true << 8 << "/music/Pop Song.mid"
                                                     << "The changes you requested to the table were not successful";
    // longer than the main window's box takes
    QTest::newRow("artist longer than its field")
        << false << false << 2 << QString(300, QLatin1Char('x')) << "is too small to accept the amount of data";
}

void TestDataForm::saveRefusedKeepsEditState()
{
    QFETCH(bool, mainWindow);
    TempCatalogue cat;
    seed(cat);
    // The two window classes have no common base with the needed members, so each branch creates
    // its own and hands it to the template, which does the whole check.
    if (mainWindow) {
        MainWindow w(cat.path());
        w.load();
        saveRefused(w, cat);
    } else {
        ThreeFieldForm w(cat.path());
        w.load();
        saveRefused(w, cat);
    }
}

// Makes one save fail, answers Abort, and checks that the user loses nothing; then corrects the
// value and saves. The row decides whether a record is added or edited and which box gets the
// refused text.
template <class Window> void TestDataForm::saveRefused(Window &w, const TempCatalogue &cat)
{
    QFETCH(bool, adding);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, description);

    if (adding) {
        w.form->cmdAdd_Click();
        // Box 19 exists in the main window but not in the three-field form, where txtFields(19) is
        // null. Rows that add a record must therefore use the main window.
        typeInto(w.txtFields(19), QStringLiteral("MUSIC"));
    } else {
        w.form->cmdEdit_Click();
    }
    typeInto(w.txtFields(field), text);
    // Taken after typing and before saving, so it includes the enabled Save command. Comparing
    // with it afterwards shows that the refused save changed none of the offered commands.
    const MainOffers before = commandsOf(w);
    m_prompts->answer(Answer::Abort);
    w.form->cmdUpdate_Click();

    QCOMPARE(m_prompts->count(), 1);
    const auto ask = m_prompts->last();
    QCOMPARE(ask.title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(ask.buttons, tv::Buttons::AbortRetryIgnore);
    QCOMPARE(ask.icon, tv::Icon::Exclamation);
    // The first part of the text names the step that failed, and an empty line separates it from
    // the engine's description. The unusual order of the line characters is part of the expected
    // text.
    QVERIFY2(ask.text.startsWith(QStringLiteral("Fehler beim Speichern\n\r\n\r")), qPrintable(ask.text));
    QVERIFY2(ask.text.contains(description), qPrintable(ask.text));

    // still adding or editing, with the typed values, so the user can correct or cancel
    QCOMPARE(commandsOf(w), before);
    // The commands could look right while the recordset has already dropped the edit. This asks
    // the recordset itself, so the pending values are still there to be saved.
    QVERIFY(tv::DataForm::bfEdit(w.dattabData->Recordset().get()));
    QCOMPARE(w.txtFields(field)->text(), text);
    QVERIFY(!w.form->listViewTabEnabled());
    QCOMPARE(cat.count(QStringLiteral("tabData")), 5);

    // correcting and saving again works
    w.txtFields(field)->setText(QStringLiteral("/music/other.mid"));
    // The text is set from code and not typed, so the box is marked as changed by hand. The value
    // fits both rows: a file name not yet in the catalogue, and an author short enough for its
    // field.
    w.txtFields(field)->setDataChanged(true);
    w.form->cmdUpdate_Click();
    // Still the one question from before, so the second save went through without a message.
    QCOMPARE(m_prompts->count(), 1);
    QVERIFY(!tv::DataForm::bfEdit(w.dattabData->Recordset().get()));
    QVERIFY(w.form->listViewTabEnabled());
}

// Retry must run the failed step once more, and Ignore must not pretend that the save succeeded.
// The value stays too long in between, so the retry is bound to fail in the same way and ask
// again.
void TestDataForm::retryRunsTheStepAgain()
{
    // a value longer than the main window's boxes take
    TempCatalogue cat;
    seed(cat);
    ThreeFieldForm w(cat.path());
    w.load();
    w.form->cmdEdit_Click();
    typeInto(w.txtFields(2), QString(256, QLatin1Char('y')));
    // Both answers are queued in advance and used in this order: Retry for the first box, Ignore
    // for the second.
    m_prompts->answer(Answer::Retry);
    m_prompts->answer(Answer::Ignore);
    w.form->cmdUpdate_Click();
    // the same box twice; Ignore goes on, and the record is still being edited
    QCOMPARE(m_prompts->count(), 2);
    QCOMPARE(m_prompts->asks().at(0).text, m_prompts->asks().at(1).text);
    QVERIFY(w.commands().cmdIgnore->isEnabled());
    QVERIFY(tv::DataForm::bfEdit(w.dattabData->Recordset().get()));
}

void TestDataForm::validateOnClose_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("change");
    // Stored as a number so that -1 can stand for "no question expected", which the answer type
    // has no value for. The refused column uses -1 in the same way.
    QTest::addColumn<int>("answer");  // Answer
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("refused");  // the answer in the error box of a refused save; -1: none

    QTest::newRow("main, No") << 0 << true << int(Answer::No) << "Exit tuneVAULT32" << false << -1;
    QTest::newRow("main, Yes") << 0 << true << int(Answer::Yes) << "Exit tuneVAULT32" << true << -1;
    // Editing has begun but nothing was typed. Closing must then go through without a question, so
    // no title and no answer are given.
    QTest::newRow("main, nothing changed") << 0 << false << -1 << "" << false << -1;
    // Yes leads to a save that fails. Whichever way the error box is answered, Abort here or
    // Ignore in the next row, the window must stay open.
    QTest::newRow("main, Yes, save refused, Abort")
        << 0 << true << int(Answer::Yes) << "Exit tuneVAULT32" << false << int(Answer::Abort);
    QTest::newRow("main, Yes, save refused, Ignore")
        << 0 << true << int(Answer::Yes) << "Exit tuneVAULT32" << false << int(Answer::Ignore);
    QTest::newRow("style, No") << 1 << true << int(Answer::No) << "Back to tuneVAULT32" << false << -1;
    QTest::newRow("style, Yes") << 1 << true << int(Answer::Yes) << "Back to tuneVAULT32" << true << -1;
    QTest::newRow("class, Yes") << 2 << true << int(Answer::Yes) << "Back to tuneVAULT32" << true << -1;
}

void TestDataForm::validateOnClose()
{
    QFETCH(int, window);
    QFETCH(bool, change);
    QFETCH(int, answer);
    QFETCH(QString, title);
    QFETCH(bool, saved);
    QFETCH(int, refused);

    TempCatalogue cat;
    seed(cat);
    const QString path = cat.path();
    // Queued before any window exists. It is the first answer used, for the question on closing;
    // the answer for the error box is added later and so comes second.
    if (answer >= 0)
        m_prompts->answer(Answer(answer));
    if (window == 0) {
        // the framework's own question, which the main window asks after its exit question
        // (tests/mainwindow), and a value longer than the window's boxes take
        ThreeFieldForm w(path);
        w.load();
        w.form->cmdEdit_Click();
        if (change)
            typeInto(w.txtFields(0), QStringLiteral("Changed"));
        // The title is a valid change and the author is too long. The refusal must hold back the
        // whole record, which is why the title is looked up in the table further down.
        if (refused >= 0) {
            typeInto(w.txtFields(2), QString(300, QLatin1Char('z')));
            m_prompts->answer(Answer(refused));
        }
        // Goes through the form to the host's closeForm, which sets closed once queryClose agrees.
        // The flag thus tells whether the form allowed closing.
        w.form->cmdCancel_Click();
        if (refused >= 0) {
            // the changes are not thrown away: the window stays, still editing, and Save is
            // still offered
            QVERIFY(!w.closed);
            QVERIFY(tv::DataForm::bfEdit(w.dattabData->Recordset().get()));
            QCOMPARE(m_prompts->count(), 2);
            QCOMPARE(m_prompts->asks().at(0).text, QStringLiteral("Data changed, save?"));
            QVERIFY(m_prompts->asks().at(1).text.startsWith(QStringLiteral("Fehler beim Speichern")));
            QVERIFY(w.commands().cmdUpdate->isEnabled());
            QVERIFY(w.menuEntryOn(menu::UpdateRecord));
            QCOMPARE(cat.values(QStringLiteral("tabData"), QStringLiteral("Title")).contains(QStringLiteral("Changed")),
                     false);
            // closing again asks again; No closes without saving
            m_prompts->answer(Answer::No);
            w.form->cmdCancel_Click();
            QVERIFY(w.closed);
            QCOMPARE(m_prompts->count(), 3);
            QCOMPARE(m_prompts->last().text, QStringLiteral("Data changed, save?"));
            QCOMPARE(cat.values(QStringLiteral("tabData"), QStringLiteral("Title")).contains(QStringLiteral("Changed")),
                     false);
            // Skips the common checks at the end, which expect exactly one question; this path has
            // asked three.
            return;
        }
        QVERIFY(w.closed);
        QCOMPARE(cat.values(QStringLiteral("tabData"), QStringLiteral("Title")).contains(QStringLiteral("Changed")),
                 saved);
    } else {
        // Counts the calls that report back to the opener. Declared before the editor, because the
        // editor's callback refers to it and must not outlive it.
        int back = 0;
        std::unique_ptr<tv::LookupEditor> e;
        if (window == 1)
            e = std::make_unique<tv::frmqryStyle>(
                nullptr, [path] { return path; }, [&back] { ++back; });
        else
            e = std::make_unique<tv::frmqryClass>(
                nullptr, [path] { return path; }, [&back] { ++back; });
        QVERIFY(e->Form_Load());
        e->show();
        e->form().cmdEdit_Click();
        if (change)
            typeInto(e->txtFields1(), QStringLiteral("Changed"));
        // Clicks the real button, so the connection from the button to the form is tested too.
        // Afterwards the editor is hidden but still exists, and the opener has been told exactly
        // once.
        e->button(QStringLiteral("cmdCancel"))->click();
        QVERIFY(!e->isVisible());
        QCOMPARE(back, 1);
        const QString table = window == 1 ? QStringLiteral("tabStyle") : QStringLiteral("tabClass");
        const QString field = window == 1 ? QStringLiteral("STYLE") : QStringLiteral("CLASS");
        QCOMPARE(cat.values(table, field).contains(QStringLiteral("Changed")), saved);
    }
    // Rows without an answer end here: what counts is that no question was asked, and there is no
    // last question to examine.
    if (answer < 0) {
        QCOMPARE(m_prompts->count(), 0);
        return;
    }
    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().text, QStringLiteral("Data changed, save?"));
    QCOMPARE(m_prompts->last().title, title);
    QCOMPARE(m_prompts->last().buttons, tv::Buttons::YesNo);
    QCOMPARE(m_prompts->last().icon, tv::Icon::Question);
}

void TestDataForm::deleteRecord()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    // Refusing first shows that the question really guards the delete: all five songs are still
    // there.
    m_prompts->answer(Answer::No);
    w.form->cmdDelete_Click();
    QCOMPARE(cat.count(QStringLiteral("tabData")), 5);
    QCOMPARE(m_prompts->last().text, QStringLiteral("Delete Record, are You sure?"));
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Delete Record"));
    QCOMPARE(m_prompts->last().icon, tv::Icon::Question);

    // the first record goes; the new first record is current
    m_prompts->answer(Answer::Yes);
    w.form->cmdDelete_Click();
    QCOMPARE(cat.count(QStringLiteral("tabData")), 4);
    QCOMPARE(w.txtFields(0)->text(), QStringLiteral("Popular Tune"));
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 1 of 4"));

    // a record in the middle: the one before it becomes current
    w.dattabData->navigate(tv::ValidateAction::MoveNext);
    // Two moves from the first of the four remaining songs lead to Don't Stop, the third. Its
    // deletion makes Rock On current, as record 2 of 3; deleting the first record, by contrast,
    // moved to the one after it.
    w.dattabData->navigate(tv::ValidateAction::MoveNext);
    m_prompts->answer(Answer::Yes);
    w.form->cmdDelete_Click();
    QCOMPARE(w.txtFields(0)->text(), QStringLiteral("Rock On"));
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 2 of 3"));

    const QString path = cat.path();
    tv::frmqryClass e(
        nullptr, [path] { return path; }, [] {});
    QVERIFY(e.Form_Load());
    m_prompts->answer(Answer::Yes);
    e.form().cmdDelete_Click();
    QCOMPARE(m_prompts->last().text, QStringLiteral("Are you sure, deleting this record?"));
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Delete"));
    // Of the two seeded classes one is left, deleted by the editor while the main window still has
    // the catalogue open.
    QCOMPARE(cat.count(QStringLiteral("tabClass")), 1);
}

// After the last record is gone, the form must not offer what needs a record, but adding and
// searching remain. The box is emptied and grey, so no value of the deleted song stays in view.
void TestDataForm::deleteOnlyRecord()
{
    TempCatalogue cat;
    addSong(cat, {QStringLiteral("Only"), {}, {}, 120, {}, false, {}, {}});
    MainWindow w(cat.path());
    w.load();
    m_prompts->answer(Answer::Yes);
    w.form->cmdDelete_Click();
    QCOMPARE(cat.count(QStringLiteral("tabData")), 0);
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 0 of 0"));
    QVERIFY(!w.commands().cmdEdit->isEnabled());
    QVERIFY(!w.commands().cmdDelete->isEnabled());
    QVERIFY(w.commands().cmdAdd->isEnabled());
    QVERIFY(w.commands().cmdSearchEnter->isEnabled());
    QCOMPARE(w.txtFields(0)->text(), QString());
    QCOMPARE(w.txtFields(0)->BackColor(), tv::formcolours::inactiveBorder());
}

// Walks through one session and checks the caption at each change of mode. EditMode and FindMode
// are independent parts: editing among found records shows both, and saving removes EditMode
// alone.
void TestDataForm::captions()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32"));
    w.form->cmdEdit_Click();
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32 EditMode"));
    w.form->cmdIgnore_Click();
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32"));
    w.form->cmdSearchEnter_Click();
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32 FindMode"));
    // The shared flag is already set while the form waits for search text, before any record has
    // been found.
    QVERIFY(tv::shared().bFoundRecords);
    typeInto(w.txtFields(0), QStringLiteral("Pop"));
    w.form->cmdSearch_Click();
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32 FindMode"));
    w.form->cmdEdit_Click();
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32 EditMode FindMode"));
    typeInto(w.txtFields(2), QStringLiteral("x"));
    w.form->cmdUpdate_Click();
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32 FindMode"));
    w.form->cmdSearchExit_Click();
    QCOMPARE(w.caption(), QStringLiteral("tuneVAULT32"));
    QVERIFY(!tv::shared().bFoundRecords);
}

void TestDataForm::listViewTabAndGrid()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    // the window's grid column of the titles
    const QList<tv::DataGrid::Column> &columns = w.grdTable->columns();
    // Looks the column up by its field, so the test does not depend on the order of the grid's
    // columns. If no column matches, the result equals the number of columns, which the next check
    // catches before the index is used.
    const int title = int(
        std::find_if(columns.begin(), columns.end(), [](const auto &c) { return c.field == QLatin1String("Title"); })
        - columns.begin());
    QVERIFY(title < columns.size());
    // The grid is enabled just while its tab is in front; the checks after each tab change follow
    // that rule.
    QVERIFY(!w.grdTable->isEnabled());
    w.tabAnsicht->setCurrentIndex(1);
    QVERIFY(w.grdTable->isEnabled());
    QCOMPARE(w.grdTable->model()->rowCount(), 5);
    // Rows count from 0 and records from 1: row 2 is Rock On, the third song seeded, and the
    // status text calls it record 3 of 5.
    QCOMPARE(w.grdTable->cellText(2, title), QStringLiteral("Rock On"));
    // a row chosen in the grid is the current record of the single view as well
    w.grdTable->setCurrentIndex(w.grdTable->model()->index(2, title));
    QCOMPARE(w.txtFields(0)->text(), QStringLiteral("Rock On"));
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 3 of 5"));
    // New leaves the list view for the single view and keeps it out of reach until saved
    w.form->cmdAdd_Click();
    QVERIFY(!w.form->listViewTabEnabled());
    QCOMPARE(w.tabAnsicht->currentIndex(), 0);
    QVERIFY(!w.grdTable->isEnabled());
    w.form->cmdIgnore_Click();
    QVERIFY(w.form->listViewTabEnabled());
    // the grid shows saved changes and added records at once
    w.form->cmdEdit_Click();
    typeInto(w.txtFields(0), QStringLiteral("Rock Off"));
    w.form->cmdUpdate_Click();
    // The cancelled New has returned to record 3, so the edit changes row 2 of the grid, with no
    // refresh in between.
    QCOMPARE(w.grdTable->cellText(2, title), QStringLiteral("Rock Off"));
    w.form->cmdAdd_Click();
    typeInto(w.txtFields(0), QStringLiteral("Added"));
    typeInto(w.txtFields(8), QStringLiteral("/music/added.mid"));
    w.form->cmdUpdate_Click();
    // The new song is appended as row 5, and the grid's current row moves to it, in step with the
    // form's current record.
    QCOMPARE(w.grdTable->model()->rowCount(), 6);
    QCOMPARE(w.grdTable->cellText(5, title), QStringLiteral("Added"));
    QCOMPARE(w.grdTable->currentIndex().row(), 5);
}

void TestDataForm::focusFromListView()
{
    // New and Edit leave the list view for the single view and put the focus into its first
    // field, wherever the user started them
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    // Focus checks need an active window; without one, hasFocus would stay false whatever the form
    // does.
    QVERIFY(showActive(w.window.get()));
    w.tabAnsicht->setCurrentIndex(1);
    w.grdTable->setFocus();
    // Focus may arrive through the event loop, so the check is repeated for a while. Making sure
    // that the grid has it first proves that the edit command moves it away.
    QTRY_VERIFY(w.grdTable->hasFocus());
    w.form->cmdEdit_Click();
    QCOMPARE(w.tabAnsicht->currentIndex(), 0);
    QTRY_VERIFY(w.txtFields(0)->editor()->hasFocus());
    w.form->cmdIgnore_Click();

    const QString path = cat.path();
    tv::frmqryStyle e(
        nullptr, [path] { return path; }, [] {});
    QVERIFY(e.Form_Load());
    QVERIFY(showActive(&e));
    e.tabAnsicht()->setCurrentIndex(1);
    e.button(QStringLiteral("cmdAdd"))->setFocus();
    // Here the focus starts on the very button that is clicked, a second place from which the form
    // has to fetch it.
    e.button(QStringLiteral("cmdAdd"))->click();
    QCOMPARE(e.tabAnsicht()->currentIndex(), 0);
    QTRY_VERIFY(e.txtFields1()->editor()->hasFocus());
    e.form().cmdIgnore_Click();
}

// The list shows the style's name but the record stores its ID. The test follows both directions:
// moving to a record shows the name for its ID, and choosing a name stores the ID.
void TestDataForm::lookupListStoresBoundColumn()
{
    TempCatalogue cat;
    qint64 pop = 0, rock = 0, live = 0;
    seed(cat, &pop, &rock, &live);
    MainWindow w(cat.path());
    w.load();
    QCOMPARE(w.cboFields(0)->count(), 3);
    QCOMPARE(w.cboFields(0)->Text(), QStringLiteral("Pop"));
    QCOMPARE(w.cboFields(1)->Text(), QStringLiteral("Live"));
    w.dattabData->navigate(tv::ValidateAction::MoveLast);
    // The last song, Slow Dance, was seeded without a style, so the list shows nothing; it must
    // not keep the name from the record before.
    QCOMPARE(w.cboFields(0)->Text(), QString());
    w.form->cmdEdit_Click();
    const int rockRow = w.cboFields(0)->findText(QStringLiteral("Rock"));
    w.cboFields(0)->setCurrentIndex(rockRow);
    // Emitted by hand because selecting a row from code does not count as a choice by the user.
    emit w.cboFields(0)->activated(rockRow);
    QVERIFY(w.commands().cmdUpdate->isEnabled());  // the click counts as a change
    // the chosen entry moved the lookup source to its row
    QCOMPARE(w.dattabStyle->Recordset()->Value(QStringLiteral("STYLE")).toString(), QStringLiteral("Rock"));
    w.form->cmdUpdate_Click();
    tv::RecordsetPtr rs = cat.open()->OpenRecordset(QStringLiteral("tabData"));
    rs->MoveLast();
    // Compared with the ID returned when Rock was seeded, so storing the name or the row number
    // would fail.
    QCOMPARE(rs->Value(QStringLiteral("StyleID")).toLongLong(), rock);
}

void TestDataForm::changesIgnoredWhileProcessWindowOpen()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    w.form->cmdEdit_Click();
    // Set by hand to stand for an open process window. The typed "x" must not enable Save, while
    // the same typing after the flag is cleared does; the pair shows that the flag makes the
    // difference.
    tv::shared().bProcessActive = true;
    typeInto(w.txtFields(0), QStringLiteral("x"));
    QVERIFY(!w.commands().cmdUpdate->isEnabled());
    const QString status = w.form->statusText();
    tv::shared().bProcessActive = false;
    typeInto(w.txtFields(0), QStringLiteral("y"));
    QVERIFY(w.commands().cmdUpdate->isEnabled());
    QCOMPARE(w.form->statusText(), status);
    w.form->cmdIgnore_Click();
    // the status text stays while a scan, update or compare window runs through the records
    tv::shared().bProcessActive = true;
    // The data source does move to record 5 while the text stays at 1. The move back afterwards
    // proves it: one step before the fifth record is the fourth, and with the flag cleared the
    // text follows again.
    w.dattabData->navigate(tv::ValidateAction::MoveLast);
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 1 of 5"));
    tv::shared().bProcessActive = false;
    w.dattabData->navigate(tv::ValidateAction::MovePrevious);
    QCOMPARE(w.form->statusText(), QStringLiteral(" Record: 4 of 5"));
}

void TestDataForm::findCancelAsksAboutPendingChange()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    w.form->cmdSearchEnter_Click();
    typeInto(w.txtFields(0), QStringLiteral("Pop"));
    w.form->cmdSearch_Click();
    w.form->cmdEdit_Click();
    typeInto(w.txtFields(2), QStringLiteral("Zoe"));
    // Answered with No, the change is dropped and the search ends in one go. The author stays as
    // it was, all five songs are back, and the commands are those of the plain browse state.
    m_prompts->answer(Answer::No);
    w.form->cmdSearchExit_Click();
    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().text, QStringLiteral("Data changed, save?"));
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Warning"));
    QVERIFY(!cat.values(QStringLiteral("tabData"), QStringLiteral("Author")).contains(QStringLiteral("Zoe")));
    QVERIFY(!w.form->findModeActive());
    QCOMPARE(w.dattabData->Recordset()->RecordCount(), 5);
    QCOMPARE(commandsOf(w), kBrowse);
}

namespace {

// The smallest host the form accepts: closing does nothing, since the tests that use it never
// close the form.
class EditorHost : public tv::DataFormHost {
public:
    void closeForm() override {}
};

// An editor-kind form on any record source, with a name box and an ID box.
struct PlainForm {
    // The order of the members matters. They are destroyed from the last to the first, so the form
    // goes before the data source, the host and the window it works on. The two boxes and the
    // actions are children of the window and are deleted with it.
    QWidget window;
    tv::DataSource ds;
    EditorHost host;
    tv::DataTextBox *name;
    tv::DataTextBox *id;
    tv::FormCommands k;
    std::unique_ptr<tv::DataForm> form;

    PlainForm(const QString &path, const QString &source, bool withId)
    {
        name = new tv::DataTextBox(tv::DataTextBox::Lines::One, &window);
        name->setDataField(QStringLiteral("STYLE"));
        id = new tv::DataTextBox(tv::DataTextBox::Lines::One, &window);
        id->setDataField(QStringLiteral("ID"));
        // The pointers are set through their addresses, so one loop fills ten members. It must run
        // before the commands are copied into the configuration, or the form would get the unset
        // pointers.
        for (QAction **a : {&k.cmdAdd, &k.cmdEdit, &k.cmdUpdate, &k.cmdIgnore, &k.cmdDelete, &k.cmdRefresh,
                            &k.cmdCancel, &k.cmdSearchEnter, &k.cmdSearch, &k.cmdSearchExit})
            *a = new QAction(&window);
        tv::DataFormConfig c;
        c.kind = tv::FormKind::StyleEditor;
        c.window = &window;
        c.dataSource = &ds;
        c.recordSource = source;
        // A source without a suitable ID box can be tested by leaving it out of the controls; the
        // box still exists, but the form does not know it.
        c.controls = withId ? QList<tv::BoundBase *>{name, id} : QList<tv::BoundBase *>{name};
        c.firstField = name;
        c.commands = k;
        c.host = &host;
        c.databaseName = [path] { return path; };
        form = std::make_unique<tv::DataForm>(c);
        // Binding comes first, then the form settles its commands and fields by what was opened. A
        // catalogue that cannot be opened is reported right here, inside the constructor.
        form->p_RefreshData();
        form->p_CheckDataForm();
    }
};

// A stored query with a computed column: its records cannot be changed.
void addReadOnlyQuery(const TempCatalogue &cat)
{
    // The view is created through SQLite itself, on the connection of the opened catalogue. A
    // failure here ends this helper alone; the test then goes on without the view and its later
    // checks fail.
    tv::DatabasePtr db = cat.open();
    QCOMPARE(sqlite3_exec(tv::test::engineConnection(*db),
                          "CREATE VIEW qryNames AS SELECT ID, STYLE, upper(STYLE) AS LOUD FROM tabStyle", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
}

}  // namespace

void TestDataForm::readOnlyFieldsAndRecordsets()
{
    TempCatalogue cat;
    seed(cat);
    addReadOnlyQuery(cat);
    {
        // On a source that can be changed, one field can still be read-only. The engine assigns
        // the ID, so its box is grey and disabled while the name box beside it looks as usual and
        // the commands stay on. The braces end this form before the next one opens.
        PlainForm f(cat.path(), QStringLiteral("qryStyle"), true);
        QVERIFY2(m_prompts->count() == 0, qPrintable(m_prompts->messageTexts().join(QLatin1Char('|'))));
        // the engine's key: shown read-only; the name: as the browse state has it
        QVERIFY(!f.id->isEnabled());
        QCOMPARE(f.id->BackColor(), tv::formcolours::inactiveBorder());
        QCOMPARE(f.name->BackColor(), tv::formcolours::windowBackground());
        QVERIFY(f.k.cmdEdit->isEnabled());
        QVERIFY(f.k.cmdAdd->isEnabled());
    }
    // The whole recordset is read-only, so even the name box turns grey and every command that
    // would change data is off. Closing and searching stay, since they change nothing.
    PlainForm f(cat.path(), QStringLiteral("qryNames"), false);
    QVERIFY2(m_prompts->count() == 0, qPrintable(m_prompts->messageTexts().join(QLatin1Char('|'))));
    QCOMPARE(f.name->BackColor(), tv::formcolours::inactiveBorder());
    QVERIFY(!f.name->isEnabled());
    for (QAction *a : {f.k.cmdAdd, f.k.cmdEdit, f.k.cmdUpdate, f.k.cmdIgnore, f.k.cmdRefresh, f.k.cmdDelete})
        QVERIFY(!a->isEnabled());
    QVERIFY(f.k.cmdCancel->isEnabled());
    QVERIFY(f.k.cmdSearchEnter->isEnabled());
    QCOMPARE(f.form->statusText(), QStringLiteral(" Record: 1 of 3"));
}

void TestDataForm::failureTexts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");

    QTest::newRow("New") << "new"
                         << "Fehler beim Einfügen";
    QTest::newRow("Edit") << "edit"
                          << "Fehler beim Editieren";
    QTest::newRow("Delete") << "delete"
                            << "Error on delete";
    QTest::newRow("refresh of a missing catalogue") << "refresh"
                                                    << "oops! it's not a feature, it's a bug";
}

void TestDataForm::failureTexts()
{
    QFETCH(QString, command);
    QFETCH(QString, message);

    TempCatalogue cat;
    seed(cat);
    addReadOnlyQuery(cat);
    PlainForm f(cat.path(), QStringLiteral("qryNames"), false);
    // Opening a read-only source is no error by itself; the messages below must come from the
    // command under test.
    QCOMPARE(m_prompts->count(), 0);
    const QString before = f.form->statusText();
    m_prompts->answer(Answer::Abort);
    if (command == QLatin1String("new")) {
        f.form->cmdAdd_Click();
    } else if (command == QLatin1String("edit")) {
        f.form->cmdEdit_Click();
    } else if (command == QLatin1String("delete")) {
        // Deleting asks for confirmation before it can fail, so the answer queued above would go
        // to the wrong question. The queue is emptied and filled again in the order in which the
        // questions come.
        m_prompts->clear();
        m_prompts->answer(Answer::Yes);
        m_prompts->answer(Answer::Abort);
        f.form->cmdDelete_Click();
    } else {
        QVERIFY(QFile::remove(cat.path()));
        // Closing the database makes the refresh open it anew, which fails now that the file is
        // gone.
        f.ds.closeDatabase();
        f.form->p_RefreshData();
    }
    const auto ask = m_prompts->last();
    QVERIFY2(ask.text.startsWith(message + QStringLiteral("\n\r\n\r")), qPrintable(ask.text));
    QCOMPARE(ask.buttons, tv::Buttons::AbortRetryIgnore);
    QCOMPARE(ask.icon, tv::Icon::Exclamation);
    // All queued answers were used, so the error box did appear and was asked no more often than
    // planned.
    QCOMPARE(m_prompts->pending(), 0);
    // Abort ends the command where it failed: nothing is pending, the set is as it was
    QVERIFY(!tv::DataForm::bfEdit(f.ds.Recordset().get()));
    // After a failed refresh the catalogue no longer exists, so there is no table left to count;
    // the other commands must have left the text and the three styles as they were.
    if (command != QLatin1String("refresh")) {
        QCOMPARE(f.form->statusText(), before);
        QCOMPARE(cat.count(QStringLiteral("tabStyle")), 3);
    }
}

void TestDataForm::commandsWithoutCatalogue()
{
    // An existing directory without the file, so opening fails because the catalogue is missing
    // and for no other reason.
    QTemporaryDir dir;
    // the catalogue cannot be opened: the refresh reports it, and the commands the form still
    // offers report their failure instead of bringing the program down
    PlainForm f(dir.filePath(QStringLiteral("missing.mdb")), QStringLiteral("qryStyle"), false);
    QCOMPARE(m_prompts->count(), 1);
    QVERIFY2(m_prompts->last().text.startsWith(QStringLiteral("oops! it's not a feature, it's a bug\n\r\n\r")),
             qPrintable(m_prompts->last().text));
    QVERIFY(f.k.cmdAdd->isEnabled());
    f.form->cmdAdd_Click();
    f.form->cmdEdit_Click();
    f.form->cmdIgnore_Click();
    m_prompts->answer(Answer::Yes);
    f.form->cmdDelete_Click();
    f.form->cmdSearchEnter_Click();
    f.form->cmdSearch_Click();
    // The commands are called directly, one after the other. Seven texts result: one from loading,
    // one each from New, Edit and Cancel, two from Delete, which asks first and then fails, and
    // one from the two search calls together.
    QCOMPARE(m_prompts->messageTexts().size(), 7);
    QStringList sources;
    // Keeps what stands before the first line break, which names the failed step, and drops the
    // engine's description. The delete question has no line break and is kept whole.
    for (const auto &ask : m_prompts->asks())
        sources << ask.text.section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(sources, (QStringList{"oops! it's not a feature, it's a bug", "Fehler beim Einfügen",
                                   "Fehler beim Editieren", "Fehler beim Editieren",
                                   "Are you sure, deleting this record?", "Error on delete", "Fehler beim Suchen"}));
}

// Supplies main with an application object, which the widgets need. The generated code included
// after it is required because the test class with its Q_OBJECT macro is defined in a source file
// and not in a header.
QTEST_MAIN(TestDataForm)
#include "tst_dataform.moc"
