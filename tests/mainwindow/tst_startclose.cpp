// Start-up of the main window with and without a catalogue file, the closing rules, keeping
// the position and staying out of the maximised state.

#include "support/mainfixture.h"

#include "desktop/errorreport.h"
#include "desktop/startup.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSignalSpy>

#include "support/specialfile.h"

#include <sqlite3.h>

using namespace tv;
using tv::test::MainFixture;

// Runs the main window through start-up and closing with scripted answers standing in for the
// user. A test builds a MainFixture, writes the settings, files or records that loading will read,
// and then loads the window, either with open() or by calling Form_Load itself. Answers are queued
// before the step that raises the dialog, because the dialog runs inside that call. Afterwards the
// recorded prompts, the stored settings and the state of the window are compared. The last tests
// leave the dialogs aside and check the maximised state and the menus, toolbar and tabs as they
// stand after loading.
class TestStartClose : public QObject {
    Q_OBJECT
private slots:
    void loadsTheCatalogueBesideTheProgram();
    void asksForAMissingCatalogueAndStoresTheChoice();
    void givingUpEndsTheProgram();
    void refusedCatalogue_data();
    void refusedCatalogue();
    void firstStartMakesTheEmptyCatalogue();
    void restoresTheSavedPosition();
    void restoredWindowStaysOnTheScreen_data();
    void restoredWindowStaysOnTheScreen();
    void singleViewFitsAtTheSmallestSize();
    void centresWithoutASavedPosition();
    void closingAsksAndNoKeepsTheWindow();
    void closingWithYesSavesThePosition();
    void closingRefusedWhileAProcessWindowIsOpen();
    void closingWhileMinimisedSavesNoPosition();
    void sessionEndClosesWithoutAQuestion();
    void unsavedChangesAreAskedForOnClosing();
    void maximisingReturnsToNormal();
    void startStateOfMenusAndToolbar();
};

void TestStartClose::loadsTheCatalogueBesideTheProgram()
{
    MainFixture f;
    // Two records let the navigator caption tell the position from the count: " Record: 1 of 2"
    // cannot come from mixing the two up.
    f.addRecords({MainFixture::song(QStringLiteral("One")), MainFixture::song(QStringLiteral("Two"))});
    auto w = f.open();
    QVERIFY(f.loaded);
    QCOMPARE(f.prompts.count(), 0);  // no dialog when the file is there
    QCOMPARE(w->dattabData().DatabaseName(), f.catalogue);
    QCOMPARE(w->windowTitle(), QStringLiteral("tuneVAULT32"));
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 2);
    QCOMPARE(w->navigator()->captionText(), QStringLiteral(" Record: 1 of 2"));
    QCOMPARE(w->txtFields(0)->text(), QStringLiteral("One"));
}

// The stored name makes the difference here: a DatabaseName whose file is absent leads to the file
// dialog, while firstStartMakesTheEmptyCatalogue has no stored name and gets a new file without a
// question.
void TestStartClose::asksForAMissingCatalogueAndStoresTheChoice()
{
    MainFixture f(false);
    saveSetting(key::DatabaseName, f.catalogue);  // a catalogue that has gone
    tv::test::TempCatalogue elsewhere(QStringLiteral("other.mdb"));
    // Queued ahead of Form_Load, which does not return until the dialog has been answered.
    f.prompts.answerText(elsewhere.path());
    auto w = std::make_unique<frmtabData>();
    // Starts as true so that the check below also fails when no dialog came up and the hook was
    // not run.
    bool visibleAtDialog = true;
    f.prompts.setOnAsk([&](const ScriptedPrompts::Ask &) { visibleAtDialog = w->isVisible(); });
    QVERIFY(startWithSplash(*w, [&] { return w->Form_Load(); }));
    frmSplash::closeActive();
    QVERIFY(!visibleAtDialog);  // no empty window behind the dialog
    QVERIFY(w->isVisible());
    const auto dialogs = f.prompts.asksOf(ScriptedPrompts::Kind::OpenFile);
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.at(0).title, QStringLiteral("tuneVAULT Open database"));
    QCOMPARE(dialogs.at(0).filter, QStringLiteral("Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*"));
    QCOMPARE(dialogs.at(0).fileName, f.catalogue);  // preset with the name looked for
    // The choice has to arrive in two places: in the setting, for the next start, and in the data
    // source, for this one.
    QCOMPARE(getSetting(key::DatabaseName), elsewhere.path());
    QCOMPARE(w->dattabData().DatabaseName(), elsewhere.path());
}

