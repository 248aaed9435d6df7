// The routing of toolbar buttons by key and menu entries by index, the two guards, and the
// command-state contract (process window, play mode, read-only catalogue).

#include "support/mainfixture.h"

#include "forms/formcolours.h"
#include "program/wiring.h"

#include <QClipboard>
#include <QPalette>
#include <QGuiApplication>
#include <QToolBar>

#include <unistd.h>

using namespace tv;
using tv::test::MainFixture;

namespace {

// The window on one song, shown and active, so that keys reach it as the user types them.
std::unique_ptr<frmtabData> openActive(MainFixture &f)
{
    // The record is added before the window opens, so it is loaded as the current one. A null
    // result means the window never got exposed; the callers check for it before sending keys.
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    w->activateWindow();
    return w;
}

}  // namespace

// Each test builds its own MainFixture. Commands that reach a slot are recorded by name in
// f.calls, and messages and questions in f.prompts, so a test compares these lists instead of
// starting the real tools. An answer has to be given before the command that asks for it.
class TestRouting : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and each data row. The clipboard is shared by the
    // whole process, so text copied by an earlier test could otherwise satisfy a later check.
    void init() { QGuiApplication::clipboard()->clear(); }

    void toolbarSlots_data();
    void toolbarSlots();
    void toolbarFindAndExit();
    void sortButtonOnlySetsTheDirection();
    void playModeButton();
    void playModeWithoutPlayerDoesNotPretend();
    void unknownKeyDoesNothing();

    void menuSlots_data();
    void menuSlots();
    void menuRecordCommands();
    void menuFindCommands();
    void menuExit();
    void othersDoNothing();

    void guards_data();
    void guards();

    void processWindowContract();
    void playModeContract();
    void songEndGivesBackOnlyWhatTheStateAllows_data();
    void songEndGivesBackOnlyWhatTheStateAllows();
    void readOnlyCatalogueContract();
    void readOnlyCatalogueShowsTheRecord();
    void disabledShortcutsDoNothing();
    void flatToolbar();
    void startEntryFillsEverySlot();
    void menuShortcutsWinInTextBoxes();
    void menuShortcutsWinInTheGrid();
};

// Pairs a button's key with the slot name recorded in f.calls. The two often differ: "open" leads
// to AddOneFile and "scan" to BrowseDialog.
void TestRouting::toolbarSlots_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("slot");
    QTest::newRow("open") << "open"
                          << "AddOneFile";
    QTest::newRow("scan") << "scan"
                          << "BrowseDialog";
    QTest::newRow("sequenzer") << "sequenzer"
                               << "StartSequenzer";
    QTest::newRow("mixer") << "mixer"
                           << "StartMixer";
    QTest::newRow("config") << "config"
                            << "frmConfig";
    QTest::newRow("viewlyrics") << "viewlyrics"
                                << "ShowLyrics";
}

// Comparing the whole list proves that exactly one slot ran, and the prompt count proves that it
// ran without a question or an error message.
void TestRouting::toolbarSlots()
{
    QFETCH(QString, key);
    QFETCH(QString, slot);
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    w->show();
    // through the button itself, as the user clicks it
    w->toolbarButton(key)->trigger();
    QCOMPARE(f.calls, QStringList{slot});
    QCOMPARE(f.prompts.count(), 0);
}

// Covers the two buttons that the window handles itself. Find changes the shared flag, the title
// and the state of cmdSearchExit; exit asks first, and No must leave the window visible.
void TestRouting::toolbarFindAndExit()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    w->show();
    w->toolbarButton(QStringLiteral("find"))->trigger();
    QVERIFY(shared().bFoundRecords);
    QCOMPARE(w->windowTitle(), QStringLiteral("tuneVAULT32 FindMode"));
    QVERIFY(w->hiddenCommands().cmdSearchExit->isEnabled());

    f.prompts.answer(Answer::No);
    w->toolbarButton(QStringLiteral("exit"))->trigger();
    QCOMPARE(f.prompts.last().text, QStringLiteral("Exit tuneVAULT32?"));
    QVERIFY(w->isVisible());
}

