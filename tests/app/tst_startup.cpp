// Locating the catalogue file, centring windows, the splash window.

#include "app/programfolder.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "desktop/startup.h"
#include "platform/tverror.h"

#include "support/appsandbox.h"
#include "support/specialfile.h"
#include "support/tempcatalogue.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using tv::ScriptedPrompts;
using tv::test::AppSandbox;

namespace {
// Makes a regular file of one byte, enough for tests that ask only whether a file exists, but no
// catalogue that could be opened. An existing file is cut to that byte. QVERIFY leaves the
// function by a plain return, so the helper has to be void.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
}  // namespace

// Most tests here follow one pattern: an AppSandbox supplies settings and paths, ScriptedPrompts
// takes the place of the dialogs, and answers are queued before the call that will ask for them.
// Afterwards the number of questions, their presets and the stored DatabaseName show which way the
// search went. The callbacks in CatalogueChoice let a test count or fake creating, copying and
// checking a file. The window tests need a running event loop for timers and deferred deletion.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row. The active splash is shared by
    // the whole process, so one left up by a failed test would otherwise reach the next.
    void cleanup() { tv::frmSplash::closeActive(); }
    void firstStartFindsDefaultWithoutDialog();
    void firstStartMakesTheCatalogueWithoutDialog();
    void catalogueLeftBesideTheExecutableIsTakenOver_data();
    void catalogueLeftBesideTheExecutableIsTakenOver();
    void damagedCatalogueIsRefusedWithTheRepairCommand();
    void refusedCatalogue_data();
    void refusedCatalogue();
    void mainWindowHiddenUntilLoaded();
    void storedNameOfDeletedFileAsksAndStores();
    void dialogShownAgainUntilAFileExists();
    void cancelGivesEmptyAndKeepsSetting();
    void emptyNameAsksWithoutPreset();
    void centreOverParentAndOnScreen();
    void splashIsTopmostAndTimed();
    void splashTimerClosesItAndShowsMainWindow();
};

void TestStartup::firstStartFindsDefaultWithoutDialog()
{
    AppSandbox box;
    ScriptedPrompts p;
    // No name is stored and no check callback is passed, so mere existence is enough for the file
    // to be accepted.
    touch(tv::defaultDatabasePath());
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath()), tv::defaultDatabasePath());
    QCOMPARE(p.count(), 0);
}

void TestStartup::firstStartMakesTheCatalogueWithoutDialog()
{
    AppSandbox box;
    ScriptedPrompts p;
    QStringList made;
    tv::CatalogueChoice choice;
    // Records the path and really makes the file. The later calls depend on that: the second
    // search must find it, leaving the list at one entry.
    choice.create = [&](const QString &path) {
        made.append(path);
        touch(path);
    };
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath(), true, choice), tv::defaultDatabasePath());
    QCOMPARE(made, QStringList{tv::defaultDatabasePath()});
    QCOMPARE(p.count(), 0);
    // A catalogue made at the default place is not recorded, so the next start goes by the default
    // path again.
    QVERIFY(!tv::hasSetting(tv::key::DatabaseName));
    // the next start finds it
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath(), true, choice), tv::defaultDatabasePath());
    QCOMPARE(made.size(), 1);

    // with a name stored nothing is made, even where that name has gone
    QFile::remove(tv::defaultDatabasePath());
    tv::saveSetting(tv::key::DatabaseName, box.filePath(QStringLiteral("gone.mdb")));
    // No answer is queued, so the one question counted below ends the search with an empty name.
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath(), true, choice), QString());
    QCOMPARE(made.size(), 1);
    QVERIFY(!QFile::exists(tv::defaultDatabasePath()));
    QCOMPARE(p.count(), 1);
}

// An earlier build kept its catalogue and log beside the executable: the catalogue is copied
// into the program's folder once and the copy used from then on, so removing the build's folder
// takes nothing along; the old files stay where they were.
void TestStartup::catalogueLeftBesideTheExecutableIsTakenOver_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::newRow("first start") << false;
    QTest::newRow("recorded there by an earlier start") << true;
}