// Cancelling the file dialog makes Form_Load return false and emit unloaded once, with no database
// name left in the data source.
void TestStartClose::givingUpEndsTheProgram()
{
    MainFixture f(false);
    saveSetting(key::DatabaseName, f.catalogue);
    f.prompts.cancel();
    auto w = std::make_unique<frmtabData>();
    QSignalSpy unloaded(w.get(), &frmtabData::unloaded);
    QVERIFY(!w->Form_Load());
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(w->dattabData().DatabaseName().isEmpty());
    // The stored path survives the cancel, so the next start looks for the same catalogue again.
    QCOMPARE(getSetting(key::DatabaseName), f.catalogue);
    // no closing question for a window that never came up
    QVERIFY(w->close());
    QCOMPARE(f.prompts.asksOf(ScriptedPrompts::Kind::Message).size(), 0);
}

namespace {

// What lies at the path DatabaseName names: a file that is no catalogue of this program.
void makeRefusedFile(const QString &kind, const QString &path)
{
    // A FIFO takes no content here: opening one for writing would wait until something opens it
    // for reading.
    if (kind == QLatin1String("fifo")) {
        QVERIFY(tv::test::makeSpecialFile(kind, path));
        return;
    }
    if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Title;Artist\r\nOne;Someone\r\n");
        return;
    }
    // The two remaining kinds are real SQLite databases, so opening them succeeds and the tables
    // inside have to give them away. "foreign" has no tabData at all; "tabdata-only" has that
    // table and nothing else.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const char *sql = kind == QLatin1String("foreign") ? "CREATE TABLE songs(name TEXT);"
                                                       : "CREATE TABLE tabData(ID INTEGER PRIMARY KEY, Title TEXT);";
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the test reads the file, so that the content noted there is the finished one.
    sqlite3_close(db);
}

// Gives the bytes of a regular file for a before and after comparison. Something that is not a
// regular file gives the fixed word "special" and is not opened, since reading a FIFO would wait
// for a writer. For the FIFO rows the comparison therefore shows that no regular file has taken
// its place.
QByteArray contentOf(const QString &path)
{
    QFileInfo info(path);
    if (!info.isFile())
        return QByteArrayLiteral("special");
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

void TestStartClose::refusedCatalogue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<tv::Answer>("answer");
    const QList<std::pair<const char *, const char *>> kinds = {{"text", "a text file"},
                                                                {"foreign", "an SQLite file of another program"},
                                                                {"tabdata-only", "tabData without the lookup tables"},
                                                                {"fifo", "a FIFO"}};
    // Four kinds by three answers make twelve rows, with names such as "a text file, Abort".
    for (const auto &[kind, name] : kinds) {
        QTest::addRow("%s, Abort", name) << QString::fromLatin1(kind) << Answer::Abort;
        QTest::addRow("%s, Retry", name) << QString::fromLatin1(kind) << Answer::Retry;
        QTest::addRow("%s, Ignore", name) << QString::fromLatin1(kind) << Answer::Ignore;
    }
}