void TestRouting::sortButtonOnlySetsTheDirection()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("B")), MainFixture::song(QStringLiteral("A"))});
    auto w = f.open();
    // Kept to tell whether the button makes the window open another recordset: the later
    // comparison is of the pointers, not of the records.
    const RecordsetPtr before = w->dattabData().Recordset();
    QAction *sort = w->toolbarButton(QStringLiteral("sort"));
    sort->trigger();
    QVERIFY(sort->isChecked());
    QVERIFY(w->bSort());
    QCOMPARE(w->dattabData().Recordset(), before);  // nothing re-sorted
    sort->trigger();
    QVERIFY(!w->bSort());
    QVERIFY(f.calls.isEmpty());
}

// The slot gets the new state as its argument, so pressing twice records "EnablePlayMid(1)" and
// then "EnablePlayMid(0)". The last part releases the button from code, which must clear both the
// checked state and bMode.
void TestRouting::playModeButton()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    QAction *play = w->toolbarButton(QStringLiteral("TogglePlayMode"));
    play->trigger();
    QVERIFY(w->bMode());
    play->trigger();
    QVERIFY(!w->bMode());
    QCOMPARE(f.calls, QStringList({"EnablePlayMid(1)", "EnablePlayMid(0)"}));
    // the end of a song releases the button from code
    play->trigger();
    w->setPlayModeButton(false);
    QVERIFY(!play->isChecked());
    QVERIFY(!w->bMode());
}

void TestRouting::playModeWithoutPlayerDoesNotPretend()
{
    MainFixture f;
    auto w = f.open();
    // The slots are emptied after open(), so the buttons are there but have nothing to call. Play
    // mode must then fall back to unchecked, with a message, instead of showing a mode that nobody
    // carries out.
    w->commands().EnablePlayMid = nullptr;
    w->commands().StartMixer = nullptr;
    w->toolbarButton(QStringLiteral("TogglePlayMode"))->trigger();
    QVERIFY(!w->toolbarButton(QStringLiteral("TogglePlayMode"))->isChecked());
    QVERIFY(!w->bMode());
    QCOMPARE(f.prompts.last().text, kCommandNotAvailable);
    w->toolbarButton(QStringLiteral("mixer"))->trigger();
    // The second message comes from the mixer button, so each missing command reports itself.
    QCOMPARE(f.prompts.count(), 2);
}

// The handler is called directly with keys that are not those of a button. If "Exit" were taken
// for "exit", the exit question would raise the prompt count above 0.
void TestRouting::unknownKeyDoesNothing()
{
    MainFixture f;
    auto w = f.open();
    w->tlbMain_ButtonClick(QStringLiteral("Exit"));  // keys compare case-sensitively
    w->tlbMain_ButtonClick(QStringLiteral("nothing"));
    QVERIFY(f.calls.isEmpty());
    QCOMPARE(f.prompts.count(), 0);
}

// Menu entries and buttons share slots: NewRecord ends in AddOneFile as "open" does, ScanFiles in
// BrowseDialog as "scan" does. The casts give the values the exact type of the int column, which
// QtTest requires.
void TestRouting::menuSlots_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("slot");
    QTest::newRow("101") << int(menu::FileCopy) << "p_FileCopy";
    QTest::newRow("102") << int(menu::FileMove) << "p_FileMove";
    QTest::newRow("103") << int(menu::FileRename) << "p_FileRename";
    QTest::newRow("104") << int(menu::FileDelete) << "p_FileDelete";
    QTest::newRow("201") << int(menu::NewRecord) << "AddOneFile";
    QTest::newRow("202") << int(menu::ScanFiles) << "BrowseDialog";
    QTest::newRow("401") << int(menu::Configuration) << "frmConfig";
    QTest::newRow("402") << int(menu::ViewLogfile) << "ViewLogfile";
    QTest::newRow("405") << int(menu::CompactCatalogue) << "CompactTuneVault";
    QTest::newRow("501") << int(menu::HelpContents) << "HelpContents";
    QTest::newRow("505") << int(menu::About) << "frmAbout";
}