void TestStartup::catalogueLeftBesideTheExecutableIsTakenOver()
{
    QFETCH(bool, recorded);
    AppSandbox box;
    ScriptedPrompts p;
    // Plays the folder of the executable. In the row "first start" no setting names it, so the
    // search has to look there by itself.
    const QString bin = box.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString left = bin + QStringLiteral("/tuneVAULT.mdb");
    // A real catalogue, unlike the one made by touch(), because it is copied by the engine and its
    // records are read back.
    tv::createDatabase(left);
    {
        tv::DatabasePtr db = tv::Database::open(left);
        tv::test::TempCatalogue::addSong(*db->OpenRecordset(QStringLiteral("tabData")), QStringLiteral("Kept"));
        db->Close();
    }
    // Taken after the database is closed, so these are its final bytes. They are compared with the
    // old file after the copying.
    const QByteArray before = [&] {
        QFile f(left);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        QFile log(bin + QStringLiteral("/tuneVAULT.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("UPDATE - FILE NOT FOUND: 1/2/24, 1:02:03 PM, /music/a.mid\r\n");
    }
    if (recorded)
        tv::saveSetting(tv::key::DatabaseName, left);
    // Has to stay 0: taking over the old catalogue goes before making an empty one.
    int made = 0;
    tv::CatalogueChoice choice;
    choice.create = [&](const QString &) { ++made; };
    choice.copy = [](const QString &from, const QString &to) { tv::copyDatabase(from, to); };
    const QString copy = tv::defaultDatabasePath();
    // Returns the path of the copy in both rows, even where the setting still names the old file
    // when the search starts.
    QCOMPARE(tv::sfGetDatabaseName(copy, true, choice), copy);
    QCOMPARE(made, 0);
    QCOMPARE(p.count(), 0);
    QCOMPARE(tv::getSetting(tv::key::DatabaseName), copy);  // recorded: used from now on
    QCOMPARE(tv::test::TempCatalogue::storedValues(copy, QStringLiteral("Title")),
             QVariantList{QStringLiteral("Kept")});
    QVERIFY(tv::checkIntegrity(copy));
    QFile old(left);
    QVERIFY(old.open(QIODevice::ReadOnly));
    // Byte for byte, since copying must not change the source even slightly.
    QCOMPARE(old.readAll(), before);
    old.close();
    // The log is looked for only in the row without a stored name; the other row makes no demand
    // on it.
    if (!recorded) {
        QFile log(box.filePath(QStringLiteral("tuneVAULT.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("/music/a.mid"));
        QVERIFY(QFile::exists(bin + QStringLiteral("/tuneVAULT.log")));
    }

    // the build's folder removed: the next start opens the copy, with its records
    QVERIFY(QDir(bin).removeRecursively());
    // The setting names the copy since the first call, so the missing folder makes no difference
    // and nothing is asked.
    QCOMPARE(tv::sfGetDatabaseName(copy, true, choice), copy);
    QCOMPARE(p.count(), 0);
    QCOMPARE(tv::test::TempCatalogue::storedValues(copy, QStringLiteral("Title")),
             QVariantList{QStringLiteral("Kept")});

    // a catalogue in the data folder already wins over one left beside the executable, and is
    // never overwritten by it
    AppSandbox second;
    QVERIFY(QDir().mkpath(second.filePath(QStringLiteral("bin"))));
    tv::createDatabase(second.filePath(QStringLiteral("bin/tuneVAULT.mdb")));
    // Asked for again rather than reusing "copy", which was worked out while the first sandbox was
    // in place.
    touch(tv::defaultDatabasePath());
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath(), true, choice), tv::defaultDatabasePath());
    QVERIFY(!tv::hasSetting(tv::key::DatabaseName));
    // Still the single byte written by touch(). Had the catalogue in bin been copied over it, the
    // size would be that of a real catalogue.
    QCOMPARE(QFileInfo(tv::defaultDatabasePath()).size(), 1);
}

// A catalogue too damaged to open is refused with the command that repairs it.
void TestStartup::damagedCatalogueIsRefusedWithTheRepairCommand()
{
    AppSandbox box;
    ScriptedPrompts p;
    const QString path = box.filePath(QStringLiteral("my songs.mdb"));
    tv::createDatabase(path);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Bytes 100 to 163 are overwritten and the first 100 stay as they were, so the file is
        // reported as damaged and not merely as something that is no catalogue.
        QVERIFY(f.seek(100));
        f.write(QByteArray(64, '\xA5'));  // the first page's table of contents
    }
    tv::saveSetting(tv::key::DatabaseName, path);
    QString reported;
    tv::CatalogueChoice choice;
    // Opens the file and closes it at once; what counts is the TvError thrown when opening fails,
    // which the search passes on to "refused".
    choice.check = [](const QString &name) { tv::Database::open(name, true)->Close(); };
    choice.refused = [&](const tv::TvError &e) {
        reported = e.description();
        return tv::Answer::Abort;
    };
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath(), true, choice), QString());
    QVERIFY2(reported.startsWith(QStringLiteral("The catalogue file is damaged; repair and compact it.")),
             qPrintable(reported));
    // The path contains a blank, "my songs.mdb", so the command has to quote it for a shell to
    // take it as one argument.
    QVERIFY2(reported.contains(QStringLiteral("tunevault-cli repair --catalogue '%1'").arg(path)),
             qPrintable(reported));
}