// A stored DatabaseName that names no catalogue: one error box for the load; Retry looks again
// (here after the file was replaced by a catalogue), Ignore asks for another file as for a
// missing one, Abort ends the program. The window stays hidden until it is loaded, and the
// refused file is left as it was.
void TestStartClose::refusedCatalogue()
{
    QFETCH(QString, kind);
    QFETCH(tv::Answer, answer);
    MainFixture f(false);
    const QString bad = f.sandbox.filePath(QStringLiteral("songs.mdb"));
    makeRefusedFile(kind, bad);
    // Noted before the load, so that a change made while the file is being examined shows up at
    // the end.
    const QByteArray before = contentOf(bad);
    saveSetting(key::DatabaseName, bad);
    tv::test::TempCatalogue other(QStringLiteral("other.mdb"));

    auto w = std::make_unique<frmtabData>();
    f.recordSlots(*w);
    QSignalSpy unloaded(w.get(), &frmtabData::unloaded);
    QList<bool> visibleAtAsk;
    // The hook runs while a dialog is up. Visibility is noted before the test for the kind of
    // dialog, so the file dialog after Ignore is covered as well as the error box.
    f.prompts.setOnAsk([&](const ScriptedPrompts::Ask &ask) {
        visibleAtAsk.append(w->isVisible());
        if (ask.kind != ScriptedPrompts::Kind::Message)
            return;
        // the splash's time runs out while the box is up
        if (frmSplash *s = frmSplash::active())
            s->closeSplash();
        // The box on display is already in the count, so 1 means the first one. Should a second
        // box follow, the file is not replaced again and the number of boxes checked below gives
        // the failure away.
        if (answer == Answer::Retry && f.prompts.messageTexts().size() == 1) {
            // the user puts the catalogue back before trying again
            QFile::remove(bad);
            // QFile::copy does not overwrite an existing file, which is why the refused one is
            // removed first.
            QVERIFY(QFile::copy(other.path(), bad));
        }
    });
    // Answers are queued in the order of the dialogs: the error box first, then the file dialog,
    // which follows after Ignore alone.
    f.prompts.answer(answer);
    if (answer == Answer::Ignore)
        f.prompts.answerText(other.path());
    const bool loaded = startWithSplash(*w, [&] { return w->Form_Load(); });
    frmSplash::closeActive();

    const auto boxes = f.prompts.asksOf(ScriptedPrompts::Kind::Message);
    // One box for the whole load. After Retry a second one would mean that the replaced file was
    // refused too.
    QCOMPARE(boxes.size(), 1);
    // Just the fixed opening of the text is compared, with its line ends in the order \n\r\n\r;
    // what follows may differ from one kind of file to the next. The full text is printed on
    // failure.
    QVERIFY2(boxes.at(0).text.startsWith(QStringLiteral("oops! it's not a feature, it's a bug\n\r\n\r")),
             qPrintable(boxes.at(0).text));
    QCOMPARE(boxes.at(0).buttons, Buttons::AbortRetryIgnore);
    QCOMPARE(boxes.at(0).icon, Icon::Exclamation);
    // The list holds one entry for each dialog, so a single true is enough to fail.
    QVERIFY(!visibleAtAsk.contains(true));

    const auto dialogs = f.prompts.asksOf(ScriptedPrompts::Kind::OpenFile);
    switch (answer) {
    case Answer::Abort:
        QVERIFY(!loaded);
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(!w->isVisible());
        QCOMPARE(dialogs.size(), 0);
        // Abort leaves the setting on the refused file, as giving up does for a missing one.
        QCOMPARE(getSetting(key::DatabaseName), bad);
        break;
    case Answer::Retry:
        QVERIFY(loaded);
        // Retry stays with the stored path; what changed is the file lying there.
        QCOMPARE(w->dattabData().DatabaseName(), bad);
        QCOMPARE(dialogs.size(), 0);
        break;
    // Ignore is the remaining answer of the table. It goes the way of a missing catalogue: the
    // dialog is preset with the refused path, and the choice replaces it in the setting.
    default:
        QVERIFY(loaded);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).title, QStringLiteral("tuneVAULT Open database"));
        QCOMPARE(dialogs.at(0).fileName, bad);
        QCOMPARE(getSetting(key::DatabaseName), other.path());
        QCOMPARE(w->dattabData().DatabaseName(), other.path());
        break;
    }
    if (loaded) {
        QVERIFY(w->isVisible());
        // Both successful ways end at the same empty catalogue: Retry reads the copy of other.mdb,
        // Ignore opens other.mdb itself.
        QCOMPARE(w->navigator()->captionText(), QStringLiteral(" Record: 0 of 0"));
    }
    // Retry is left out because the hook above has replaced the file itself, so its content is
    // meant to differ.
    if (answer != Answer::Retry) {
        QCOMPARE(contentOf(bad), before);  // nothing written to the refused file
        // SQLite puts its working files beside the database under the same name with these
        // endings. One of them left here would show that work on the refused file had begun.
        for (const char *companion : {"-wal", "-shm", "-journal"})
            QVERIFY(!QFile::exists(bad + QLatin1String(companion)));
    }
}