// The enabled check comes first because triggering a disabled QAction does nothing; the test would
// then fail with an empty call list that hides the cause.
void TestRouting::menuSlots()
{
    QFETCH(int, index);
    QFETCH(QString, slot);
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    QVERIFY(w->menuEntry(index)->isEnabled());
    w->menuEntry(index)->trigger();
    QCOMPARE(f.calls, QStringList{slot});
}

// Takes one record through edit and undo, edit and save, copy, and a declined delete. The steps
// build on each other: the saved title "First!" is what the clipboard check expects afterwards.
void TestRouting::menuRecordCommands()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("First")), MainFixture::song(QStringLiteral("Second"))});
    auto w = f.open();
    w->show();
    RecordsetPtr rs = w->dattabData().Recordset();

    w->menuEntry(menu::EditRecord)->trigger();  // edit
    QCOMPARE(rs->EditMode(), int(EditModeValue::InProgress));
    QVERIFY(w->menuEntry(menu::UndoEdit)->isEnabled());
    // Typing makes the edited record a changed one, and UpdateRecord is checked after it. Undo
    // then has a real change to take back, seen by the box returning to "First".
    MainFixture::type(w->txtFields(0), QStringLiteral("!"));
    QVERIFY(w->menuEntry(menu::UpdateRecord)->isEnabled());
    w->menuEntry(menu::UndoEdit)->trigger();  // undo
    QCOMPARE(rs->EditMode(), int(EditModeValue::None));
    QCOMPARE(w->txtFields(0)->text(), QStringLiteral("First"));

    w->menuEntry(menu::EditRecord)->trigger();
    MainFixture::type(w->txtFields(0), QStringLiteral("!"));
    w->menuEntry(menu::UpdateRecord)->trigger();  // save
    QCOMPARE(rs->EditMode(), int(EditModeValue::None));
    // Counted in the catalogue, not read from the box, so this shows that the change was really
    // stored.
    QCOMPARE(f.countRecords(QStringLiteral("[Title] like 'First!*'")), 1);

    w->menuEntry(menu::CopyRecord)->trigger();  // clipboard
    // The copied line starts with the quoted title, a number and a quoted empty text, separated by
    // semicolons.
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("\"First!\";0;\"\";")));

    f.prompts.answer(Answer::No);
    w->menuEntry(menu::DeleteRecord)->trigger();  // delete, declined
    QCOMPARE(f.prompts.last().text, QStringLiteral("Delete Record, are You sure?"));
    QCOMPARE(f.countRecords(), 2);
}

// Follows the find commands through their states: criteria empty, criteria typed, records found,
// search ended. "Pop" finds "Pop one" but not "Rock", so the recordset goes from 2 records to 1
// and back to 2.
void TestRouting::menuFindCommands()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Pop one")), MainFixture::song(QStringLiteral("Rock"))});
    auto w = f.open();
    w->show();
    w->menuEntry(menu::FindActivate)->trigger();
    QVERIFY(shared().bFoundRecords);
    // With no criterion typed there is nothing to search for, so FindRun stays off until the first
    // text arrives.
    QVERIFY(!w->menuEntry(menu::FindRun)->isEnabled());
    MainFixture::type(w->txtFields(0), QStringLiteral("Pop"));
    QVERIFY(w->menuEntry(menu::FindRun)->isEnabled());
    w->menuEntry(menu::FindRun)->trigger();
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 1);
    QVERIFY(w->menuEntry(menu::DeleteFound)->isEnabled());
    QVERIFY(w->menuEntry(menu::FindDeactivate)->isEnabled());
    w->menuEntry(menu::FindDeactivate)->trigger();
    QVERIFY(!shared().bFoundRecords);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 2);
    QVERIFY(!w->menuEntry(menu::DeleteFound)->isEnabled());
}