void TestStartup::refusedCatalogue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no catalogue") << "file";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TestStartup::refusedCatalogue()
{
    QFETCH(QString, kind);
    AppSandbox box;
    ScriptedPrompts p;
    const QString bad = box.filePath(QStringLiteral("bad.mdb"));
    if (kind == QLatin1String("file"))
        touch(bad);
    else
        QVERIFY(tv::test::makeSpecialFile(kind, bad));
    const QString good = box.filePath(QStringLiteral("good.mdb"));
    touch(good);
    tv::saveSetting(tv::key::DatabaseName, bad);
    QStringList checked;
    QList<int> reported;
    QList<tv::Answer> answers;
    tv::CatalogueChoice choice;
    // Decides by path alone: "good" passes although it too holds just one byte.
    choice.check = [&](const QString &path) {
        checked.append(path);
        if (path == bad)
            throw tv::TvError(tv::err::kNotADatabase, QStringLiteral("no catalogue"));
    };
    choice.refused = [&](const tv::TvError &e) {
        reported.append(e.number());
        // Takes the answers in order, and takeFirst() must not meet an empty list, so one answer
        // has to be queued for each refusal expected.
        return answers.takeFirst();
    };
    // A FIFO or folder is refused before the check callback is reached, so for those kinds no
    // check of "bad" is expected.
    const QStringList checksOfBad = kind == QLatin1String("file") ? QStringList{bad} : QStringList{};

    // Abort: given up, nothing asked
    answers = {tv::Answer::Abort};
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath(), true, choice), QString());
    // The number is the same for all three rows. For a file it comes from the callback above, for
    // a FIFO or folder from the search itself, as the callback never ran.
    QCOMPARE(reported, QList<int>{tv::err::kNotADatabase});
    QCOMPARE(checked, checksOfBad);  // a path that is no regular file is never opened
    QCOMPARE(p.count(), 0);

    // Retry looks again; Ignore asks as for a missing file, preset with the refused name
    checked.clear();
    reported.clear();
    answers = {tv::Answer::Retry, tv::Answer::Ignore};
    p.answerText(good);
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath(), true, choice), good);
    QCOMPARE(reported.size(), 2);
    // For a file the order is bad, bad, good: the first look, the one after Retry, and the file
    // chosen in the dialog. For a FIFO or folder only good is checked, though both refusals were
    // reported.
    QCOMPARE(checked, checksOfBad + checksOfBad + QStringList{good});
    QCOMPARE(p.count(), 1);
    QCOMPARE(p.last().title, QStringLiteral("tuneVAULT Open database"));
    QCOMPARE(p.last().fileName, bad);
    QCOMPARE(tv::getSetting(tv::key::DatabaseName), good);
}