void TestStartClose::firstStartMakesTheEmptyCatalogue()
{
    MainFixture f(false);
    // Makes sure that the fixture has really left the file out; otherwise the test would pass on a
    // catalogue that was there before.
    QVERIFY(!QFile::exists(f.catalogue));
    auto w = f.open();
    QVERIFY(f.loaded);
    QCOMPARE(f.prompts.count(), 0);
    QCOMPARE(w->dattabData().DatabaseName(), f.catalogue);
    QVERIFY(checkIntegrity(f.catalogue));
    QCOMPARE(f.countRecords(), 0);
    // The default path is used without being stored, so the next start finds the catalogue by the
    // same default and not through a setting.
    QVERIFY(!hasSetting(key::DatabaseName));
}

void TestStartClose::restoresTheSavedPosition()
{
    MainFixture f;
    // a place where the whole window is on the screen (the test screen is as wide as the
    // window: the left edge is the one place across)
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Nine units below the top, so that a window merely put into the screen's corner does not pass
    // as restored.
    const QPoint saved(screen.left(), screen.top() + 9);
    // Positions are stored as decimal text. They have to be there before open(), which reads them
    // while loading.
    saveSetting(key::XPos, QString::number(saved.x()));
    saveSetting(key::YPos, QString::number(saved.y()));
    auto w = f.open();
    QCOMPARE(w->pos(), saved);
}

void TestStartClose::restoredWindowStaysOnTheScreen_data()
{
    // Screen areas in device-independent units: a 3200x2000 monitor at scale 1, the same
    // monitor at scale 2 (1600x1000), a 1600x1000 monitor at scale 2 (800x500), and that one
    // beside a second monitor at scale 1.
    using Screens = QList<QRect>;
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QPoint>("saved");
    QTest::addColumn<QString>("expected");  // kept, moved in, centred
    const Screens large{QRect(0, 0, 3200, 2000)};
    const Screens scaled{QRect(0, 0, 1600, 1000)};
    const Screens small{QRect(0, 0, 800, 500)};
    const Screens two{QRect(0, 0, 800, 500), QRect(800, 0, 1920, 1080)};
    // The saved point is the window's top left corner. From (2000, 1200) there are 1200 by 800
    // units left on this screen, which is room enough for the window.
    QTest::newRow("scale 1, on the screen") << large << QPoint(2000, 1200) << "kept";
    // The same point lies right of 1600 and below 1000, so no part of the window would be on the
    // screen and there is nothing to move in from.
    QTest::newRow("scale 2, saved at scale 1") << scaled << QPoint(2000, 1200) << "centred";
    // The corner is on the screen, but just 200 by 100 units remain to its right and below.
    QTest::newRow("scale 2, sticking out at the bottom right") << scaled << QPoint(1400, 900) << "moved in";
    QTest::newRow("scale 2, sticking out at the top left") << scaled << QPoint(-300, -200) << "moved in";
    QTest::newRow("scale 2, small screen") << small << QPoint(100, 60) << "moved in";
    // The corner lies 100 units before the edge between the screens. The test accepts either
    // screen as the place to move to, as long as the whole window is on one of them.
    QTest::newRow("two screens, across the edge") << two << QPoint(700, 300) << "moved in";
    // The second screen begins at x = 800, so this corner is 200 units inside it and the position
    // has to stay untouched.
    QTest::newRow("two screens, second one") << two << QPoint(1000, 100) << "kept";
    QTest::newRow("two screens, off both") << two << QPoint(-3000, 4000) << "centred";
}