// The menu entry asks the same question as the toolbar's exit button, and No keeps the window open
// here as well.
void TestRouting::menuExit()
{
    MainFixture f;
    auto w = f.open();
    w->show();
    f.prompts.answer(Answer::No);
    w->menuEntry(menu::FileExit)->trigger();
    QCOMPARE(f.prompts.last().text, QStringLiteral("Exit tuneVAULT32?"));
    QVERIFY(w->isVisible());
}

// The indexes go straight to p_MenuCommand, as a user could not trigger most of them. A wrong
// dispatch would show as a recorded call or as a prompt, and both must stay empty.
void TestRouting::othersDoNothing()
{
    MainFixture f;
    auto w = f.open();
    // titles, separators, the hidden entries and indexes of no entry
    const int others[] = {frmtabData::mnuFile,
                          menu::FileSeparator2,
                          menu::EditSeparator1,
                          menu::EditSeparator2,
                          menu::EditSeparator3,
                          menu::CopyFound,
                          menu::OptionsSeparator1,
                          menu::OptionsSeparator2,
                          menu::HelpSearch,
                          menu::HelpSeparator,
                          300,
                          999};
    for (int index : others)
        w->p_MenuCommand(index);
    QVERIFY(f.calls.isEmpty());
    QCOMPARE(f.prompts.count(), 0);
}

// Both commands work on a set of found records. Each row holds the exact text and title shown when
// they are chosen outside find mode.
void TestRouting::guards_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("update") << int(menu::UpdateMidiInfo) << "frmUpdate"
                            << "First activate find mode, select the files you want, then update selected files"
                            << "tuneVAULT32 Update midi info";
    QTest::newRow("compare") << int(menu::CompareFiles) << "frmCompare"
                             << "First activate find mode, select the files you want, then compare selected files"
                             << "tuneVAULT32 Compare files";
}

// The same command is given three times: outside find mode, in find mode before a search, and with
// found records. Only the first is refused, so the prompt count stays at 1 while the call list
// grows from none to one and then two entries.
void TestRouting::guards()
{
    QFETCH(int, index);
    QFETCH(QString, slot);
    QFETCH(QString, text);
    QFETCH(QString, title);
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    w->menuEntry(index)->trigger();
    QVERIFY(f.calls.isEmpty());
    QCOMPARE(f.prompts.count(), 1);
    QCOMPARE(f.prompts.last().text, text);
    QCOMPARE(f.prompts.last().title, title);
    QCOMPARE(f.prompts.last().icon, Icon::Exclamation);
    QCOMPARE(f.prompts.last().buttons, Buttons::OK);
    // find mode on: the window opens at once, even before a find has run
    w->p_MenuCommand(menu::FindActivate);
    w->p_MenuCommand(index);
    QCOMPARE(f.calls, QStringList{slot});
    QCOMPARE(f.prompts.count(), 1);
    // and from the menu once the found records are shown
    MainFixture::type(w->txtFields(0), QStringLiteral("So"));
    w->p_MenuCommand(menu::FindRun);
    QVERIFY(w->menuEntry(index)->isEnabled());
    w->menuEntry(index)->trigger();
    QCOMPARE(f.calls, QStringList({slot, slot}));
}