void TestStartup::storedNameOfDeletedFileAsksAndStores()
{
    AppSandbox box;
    ScriptedPrompts p;
    const QString gone = box.filePath(QStringLiteral("old catalogue.mdb"));
    const QString chosen = box.filePath(QStringLiteral("songs.mdb"));
    touch(chosen);
    touch(tv::defaultDatabasePath());  // not used: a stored name wins over the default
    tv::saveSetting(tv::key::DatabaseName, gone);

    tv::frmSplash *splash = tv::frmSplash::showSplash();
    QVERIFY(splash->isVisible());
    // Starts as true so that the test also fails if the hook never runs.
    bool splashUpAtDialog = true;
    // Runs at the moment the question is asked. The splash stays on top of other windows and could
    // cover the dialog, so it has to be closed by then.
    p.setOnAsk([&](const ScriptedPrompts::Ask &) { splashUpAtDialog = tv::frmSplash::active() != nullptr; });
    p.answerText(chosen);

    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath(), true), chosen);
    QVERIFY(!splashUpAtDialog);
    QCOMPARE(p.count(), 1);
    const ScriptedPrompts::Ask &ask = p.last();
    QCOMPARE(ask.kind, ScriptedPrompts::Kind::OpenFile);
    QCOMPARE(ask.title, QStringLiteral("tuneVAULT Open database"));
    QCOMPARE(ask.filter, QStringLiteral("Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*"));
    QCOMPARE(ask.defaultExt, QStringLiteral("MDB"));
    QCOMPARE(ask.fileName, gone);
    QCOMPARE(tv::getSetting(tv::key::DatabaseName), chosen);
}

void TestStartup::dialogShownAgainUntilAFileExists()
{
    AppSandbox box;
    ScriptedPrompts p;
    const QString missing = box.filePath(QStringLiteral("typo.mdb"));
    const QString real = box.filePath(QStringLiteral("real.mdb"));
    touch(real);
    p.answerText(missing);
    p.answerText(real);
    // Nothing is stored, default.mdb does not exist and no create callback is given, so the search
    // goes straight to the dialog. The first answer names a missing file and leads to a second
    // question.
    QCOMPARE(tv::sfGetDatabaseName(box.filePath(QStringLiteral("default.mdb"))), real);
    QCOMPARE(p.count(), 2);
    QCOMPARE(p.asks().at(1).fileName, missing);  // preset with the name just looked for
    QCOMPARE(tv::getSetting(tv::key::DatabaseName), real);
}

void TestStartup::cancelGivesEmptyAndKeepsSetting()
{
    AppSandbox box;
    ScriptedPrompts p;
    const QString gone = box.filePath(QStringLiteral("gone.mdb"));
    tv::saveSetting(tv::key::DatabaseName, gone);
    p.cancel();
    // Cancelling ends the search after one question, and the stored name survives, so the next
    // start can look for that file again.
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath()), QString());
    QCOMPARE(p.count(), 1);
    QCOMPARE(tv::getSetting(tv::key::DatabaseName), gone);
}

void TestStartup::emptyNameAsksWithoutPreset()
{
    AppSandbox box;
    ScriptedPrompts p;
    // An empty text is stored, which differs from an absent key: the dialog opens with no name in
    // it, not with the default path.
    tv::saveSetting(tv::key::DatabaseName, QString());
    const QString real = box.filePath(QStringLiteral("real.mdb"));
    touch(real);
    p.answerText(real);
    QCOMPARE(tv::sfGetDatabaseName(tv::defaultDatabasePath()), real);
    QCOMPARE(p.last().fileName, QString());
}