void TestStartClose::restoredWindowStaysOnTheScreen()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, saved);
    QFETCH(QString, expected);
    MainFixture f;
    saveSetting(key::XPos, QString::number(saved.x()));
    saveSetting(key::YPos, QString::number(saved.y()));
    auto w = f.open();
    // open() has already placed the window by the real screen. This second call repeats the
    // placing with the areas of the row; the centred rows are measured against the second
    // argument.
    w->restorePosition(screens, screens.first());
    const QRect window(w->pos(), w->size());
    const QString where = QStringLiteral("window at %1,%2 %3x%4")
                              .arg(window.x())
                              .arg(window.y())
                              .arg(window.width())
                              .arg(window.height());
    // wholly on one present screen
    const auto on = std::find_if(screens.cbegin(), screens.cend(), [&](const QRect &s) { return s.contains(window); });
    // Besides being a check of its own, this guards the iterator: the branch for "moved in"
    // dereferences it, and QVERIFY2 leaves the test when nothing was found.
    QVERIFY2(on != screens.cend(), qPrintable(where));
    if (expected == QLatin1String("kept")) {
        QCOMPARE(w->pos(), saved);
    } else if (expected == QLatin1String("moved in")) {
        // as little as it takes: an edge that stuck out now lies near the screen's edge
        const QRect s = *on;
        // Passes when the left or the right edge is less than 40 units from the screen's, so a
        // left edge at 39 passes and one at 40 does not. An axis that did not stick out may keep
        // its saved value, which is the third way to pass.
        const bool nearX = window.left() - s.left() < 40 || s.right() - window.right() < 40
                           || window.left() == saved.x();
        // The same rule for the height, with 60 units allowed at the top and 40 at the bottom.
        const bool nearY = window.top() - s.top() < 60 || s.bottom() - window.bottom() < 40
                           || window.top() == saved.y();
        QVERIFY2(nearX && nearY, qPrintable(where));
    } else {
        // QRect::center gives whole units, and up to 2 of them count as centred. Where the width
        // plus 16 exceeds the screen, lying at the left edge passes too: on a screen 800 wide that
        // begins at a width of 785. The vertical place is covered by the check above that the
        // window is wholly on a screen.
        QVERIFY2(qAbs(window.center().x() - screens.first().center().x()) <= 2
                     || (window.width() + 16 > screens.first().width() && window.left() == screens.first().left()),
                 qPrintable(where));
    }
}

void TestStartClose::singleViewFitsAtTheSmallestSize()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Song"), QStringLiteral("Ann"), 120)});
    auto w = f.open();
    // a screen too small for the window: it takes the least size its widgets allow
    w->fitToScreen(QRect(0, 0, 200, 150));
    // The size asked for is smaller than the widgets allow, so the window has to stop at its
    // minimum and not squeeze them further.
    QCOMPARE(w->size(), w->minimumSizeHint());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget *page = w->tabAnsicht()->widget(0);
    // Carries out a pending layout now, so that the geometries read below are the final ones.
    page->layout()->activate();
    QList<QWidget *> parts;
    // Direct children share the page's coordinates, so their rectangles can be compared with each
    // other and with page->rect(). Deeper ones are placed relative to their own parents. Hidden
    // widgets take up no room and are passed over, which is why the window has to be shown first.
    for (QWidget *child : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            parts.append(child);
    // With an empty list the loops below would pass without checking anything.
    QVERIFY(parts.size() > 30);
    for (QWidget *a : std::as_const(parts)) {
        const QRect ra = a->geometry();
        QVERIFY2(page->rect().contains(ra), qPrintable(a->objectName()));
        // Widgets that merely touch do not count as overlapping: columns 0 to 9 and 10 to 19 share
        // no pixel, so intersects() is false.
        for (QWidget *b : std::as_const(parts))
            if (a != b)
                QVERIFY2(!ra.intersects(b->geometry()),
                         qPrintable(a->objectName() + QStringLiteral(" overlaps ") + b->objectName()));
    }
}

void TestStartClose::centresWithoutASavedPosition()
{
    MainFixture f;
    auto w = f.open();
    const QRect screen = w->screen()->geometry();
    const QRect frame = w->frameGeometry();
    // a window as wide as the screen (with the frame it will get) lies at its left edge
    QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 1
            || (frame.width() + 16 >= screen.width() && frame.left() == screen.left()));
    // Centring alone would let a window larger than the screen pass, so the whole frame has to lie
    // within it.
    QVERIFY(screen.contains(frame));
}