// While a process window is open, the main window is minimized and nothing but the help menu can
// be used. Closing it must restore the states that fit the record, not simply switch everything
// on.
void TestRouting::processWindowContract()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    w->show();
    QVERIFY(!w->menuEntry(menu::UndoEdit)->isEnabled());
    w->setProcessWindowOpen(true);
    QVERIFY(shared().bProcessActive);
    QVERIFY(w->isMinimized());
    QVERIFY(!w->tlbMain()->isEnabled());
    for (int title : {frmtabData::mnuFile, frmtabData::mnuEdit, frmtabData::mnuOptions})
        QVERIFY(!w->menu(title)->menuAction()->isEnabled());
    QVERIFY(w->menu(frmtabData::mnuHelp)->menuAction()->isEnabled());
    // the entries themselves are inert too, so no shortcut reaches them
    for (int index : w->menuIndexes())
        if (index < 500)
            QVERIFY2(!w->menuEntry(index)->isEnabled(), qPrintable(QString::number(index)));
    // The loop above leaves out indexes from 500 up because the help entries keep working; these
    // two checks cover them.
    QVERIFY(w->menuEntry(menu::HelpContents)->isEnabled());
    QVERIFY(w->menuEntry(menu::About)->isEnabled());

    w->setProcessWindowOpen(false);
    QVERIFY(!shared().bProcessActive);
    QVERIFY(!w->isMinimized());
    QVERIFY(w->tlbMain()->isEnabled());
    for (int title : {frmtabData::mnuFile, frmtabData::mnuEdit, frmtabData::mnuOptions})
        QVERIFY(w->menu(title)->menuAction()->isEnabled());
    // each entry comes back as the record state had it
    QVERIFY(w->menuEntry(menu::EditRecord)->isEnabled());
    // Off before the process window opened and off again now: with no edit and no search under
    // way, these two must not come back enabled.
    QVERIFY(!w->menuEntry(menu::UndoEdit)->isEnabled());
    QVERIFY(!w->menuEntry(menu::FindDeactivate)->isEnabled());
}

// The first half calls the disable and enable methods with bMode unset, so enabling gives
// everything back. The second half sets bMode through the button, and the same enable call must
// then change nothing.
void TestRouting::playModeContract()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    auto on = [&](const QString &key) { return w->toolbarButton(key)->isEnabled(); };
    w->p_PlaymodeBtnDisable();
    QVERIFY(!w->menuEntry(menu::NewRecord)->isEnabled());
    QVERIFY(!w->menuEntry(menu::ScanFiles)->isEnabled());
    QVERIFY(!w->menu(frmtabData::mnuFile)->menuAction()->isEnabled());
    QVERIFY(!w->menu(frmtabData::mnuOptions)->menuAction()->isEnabled());
    // A disabled menu title alone does not stop a shortcut of an entry below it, so the entries
    // are checked too.
    QVERIFY(!w->menuEntry(menu::FileCopy)->isEnabled());
    QVERIFY(!w->menuEntry(menu::UpdateMidiInfo)->isEnabled());
    QVERIFY(!on("open") && !on("scan") && !on("sequenzer"));
    // the rest stays as it was
    QVERIFY(on("find") && on("sort") && on("mixer") && on("config") && on("viewlyrics") && on("exit"));
    QVERIFY(w->menuEntry(menu::EditRecord)->isEnabled());
    QVERIFY(w->menuEntry(menu::FindActivate)->isEnabled());
    QVERIFY(w->menu(frmtabData::mnuEdit)->menuAction()->isEnabled());

    w->p_PlaymodeBtnEnable();
    QVERIFY(w->menuEntry(menu::NewRecord)->isEnabled() && w->menuEntry(menu::ScanFiles)->isEnabled());
    QVERIFY(w->menu(frmtabData::mnuFile)->menuAction()->isEnabled());
    QVERIFY(w->menuEntry(menu::FileCopy)->isEnabled());
    QVERIFY(on("open") && on("scan") && on("sequenzer"));

    // while bMode is set, enabling keeps them off
    w->toolbarButton(QStringLiteral("TogglePlayMode"))->trigger();
    w->p_PlaymodeBtnEnable();
    QVERIFY(!w->menuEntry(menu::NewRecord)->isEnabled());
    QVERIFY(!on("sequenzer"));
}

// Each state blocks the commands for a reason of its own, apart from the playing song, and has its
// own command to end it.
void TestRouting::songEndGivesBackOnlyWhatTheStateAllows_data()
{
    QTest::addColumn<int>("during");  // the command given while the song plays
    QTest::addColumn<int>("after");   // the command that ends that state
    QTest::newRow("editing") << int(menu::EditRecord) << int(menu::UndoEdit);
    QTest::newRow("find waiting for criteria") << int(menu::FindActivate) << int(menu::FindDeactivate);
}

