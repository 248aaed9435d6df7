// Failures under the commands: a catalogue that fails under any command of the window is
// reported, in the error report box with the command's message, or in the plain box with its
// location for the commands of the other modules, and never ends the program from inside an
// event handler.

#include "support/mainfixture.h"

#include "desktop/errorreport.h"
#include "forms/boundwidgets.h"
#include "support/failingrecordset.h"

#include <QAbstractItemModel>

using namespace tv;
using tv::test::FailingRecordset;
using tv::test::MainFixture;

namespace {

// The expected message for rows whose command has no wording of its own in the table: copying,
// navigator moves, selecting a list row and clicking a column heading.
const QString kOopsText = QStringLiteral("oops! it's not a feature, it's a bug");

// Adds seven records before a test opens the window: four titles starting with "Pop" and three
// with "Rock". The tests rely on these numbers: a search for "Pop" must find 4, and the list view
// must have a row with index 4.
struct FailureFixture : MainFixture {
    FailureFixture()
    {
        QList<QVariantMap> songs;
        for (int i = 0; i < 4; ++i)
            songs.append(song(QStringLiteral("Pop %1").arg(i), QStringLiteral("Ann")));
        for (int i = 0; i < 3; ++i)
            songs.append(song(QStringLiteral("Rock %1").arg(i), QStringLiteral("Bob")));
        addRecords(songs);
    }
};

// The error report boxes asked, by their message (the text before the two line breaks).
QStringList errorBoxMessages(const ScriptedPrompts &prompts)
{
    // The button set tells the error report box from other prompts, so confirmations and plain
    // boxes are skipped. From "Error on delete\n\r\n\rDisk or network error." the part before the
    // first "\n\r" is kept, "Error on delete".
    QStringList messages;
    for (const auto &a : prompts.asks())
        if (a.buttons == Buttons::AbortRetryIgnore)
            messages.append(a.text.section(QStringLiteral("\n\r"), 0, 0));
    return messages;
}

}  // namespace

// Two table-driven tests. The first leaves the window's own commands in place and makes the
// recordset beneath them throw; the second leaves the recordset alone and replaces the hooks that
// lead to other modules with one that throws.
class TestCommandFailures : public QObject {
    Q_OBJECT
private slots:
    void engineFailsUnderEveryCommand_data();
    void engineFailsUnderEveryCommand();
    void otherModulesReportPlainly_data();
    void otherModulesReportPlainly();
};

void TestCommandFailures::engineFailsUnderEveryCommand_data()
{
    // Selects how far the window is prepared before failures start: "browse", "editing", "waiting"
    // (search text typed but not run) or "results" (search already run).
    QTest::addColumn<QString>("state");
    // Either a word the test dispatches by hand or a menu number as decimal text, which it
    // converts back with toInt().
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");  // of the error report box; empty: nothing to report

    QTest::newRow("browse: New") << "browse"
                                 << "new"
                                 << "Fehler beim Einfügen";
    QTest::newRow("browse: Edit 204") << "browse" << QString::number(menu::EditRecord) << "Fehler beim Editieren";
    QTest::newRow("browse: Delete 209") << "browse" << QString::number(menu::DeleteRecord) << "Error on delete";
    QTest::newRow("browse: Copy 207") << "browse" << QString::number(menu::CopyRecord) << kOopsText;
    QTest::newRow("browse: Refresh") << "browse"
                                     << "refresh"
                                     << "";
    QTest::newRow("browse: navigator >") << "browse"
                                         << "next" << kOopsText;
    QTest::newRow("browse: navigator >|") << "browse"
                                          << "last" << kOopsText;
    QTest::newRow("browse: list view row") << "browse"
                                           << "row" << kOopsText;
    QTest::newRow("browse: column heading") << "browse"
                                            << "heading" << kOopsText;
    QTest::newRow("browse: Find activate 211") << "browse" << QString::number(menu::FindActivate) << "";
    QTest::newRow("browse: toolbar find") << "browse"
                                          << "find"
                                          << "";
    QTest::newRow("editing: Save 206") << "editing" << QString::number(menu::UpdateRecord) << "Fehler beim Speichern";
    QTest::newRow("editing: Cancel changes 205")
        << "editing" << QString::number(menu::UndoEdit) << "Fehler beim Editieren";
    // the File menu is off while a record is edited; the toolbar's "exit" closes
    QTest::newRow("editing: toolbar exit") << "editing"
                                           << "exit"
                                           << "Fehler beim Speichern";
    QTest::newRow("find waiting: Find 212") << "waiting" << QString::number(menu::FindRun) << "Fehler beim Suchen";
    QTest::newRow("find waiting: Find cancel 215") << "waiting" << QString::number(menu::FindDeactivate) << "";
    QTest::newRow("find results: Delete all 214")
        << "results" << QString::number(menu::DeleteFound) << "Error on delete";
    QTest::newRow("find results: Edit 204")
        << "results" << QString::number(menu::EditRecord) << "Fehler beim Editieren";
    QTest::newRow("find results: navigator <") << "results"
                                               << "previous" << kOopsText;
    QTest::newRow("find results: Find activate 211") << "results" << QString::number(menu::FindActivate) << "";
    QTest::newRow("find results: Find cancel 215") << "results" << QString::number(menu::FindDeactivate) << "";
}