void TestStartClose::closingAsksAndNoKeepsTheWindow()
{
    MainFixture f;
    auto w = f.open();
    w->show();
    f.prompts.answer(Answer::No);
    // close() returns false when the window turns the close event down, which is how the No shows
    // here.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    const auto &ask = f.prompts.last();
    QCOMPARE(ask.text, QStringLiteral("Exit tuneVAULT32?"));
    QCOMPARE(ask.title, QStringLiteral("tuneVAULT32 by kelvoWARE"));
    QCOMPARE(ask.buttons, Buttons::YesNo);
    QCOMPARE(ask.icon, Icon::Question);
    // A close that was called off must leave no trace in the settings; the position is written
    // when the window really goes.
    QVERIFY(!hasSetting(key::XPos));
}

void TestStartClose::closingWithYesSavesThePosition()
{
    MainFixture f;
    auto w = f.open();
    w->show();
    // A place chosen by the test, so that the stored value can be told from the one the window got
    // while loading.
    w->move(61, 42);
    QSignalSpy unloaded(w.get(), &frmtabData::unloaded);
    f.prompts.answer(Answer::Yes);
    QVERIFY(w->close());
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(f.calls.contains(QStringLiteral("CloseHelp")));
    QCOMPARE(getSetting(key::XPos), QString::number(w->x()));
    QCOMPARE(getSetting(key::YPos), QString::number(w->y()));
    // The two comparisons above would also hold if the window had been moved elsewhere in the
    // meantime; the literal ties the stored x to the move.
    QCOMPARE(getSetting(key::XPos), QStringLiteral("61"));
}

// The question comes first and the refusal after it, so even a Yes does not close the window while
// the flag is set. The flag stands for an open process window; no such window is needed.
void TestStartClose::closingRefusedWhileAProcessWindowIsOpen()
{
    MainFixture f;
    auto w = f.open();
    w->show();
    w->setProcessWindowOpen(true);
    f.prompts.answer(Answer::Yes);
    QVERIFY(!w->close());
    QCOMPARE(f.prompts.messageTexts(),
             QStringList({QStringLiteral("Exit tuneVAULT32?"),
                          QStringLiteral(
                              "Please terminate first your scan, update or compare process, then exit tuneVAULT32!")}));
    const auto &refusal = f.prompts.last();
    QCOMPARE(refusal.icon, Icon::Exclamation);
    QCOMPARE(refusal.buttons, Buttons::OK);
    QCOMPARE(refusal.title, QStringLiteral("tuneVAULT32"));
    QVERIFY(!hasSetting(key::XPos));
    // once the process window has gone, closing works again
    w->setProcessWindowOpen(false);
    // The refused attempt used up the first Yes, and the question is asked anew.
    f.prompts.answer(Answer::Yes);
    QVERIFY(w->close());
}

void TestStartClose::closingWhileMinimisedSavesNoPosition()
{
    MainFixture f;
    // Three places are kept apart here: the stored one (10, 20), the normal one (100, 90) and
    // wherever the minimised window is. Both settings have to come out unchanged.
    saveSetting(key::XPos, QStringLiteral("10"));
    saveSetting(key::YPos, QStringLiteral("20"));
    auto w = f.open();
    w->show();
    w->move(100, 90);
    w->showMinimized();
    // The rest means nothing if the platform did not minimise the window.
    QVERIFY(w->isMinimized());
    f.prompts.answer(Answer::Yes);
    QVERIFY(w->close());
    QCOMPARE(getSetting(key::XPos), QStringLiteral("10"));
    QCOMPARE(getSetting(key::YPos), QStringLiteral("20"));
}

// No answer is queued, since no prompt of whatever kind may appear while the session ends. The
// position is still saved, so this way out differs from a confirmed close by the missing question
// alone.
void TestStartClose::sessionEndClosesWithoutAQuestion()
{
    MainFixture f;
    auto w = f.open();
    w->show();
    w->setSessionEnding(true);
    QVERIFY(w->close());
    QCOMPARE(f.prompts.count(), 0);
    QVERIFY(hasSetting(key::XPos));
}