// Two reasons keep the commands off at once: play mode and the edit or search. The end of the song
// removes the first and the "after" command the second; only then may the commands return. With
// editing, they stay off from the start of the song until UndoEdit.
void TestRouting::songEndGivesBackOnlyWhatTheStateAllows()
{
    QFETCH(int, during);
    QFETCH(int, after);
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    auto w = f.open();
    w->show();
    // True only when every one of these commands is off, so a single one given back too early
    // fails the check.
    auto off = [&] {
        return !w->menuEntry(menu::NewRecord)->isEnabled() && !w->menuEntry(menu::ScanFiles)->isEnabled()
               && !w->menu(frmtabData::mnuFile)->menuAction()->isEnabled()
               && !w->menu(frmtabData::mnuOptions)->menuAction()->isEnabled()
               && !w->toolbarButton(QStringLiteral("open"))->isEnabled()
               && !w->toolbarButton(QStringLiteral("scan"))->isEnabled()
               && !w->toolbarButton(QStringLiteral("sequenzer"))->isEnabled();
    };
    w->toolbarButton(QStringLiteral("TogglePlayMode"))->trigger();
    w->p_PlaymodeBtnDisable();  // what the player does when it starts
    w->p_MenuCommand(during);
    QVERIFY(off());
    // the song ends, as the player's end-of-play check handles it
    w->setPlayModeButton(false);
    // The button is released first because p_PlaymodeBtnEnable keeps the commands off while bMode
    // is set.
    w->p_PlaymodeBtnEnable();
    QVERIFY(off());
    // the state's own end gives the commands back
    w->p_MenuCommand(after);
    QVERIFY(w->menuEntry(menu::NewRecord)->isEnabled());
    QVERIFY(w->menu(frmtabData::mnuFile)->menuAction()->isEnabled());
    QVERIFY(w->toolbarButton(QStringLiteral("sequenzer"))->isEnabled());
}

// The write protection must be in place before the window opens, so that its recordset is opened
// as not updatable. The commands that change records are checked at the start, after play mode and
// after a search, since each of those switches commands back on when it ends.
void TestRouting::readOnlyCatalogueContract()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"))});
    if (!f.writeProtect())
        QSKIP("this machine does not let the test mount a read-only view");
    auto w = f.open();
    QVERIFY2(w->dattabData().Recordset(), qPrintable(f.prompts.messageTexts().join(QLatin1Char('|'))));
    QVERIFY(!w->dattabData().Recordset()->Updatable());
    // Run three times. A failed QVERIFY in here leaves the lambda only; QtTest still counts the
    // test as failed.
    auto checkOff = [&] {
        for (int index : {menu::NewRecord, menu::ScanFiles, menu::EditRecord, menu::UndoEdit, menu::UpdateRecord,
                          menu::DeleteRecord, menu::DeleteFound})
            QVERIFY2(!w->menuEntry(index)->isEnabled(), qPrintable(QString::number(index)));
        // the toolbar's "open" and "scan" add records as NewRecord and ScanFiles do
        QVERIFY(!w->toolbarButton(QStringLiteral("open"))->isEnabled());
        QVERIFY(!w->toolbarButton(QStringLiteral("scan"))->isEnabled());
    };
    checkOff();
    QVERIFY(w->menuEntry(menu::FindActivate)->isEnabled());
    QVERIFY(w->menuEntry(menu::CopyRecord)->isEnabled());
    // play mode on and off gives back nothing the catalogue forbids
    w->toolbarButton(QStringLiteral("TogglePlayMode"))->trigger();
    w->p_PlaymodeBtnDisable();
    w->toolbarButton(QStringLiteral("TogglePlayMode"))->trigger();
    w->p_PlaymodeBtnEnable();
    checkOff();
    // These two do not depend on writing to the catalogue, so the end of play mode must give them
    // back even here.
    QVERIFY(w->toolbarButton(QStringLiteral("sequenzer"))->isEnabled());
    QVERIFY(w->menu(frmtabData::mnuFile)->menuAction()->isEnabled());
    // nor do a search and its end
    w->p_MenuCommand(menu::FindActivate);
    w->p_MenuCommand(menu::FindDeactivate);
    checkOff();
    w.reset();
}