// Brings the window into the row's state on a working recordset, arms the failures, runs one
// command and then checks the prompts. Preparation has to finish before arming, or a failure there
// would be mistaken for the command's.
void TestCommandFailures::engineFailsUnderEveryCommand()
{
    QFETCH(QString, state);
    QFETCH(QString, command);
    QFETCH(QString, message);

    FailureFixture f;
    auto w = f.open();
    QVERIFY(f.loaded);
    w->show();
    DataSource &ds = w->dattabData();
    ds.Recordset()->MoveNext();  // a record in the middle, so every move has somewhere to go

    // the state, then the catalogue starts failing
    std::shared_ptr<FailingRecordset> failing;
    // Wraps whichever recordset the data source holds at the moment of the call, so its place in
    // each branch matters: "results" calls it after the search has run. The wrapper passes calls
    // through until arm().
    auto install = [&] {
        failing = std::make_shared<FailingRecordset>(ds.Recordset());
        ds.setRecordset(failing);
    };
    if (state == QLatin1String("browse")) {
        install();
    } else if (state == QLatin1String("editing")) {
        w->p_MenuCommand(menu::EditRecord);
        install();
        MainFixture::type(w->txtFields(0), QStringLiteral("x"));
        // A disabled menu action ignores trigger(), so without this check a Save that never ran
        // would show up later as a missing message.
        QVERIFY(w->menuEntry(menu::UpdateRecord)->isEnabled());
    } else if (state == QLatin1String("waiting")) {
        w->p_MenuCommand(menu::FindActivate);
        install();
        MainFixture::type(w->txtFields(0), QStringLiteral("Pop"));
        QVERIFY(w->menuEntry(menu::FindRun)->isEnabled());
    } else {
        w->p_MenuCommand(menu::FindActivate);
        MainFixture::type(w->txtFields(0), QStringLiteral("Pop"));
        w->p_MenuCommand(menu::FindRun);
        // Four of the seven titles match "Pop", which proves the search took effect before its
        // result is wrapped.
        QCOMPARE(ds.Recordset()->RecordCount(), 4);
        install();
        QVERIFY(w->menuEntry(menu::DeleteFound)->isEnabled());
    }
    // The list view's tab is opened while the recordset still works, so that the row selection is
    // what meets the failure.
    if (command == QLatin1String("row")) {
        w->tabAnsicht()->setCurrentIndex(1);
        QVERIFY(w->grdTable()->isEnabled());
    }
    // Drops prompts left from opening and preparing the window; the checks below must see the
    // command's own.
    f.prompts.clear();
    failing->arm();

    bool escaped = false;
    try {
        // Words are matched first; anything else is read as a menu number, so "204" triggers menu
        // entry 204. Row index 4 counts from zero and is the fifth of the seven records.
        if (command == QLatin1String("new"))
            w->hiddenCommands().cmdAdd->trigger();
        else if (command == QLatin1String("refresh"))
            w->hiddenCommands().cmdRefresh->trigger();
        else if (command == QLatin1String("next"))
            w->navigator()->button(ValidateAction::MoveNext)->click();
        else if (command == QLatin1String("last"))
            w->navigator()->button(ValidateAction::MoveLast)->click();
        else if (command == QLatin1String("previous"))
            w->navigator()->button(ValidateAction::MovePrevious)->click();
        else if (command == QLatin1String("row"))
            w->grdTable()->setCurrentIndex(w->grdTable()->model()->index(4, 1));
        else if (command == QLatin1String("heading"))
            w->grdTable_HeadClick(1);
        else if (command == QLatin1String("find") || command == QLatin1String("exit"))
            w->toolbarButton(command)->trigger();
        else
            w->menuEntry(command.toInt())->trigger();
        // Work the command has posted to the event queue runs here, still inside the try block, so
        // an exception from it is noticed too.
        QCoreApplication::processEvents();
    } catch (...) {
        escaped = true;
    }
    QVERIFY2(!escaped, "a failure left the command's event handler");
    const QStringList boxes = errorBoxMessages(f.prompts);
    if (message.isEmpty()) {
        // An empty message requires that no error report box appeared; other kinds of prompt do
        // not fail the row.
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
    } else {
        // Confirms that the command really reached the failing recordset. The expected message may
        // be one of several boxes, while the checks after it look at the last prompt.
        QVERIFY2(failing->throws() > 0, qPrintable(f.prompts.messageTexts().join(QLatin1Char(0x7c))));
        QVERIFY2(boxes.contains(message), qPrintable(f.prompts.messageTexts().join(QLatin1Char('|'))));
        // the engine's own description of the failure follows the message
        QVERIFY(f.prompts.asks().last().text.endsWith(QStringLiteral("\n\r\n\rDisk or network error.")));
        QCOMPARE(f.prompts.asks().last().title, QStringLiteral("tuneVAULT32"));
    }
    // the window goes on: a failed close leaves it open, and the catalogue answers again
    QVERIFY(w->isVisible());
    // Failures are switched off first because this click stands outside the try block, and the
    // window is destroyed afterwards with the recordset answering.
    failing->arm(false);
    w->navigator()->button(ValidateAction::MoveFirst)->click();
}