void TestStartClose::unsavedChangesAreAskedForOnClosing()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Old title"))});
    auto w = f.open();
    w->show();
    // The record has to be in edit mode before typing, so that closing finds a change to ask
    // about.
    w->p_MenuCommand(menu::EditRecord);
    MainFixture::type(w->txtFields(0), QStringLiteral(" changed"));
    f.prompts.answer(Answer::Yes);  // Exit?
    f.prompts.answer(Answer::No);   // Data changed, save?
    // The No belongs to the saving question: the change is dropped and the window closes all the
    // same.
    QVERIFY(w->close());
    QCOMPARE(f.prompts.messageTexts().last(), QStringLiteral("Data changed, save?"));
    QCOMPARE(f.prompts.last().title, QStringLiteral("Exit tuneVAULT32"));
    // This pattern matches the old title and the changed one alike, so it shows that the record is
    // still there. The zero from the narrower pattern below then shows that it kept its old title.
    QCOMPARE(f.countRecords(QStringLiteral("[Title] like 'Old title*'")), 1);
    QCOMPARE(f.countRecords(QStringLiteral("[Title] like 'Old title changed*'")), 0);
}

void TestStartClose::maximisingReturnsToNormal()
{
    MainFixture f;
    auto w = f.open();
    w->show();
    const QSize size = w->size();
    w->showMaximized();
    // Checked straight after the call without waiting, so the way back to normal has to be
    // finished when showMaximized() returns.
    QVERIFY(!w->isMaximized());
    QCOMPARE(w->size(), size);
    // Without the button the user cannot ask for the maximised state there; the call above covers
    // a request that comes another way.
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
}