// Locked boxes must still be readable: both records are shown through the same check, once after
// opening and once after moving on with the navigator. Different values in the two records prove
// that the boxes follow the move.
void TestRouting::readOnlyCatalogueShowsTheRecord()
{
    MainFixture f;
    QVariantMap first = MainFixture::song(QStringLiteral("First song"), QStringLiteral("Ann"), 120);
    first.insert(QStringLiteral("Comments"), QStringLiteral("a comment"));
    f.addRecords({first, MainFixture::song(QStringLiteral("Second song"), QStringLiteral("Bob"), 90)});
    if (!f.writeProtect())
        QSKIP("this machine does not let the test mount a read-only view");
    auto w = f.open();
    QVERIFY(w->dattabData().Recordset() && !w->dattabData().Recordset()->Updatable());
    w->show();
    QCOMPARE(w->navigator()->captionText(), QStringLiteral(" Record: 1 of 2"));
    // every box shows its value legibly, scrollable and selectable but locked, as the browse
    // state of a catalogue that can be written shows it
    auto check = [&](const QString &title, const QString &author, const QString &tempo) {
        // Maps the index of a box to its expected text: 0 the title, 2 the author, 11 the tempo.
        const QMap<int, QString> expected{{0, title}, {2, author}, {11, tempo}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(w->txtFields(it.key())->text(), it.value());
        for (int i : {0, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
            DataTextBox *box = w->txtFields(i);
            QVERIFY2(box->isEnabled() && box->Locked(), qPrintable(box->objectName()));
            const QPalette p = box->editor()->palette();
            // A palette holds separate colours for disabled widgets. The group has to match the
            // editor's state, or the contrast would be measured on colours that are not on the
            // screen.
            const auto group = box->editor()->isEnabled() ? QPalette::Active : QPalette::Disabled;
            QVERIFY2(formcolours::contrast(p.color(group, QPalette::Text), p.color(group, QPalette::Base)) >= 4.5,
                     qPrintable(box->objectName()));
        }
    };
    check(QStringLiteral("First song"), QStringLiteral("Ann"), QStringLiteral("120"));
    QCOMPARE(w->txtFields(7)->text(), QStringLiteral("a comment"));
    w->navigator()->button(ValidateAction::MoveNext)->click();
    check(QStringLiteral("Second song"), QStringLiteral("Bob"), QStringLiteral("90"));
    // and nothing can be typed into them
    MainFixture::type(w->txtFields(0), QStringLiteral("x"));
    QCOMPARE(w->txtFields(0)->text(), QStringLiteral("Second song"));
    w.reset();
}

// Each shortcut is sent to the window itself. Ctrl+O is pressed twice, with the process window
// open and then closed; the second press must work, which shows that the first was ignored because
// of the state and not because the key never arrived.
void TestRouting::disabledShortcutsDoNothing()
{
    MainFixture f;
    auto w = openActive(f);
    QVERIFY(w);
    // Ctrl+S with no record being edited: nothing is saved, no state changes
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w->dattabData().Recordset()->EditMode(), int(EditModeValue::None));
    // Ctrl+O while a scan window is open
    w->setProcessWindowOpen(true);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(f.calls.isEmpty());
    w->setProcessWindowOpen(false);
    // The window was minimized by the process window, so it is shown again before the next key.
    w->show();
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.calls, QStringList{"BrowseDialog"});
}