void TestCommandFailures::otherModulesReportPlainly_data()
{
    // The test data must have exactly the column's type, hence the int(...) around the menu
    // constants below.
    QTest::addColumn<int>("entry");  // menu entry, or 0 for the toolbar key
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("location");

    QTest::newRow("copy 101") << int(menu::FileCopy) << ""
                              << "( modFileHandling.(Allgemein)_p_FileCopy)";
    QTest::newRow("move 102") << int(menu::FileMove) << ""
                              << "( modFileHandling.(Allgemein)_p_FileMove)";
    QTest::newRow("rename 103") << int(menu::FileRename) << ""
                                << "( modFileHandling.(Allgemein)_p_FileRename)";
    QTest::newRow("delete 104") << int(menu::FileDelete) << ""
                                << "( modFileHandling.(Allgemein)_p_FileDelete)";
    QTest::newRow("scan 202") << int(menu::ScanFiles) << ""
                              << "( modTuneVault.(Allgemein)_BrowseDialog)";
    QTest::newRow("configuration 401") << int(menu::Configuration) << ""
                                       << "( frmConfig.(Allgemein)_fDlgConfig)";
    QTest::newRow("toolbar sequenzer") << 0 << "sequenzer"
                                       << "( frmtabData.(Allgemein)_StartSequenzer)";
    QTest::newRow("toolbar mixer") << 0 << "mixer"
                                   << "( frmtabData.(Allgemein)_StartMixer)";
    QTest::newRow("toolbar play mode") << 0 << "TogglePlayMode"
                                       << "( frmtabData.(Allgemein)_EnablePlayMid)";
}

// Triggers one command whose hook throws and expects a single plain box, made of the error's text
// and the location of the failing routine.
void TestCommandFailures::otherModulesReportPlainly()
{
    QFETCH(int, entry);
    QFETCH(QString, key);
    QFETCH(QString, location);

    FailureFixture f;
    auto w = f.open();
    QVERIFY(f.loaded);
    // every command of the other modules fails with an error of the platform
    auto fail = [] { throw TvError(70, QStringLiteral("Permission denied")); };
    // Held by reference, so the assignments below change the window's own hooks after it has been
    // opened.
    MainCommands &c = w->commands();
    for (std::function<void()> *slot : {&c.p_FileCopy, &c.p_FileMove, &c.p_FileRename, &c.p_FileDelete, &c.BrowseDialog,
                                        &c.frmConfig, &c.StartSequenzer, &c.StartMixer})
        *slot = fail;
    // This hook takes a bool, so it cannot join the list of parameterless ones and gets a wrapper
    // that ignores the argument.
    c.EnablePlayMid = [fail](bool) { fail(); };
    f.prompts.clear();
    bool escaped = false;
    try {
        if (entry)
            w->menuEntry(entry)->trigger();
        else
            w->toolbarButton(key)->trigger();
    } catch (...) {
        escaped = true;
    }
    QVERIFY2(!escaped, "a failure left the command's event handler");
    // Comparing the whole list also rules out a second prompt. The location follows without a
    // separator: "Permission denied( modFileHandling.(Allgemein)_p_FileCopy)".
    QCOMPARE(f.prompts.messageTexts(), QStringList{QStringLiteral("Permission denied") + location});
    // A lone OK button and no icon set this box apart from the error report box with its Abort,
    // Retry and Ignore.
    QCOMPARE(f.prompts.last().buttons, Buttons::OK);
    QCOMPARE(f.prompts.last().icon, Icon::None);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestCommandFailures)
#include "tst_commandfailures.moc"