void TestStartClose::startStateOfMenusAndToolbar()
{
    MainFixture f;
    auto w = f.open();
    // the shape of the menus: every index, caption and shortcut
    const QList<std::tuple<int, QString, QString>> entries = {
        {110, "&New catalogue…", ""},
        {111, "&Open catalogue…", ""},
        {112, "&Back up catalogue…", ""},
        {101, "&Copy file (no database action)", ""},
        {102, "&Move file and database entry", ""},
        {103, "&Rename file and database entry", ""},
        {104, "&Delete file and database entry", ""},
        {106, "Export found records…", ""},
        {109, "E&xit", ""},
        {201, "Ne&w Record", "Ctrl+N"},
        {202, "&Scan for Midi-Files", "Ctrl+O"},
        {204, "&Edit Record", "F2"},
        {205, "&Undo Edit", "Ctrl+Z"},
        {206, "U&pdate Record", "Ctrl+S"},
        {207, "&Copy Record to Clipboard", "Ctrl+C"},
        {209, "&Delete Record", "Shift+Del"},
        {211, "&Acivate FindMode", "F3"},
        {212, "&Run find", "Ctrl+F"},
        {213, "Copy all/selected records to clipboard", ""},
        {214, "Delete all/selected records", ""},
        {215, "Deac&tivate FindMode", "Ctrl+F3"},
        {401, "&Configuration", ""},
        {402, "&View logfile", ""},
        {405, "&Repair and compact tuneVAULT32", "Ctrl+R"},
        {409, "Update &Midi-Info", "Ctrl+U"},
        {410, "Compare Files / tuneVAULT32", ""},
        {412, "&Disks…", ""},
        {501, "&Help Contents", "F1"},
        {502, "&Search for help on...", ""},
        {505, "&About", ""},
    };
    // The entry is checked for null before its caption is read, and the index is printed on
    // failure. toString() gives the portable form of a shortcut, so "Ctrl+N" does not depend on
    // the system's language, and an entry without a shortcut gives an empty string.
    for (const auto &[index, caption, shortcut] : entries) {
        QAction *a = w->menuEntry(index);
        QVERIFY2(a, qPrintable(QString::number(index)));
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut().toString(), shortcut);
    }
    for (int sep : {menu::FileSeparator0, menu::FileSeparator1, menu::FileSeparator2, menu::EditSeparator1,
                    menu::EditSeparator2, menu::EditSeparator3, menu::OptionsSeparator1, menu::OptionsSeparator2,
                    menu::OptionsSeparator3, menu::HelpSeparator})
        QVERIFY(w->menuEntry(sep)->isSeparator());
    // Thirty entries and the ten separators above make forty indexes. An entry added to the menus
    // has to be added to the table as well.
    QCOMPARE(w->menuIndexes().size(), int(entries.size()) + 10);  // only the indexes of the table
    QCOMPARE(w->menu(frmtabData::mnuFile)->title(), QStringLiteral("&File"));
    QCOMPARE(w->menu(frmtabData::mnuEdit)->title(), QStringLiteral("&Edit"));
    QCOMPARE(w->menu(frmtabData::mnuOptions)->title(), QStringLiteral("&Options"));
    QCOMPARE(w->menu(frmtabData::mnuHelp)->title(), QStringLiteral("&Help"));

    // start states on an empty catalogue's browse state
    for (int off : {menu::UndoEdit, menu::UpdateRecord, menu::FindRun, menu::CopyFound, menu::DeleteFound,
                    menu::FindDeactivate, menu::HelpSearch})
        QVERIFY2(!w->menuEntry(off)->isEnabled(), qPrintable(QString::number(off)));
    // These two are also in the disabled list above: they keep their index and caption but are not
    // shown.
    for (int hidden : {menu::CopyFound, menu::HelpSearch})
        QVERIFY(!w->menuEntry(hidden)->isVisible());

    // the toolbar: keys in order, tool tips, check buttons
    QCOMPARE(w->toolbarKeys(), QStringList({"open", "scan", "find", "sort", "sequenzer", "mixer", "config",
                                            "viewlyrics", "TogglePlayMode", "exit"}));
    const QStringList tips = {"New record",
                              "Scan for midifiles",
                              "Find mode",
                              "Toggle sort-mode asc/desc",
                              "Load current file in sequencer",
                              "Mixer",
                              "Configure tuneVAULT32",
                              "View lyrics",
                              "Play-mode on/off",
                              "Exit tuneVAULT32"};
    // The tips stand in the order of the keys compared above, so one index serves both lists.
    for (int i = 0; i < tips.size(); ++i) {
        QAction *b = w->toolbarButton(w->toolbarKeys().at(i));
        QCOMPARE(b->toolTip(), tips.at(i));
        // The object name of a button is its key. Sorting and play mode are states that can be on
        // or off, so these two are check buttons, and they start unchecked like the rest.
        QCOMPARE(b->isCheckable(), b->objectName() == "sort" || b->objectName() == "TogglePlayMode");
        QVERIFY(!b->isChecked());
        QVERIFY(!b->icon().isNull());
    }
    int separators = 0;
    // Separators do not appear in toolbarKeys(), so they are counted among the toolbar's actions.
    for (QAction *a : w->tlbMain()->actions())
        separators += a->isSeparator() ? 1 : 0;
    QCOMPARE(separators, 3);
    QVERIFY(!w->bSort());
    QVERIFY(!w->bMode());

    // the hidden command buttons
    const FormCommands &c = w->hiddenCommands();
    QCOMPARE(c.cmdAdd->text(), QStringLiteral("&Neu"));
    QCOMPARE(c.cmdDelete->text(), QString::fromUtf8("&Löschen"));
    QCOMPARE(c.cmdSearchEnter->text(), QStringLiteral("Suchen &aktivieren"));
    QCOMPARE(c.cmdCancel->text(), QStringLiteral("&Beenden"));
    // Agrees with the menu, where FindRun and FindDeactivate are disabled as well until find mode
    // is on.
    QVERIFY(!c.cmdSearch->isEnabled());
    QVERIFY(!c.cmdSearchExit->isEnabled());

    // the two views; the grid only usable on its own tab
    QCOMPARE(w->tabAnsicht()->tabText(0), QStringLiteral("Single View"));
    QCOMPARE(w->tabAnsicht()->tabText(1), QStringLiteral("List View"));
    QVERIFY(!w->grdTable()->isEnabled());
    // Switching there and back shows that the grid follows the current tab in both directions and
    // does not stay enabled after its first use.
    w->tabAnsicht()->setCurrentIndex(1);
    QVERIFY(w->grdTable()->isEnabled());
    w->tabAnsicht()->setCurrentIndex(0);
    QVERIFY(!w->grdTable()->isEnabled());
}

QTEST_MAIN(TestStartClose)
#include "tst_startclose.moc"