void TestRouting::menuShortcutsWinInTextBoxes()
{
    MainFixture f;
    auto w = openActive(f);
    QVERIFY(w);
    QLineEdit *title = w->txtFields(0)->lineEdit();
    title->setFocus();
    // With the title selected, a copy made by the text box would put just Song on the clipboard.
    // The record's line, starting with "Song" in quotes and a 0, shows that the menu entry got the
    // key.
    title->selectAll();
    QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("\"Song\";0;")));
    // while editing, Ctrl+Z is "&Undo Edit": the changes of the record go
    w->p_MenuCommand(menu::EditRecord);
    MainFixture::type(w->txtFields(0), QStringLiteral("xy"));
    // An undo by the text box would change only its text and leave the record in editing. EditMode
    // back at None tells that the record's own undo ran.
    QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->dattabData().Recordset()->EditMode(), int(EditModeValue::None));
    QCOMPARE(w->txtFields(0)->text(), QStringLiteral("Song"));
    // a disabled entry leaves the key to the text box: Ctrl+C copies the selected text
    w->p_MenuCommand(menu::EditRecord);
    title->setFocus();
    title->selectAll();
    // While editing, the copy entry is off, so this time the plain text without quotes is the
    // right result.
    QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Song"));
}

// A Qt item view has its own answer to the copy key, the text of the current cell. The expected
// result is the line of the whole record, which only the menu entry makes.
void TestRouting::menuShortcutsWinInTheGrid()
{
    MainFixture f;
    auto w = openActive(f);
    QVERIFY(w);
    // The second page has to be in front first, since a widget on a hidden page cannot take the
    // focus.
    w->tabAnsicht()->setCurrentIndex(1);
    DataGrid *grid = w->grdTable();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 6));
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QVERIFY2(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("\"Song\";0;")),
             qPrintable(QGuiApplication::clipboard()->text()));
}

void TestRouting::flatToolbar()
{
    MainFixture f;
    auto w = f.open();
    const auto buttons = w->tlbMain()->findChildren<QToolButton *>();
    // Without a button the loops below would pass with nothing checked.
    QVERIFY(!buttons.isEmpty());
    // Raised is set before flat, so both directions are tested whatever state the toolbar starts
    // in.
    frmtabData::SetToolbarFlat(w->tlbMain(), false);
    for (QToolButton *b : buttons)
        QVERIFY(!b->autoRaise());
    frmtabData::SetToolbarFlat(w->tlbMain(), true);
    for (QToolButton *b : buttons)
        QVERIFY(b->autoRaise());
}

// Checks the wiring of the real program. The window is built by hand and not through f.open(), so
// that only connectMainCommands can have filled the slots; none of them is called.
void TestRouting::startEntryFillsEverySlot()
{
    MainFixture f;
    frmtabData w;
    connectMainCommands(w);
    const MainCommands &c = w.commands();
    // Each slot is turned into true when it holds a function, next to the name that a failure
    // prints. The list is written out by hand, so a new slot in MainCommands is checked only once
    // it has a row here.
    const QList<std::pair<const char *, bool>> filledSlots = {
        {"AddOneFile", bool(c.AddOneFile)},
        {"BrowseDialog", bool(c.BrowseDialog)},
        {"p_FileCopy", bool(c.p_FileCopy)},
        {"p_FileMove", bool(c.p_FileMove)},
        {"p_FileRename", bool(c.p_FileRename)},
        {"p_FileDelete", bool(c.p_FileDelete)},
        {"frmConfig", bool(c.frmConfig)},
        {"ViewLogfile", bool(c.ViewLogfile)},
        {"CompactTuneVault", bool(c.CompactTuneVault)},
        {"frmUpdate", bool(c.frmUpdate)},
        {"frmCompare", bool(c.frmCompare)},
        {"StartSequenzer", bool(c.StartSequenzer)},
        {"StartMixer", bool(c.StartMixer)},
        {"ShowLyrics", bool(c.ShowLyrics)},
        {"EnablePlayMid", bool(c.EnablePlayMid)},
        {"HelpContents", bool(c.helpContents)},
        {"CloseHelp", bool(c.closeHelp)},
        {"frmAbout", bool(c.frmAbout)},
    };
    for (const auto &[name, filled] : filledSlots)
        QVERIFY2(filled, name);
}

QTEST_MAIN(TestRouting)
#include "tst_routing.moc"