void TestStartup::centreOverParentAndOnScreen()
{
    QWidget parent;
    parent.resize(600, 400);
    parent.move(100, 50);
    parent.show();
    // The frame's size and position are reliable only once the window system has shown the window,
    // and the centring works from that frame.
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QWidget child;
    // Odd sizes pin down the rounding. If the frame adds nothing and sits at 100, 50, x is 100 +
    // (600 - 201) / 2 = 299 and y is 50 + (400 - 101) / 2 = 199, with halves cut off.
    child.resize(201, 101);
    tv::CenterForm(&child, &parent);
    const QRect pf = parent.frameGeometry();
    QCOMPARE(child.pos(), QPoint(pf.left() + (pf.width() - 201) / 2, pf.top() + (pf.height() - 101) / 2));

    QWidget alone;
    alone.resize(300, 200);
    // Without a parent the whole primary screen counts, including space taken by panels. On a
    // screen of 1920 by 1080 at the origin the result is 810, 440.
    tv::CenterForm(&alone);
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(alone.pos(), QPoint(s.left() + (s.width() - 300) / 2, s.top() + (s.height() - 200) / 2));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestStartup::splashIsTopmostAndTimed()
{
    tv::frmSplash *s = tv::frmSplash::showSplash();
    // Becomes null when the splash is deleted, which the raw pointer could not show.
    QPointer<tv::frmSplash> guard(s);
    QVERIFY(s->isVisible());
    QVERIFY(s->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(s->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(s->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(s->Timer1()->isActive());
    QVERIFY(s->Timer1()->isSingleShot());
    QCOMPARE(s->Timer1()->interval(), 3000);
    QCOMPARE(tv::frmSplash::active(), s);
    // closed early on a click
    QTest::mouseClick(s, Qt::LeftButton);
    // The splash stops being the active one at once, but the object goes only when the event loop
    // runs, hence the retrying check that follows.
    QVERIFY(!tv::frmSplash::active());
    QTRY_VERIFY(guard.isNull());  // deleted once closed
}

void TestStartup::splashTimerClosesItAndShowsMainWindow()
{
    QWidget mainWindow;
    tv::frmSplash *s = tv::frmSplash::showSplash(&mainWindow);
    QSignalSpy closed(s, &tv::frmSplash::splashClosed);
    QVERIFY(!mainWindow.isVisible());
    s->Timer1()->start(1);  // the same timer, made short for the test
    // Runs the event loop until the signal arrives; a plain comparison would come before the timer
    // could fire.
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(mainWindow.isVisible());
    QVERIFY(!tv::frmSplash::active());
}

void TestStartup::mainWindowHiddenUntilLoaded()
{
    QWidget mainWindow;
    // Starts as true, so the check at the end holds only if the loading got as far as recording
    // the real state.
    bool visibleDuringLoad = true;
    const bool loaded = tv::startWithSplash(mainWindow, [&]() -> bool {
        // the splash's timer fires while the loading waits in a dialog
        tv::frmSplash *s = tv::frmSplash::active();
        // Failure is reported by returning false, since QVERIFY's plain return does not fit a
        // function that returns bool.
        if (!s)
            return false;
        s->Timer1()->start(1);
        QElapsedTimer waited;
        waited.start();
        // Keeps events running, as an open dialog would, so the timer can close the splash. The
        // limit of 2000 ms stops the test from hanging.
        while (tv::frmSplash::active() && waited.elapsed() < 2000)
            QTest::qWait(5);
        if (tv::frmSplash::active())
            return false;
        visibleDuringLoad = mainWindow.isVisible();
        return true;
    });
    QVERIFY(loaded);
    QVERIFY(!visibleDuringLoad);
    QVERIFY(mainWindow.isVisible());  // shown at the end of the loading

    // a splash still up when the loading ends brings the window forward when it closes
    QWidget second;
    // The loading ends at once, long before the splash's 3000 ms are over, so both windows are up
    // together.
    QVERIFY(tv::startWithSplash(second, [] { return true; }));
    QVERIFY(second.isVisible());
    QVERIFY(tv::frmSplash::active());
    // Hidden by hand, so that only the closing of the splash can make it visible again.
    second.hide();
    tv::frmSplash::closeActive();
    QVERIFY(second.isVisible());

    // a loading that gives up shows no window
    QWidget third;
    QVERIFY(!tv::startWithSplash(third, [] { return false; }));
    QVERIFY(!third.isVisible());
}

// Builds a full application object, which the widgets here need.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
