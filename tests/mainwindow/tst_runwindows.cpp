// The scan, update and compare windows over the real main window: what the main window offers
// while one is open, how find mode ends when one closes, the file a message stands under, and
// a Cancel pressed just before a run ends.

#include "support/mainfixture.h"

#include "desktop/errorreport.h"
#include "runwindows/compare.h"
#include "runwindows/update.h"
#include "runwindows/winseek.h"
#include "support/fakevolumelookup.h"
#include "support/midibuilder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace tv;
using tv::test::FakeVolumeLookup;
using tv::test::MainFixture;

namespace {

// Three songs with real files: "Pop 1", "Pop 2", "Jazz".
struct RunFixture : MainFixture {
    FakeVolumeLookup volumes{QStringLiteral("DISK1")};
    QString folder;
    RunFixture()
    {
        folder = sandbox.filePath(QStringLiteral("songs"));
        QDir().mkpath(folder);
        QList<QVariantMap> songs;
        for (const QString &title : {QStringLiteral("Pop 1"), QStringLiteral("Pop 2"), QStringLiteral("Jazz")}) {
            const QString path = folder + QLatin1Char('/') + title + QStringLiteral(".mid");
            test::midi::writeFile(path, test::midi::shortSong());
            QVariantMap m = song(title);
            m.insert(QStringLiteral("LongName"), path);
            songs << m;
        }
        addRecords(songs);
    }
    static void findPop(frmtabData &w)
    {
        w.p_MenuCommand(menu::FindActivate);
        type(w.txtFields(0), QStringLiteral("Pop"));
        w.p_MenuCommand(menu::FindRun);
    }
};

RecordRunWindow *openRunWindow(const QString &kind, frmtabData &w)
{
    if (kind == QLatin1String("update"))
        return openUpdateWindow(w, nullptr);
    return openCompareWindow(w);
}

// Song files f00.mid ... in folder, the one at bad with a tempo of 0 ("Division by zero");
// returns their paths.
QStringList writeSongs(const QString &folder, int n, int bad = -1)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < n; ++i) {
        const QString path = folder + QStringLiteral("/f%1.mid").arg(i, 2, 10, QLatin1Char('0'));
        const QByteArray broken = test::midi::smf(0, 96, {test::midi::tempo(0) + test::midi::endOfTrack()});
        test::midi::writeFile(path, i == bad ? broken : test::midi::shortSong());
        paths << path;
    }
    return paths;
}

// Records for the songs at paths, in that order.
void addSongRecords(MainFixture &f, const QStringList &paths)
{
    QList<QVariantMap> records;
    for (const QString &path : paths) {
        QVariantMap m = MainFixture::song(QFileInfo(path).baseName());
        m.insert(QStringLiteral("LongName"), path);
        records << m;
    }
    f.addRecords(records);
}

// Presses button as a user would, so that the press is taken at once and the click handled
// only after the run has ended: its mnemonic key (whose click follows the press by a moment),
// or a mouse click waiting in the event queue.
void pressAsTheRunEnds(QPushButton *button, const QString &how)
{
    if (how == QLatin1String("key")) {
        button->animateClick();  // what Alt and the button's letter do
        return;
    }
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(
        button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Triggers action; true when a modal window came up meanwhile (it is closed again).
bool opensAModalWindow(QAction *action)
{
    bool opened = false;
    QTimer watch;
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, [&opened] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    watch.start(0);
    action->trigger();
    watch.stop();
    return opened;
}

}  // namespace

class TestRunWindows : public QObject {
    Q_OBJECT
private slots:
    void init() { resetShared(); }

    void closingEndsFindMode_data();
    void closingEndsFindMode();
    void lookupEditorsAreOffWhileARunWindowIsOpen();
    void messageStandsUnderItsFile_data();
    void messageStandsUnderItsFile();
    void cancelPressedAsTheRunEndsNeverCloses_data();
    void cancelPressedAsTheRunEndsNeverCloses();
};

void TestRunWindows::closingEndsFindMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("update") << "update";
    QTest::newRow("compare") << "compare";
}

void TestRunWindows::closingEndsFindMode()
{
    QFETCH(QString, kind);
    RunFixture f;
    auto w = f.open();
    w->show();
    RunFixture::findPop(*w);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 2);
    QPointer<RecordRunWindow> run = openRunWindow(kind, *w);
    QVERIFY(run);
    run->runClicked();
    QCOMPARE(run->findChild<QPushButton *>(kind == QLatin1String("update") ? QStringLiteral("cmdCancelUpdate")
                                                                           : QStringLiteral("cmdCancelCompare"))
                 ->text(),
             kRunExit);

    run->cancelClicked();  // "E&xit"

    QVERIFY(!run || run->isHidden());
    // the whole catalogue is shown, as itself: find mode has ended
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 3);
    QCOMPARE(w->windowTitle(), QStringLiteral("tuneVAULT32"));
    QVERIFY(!w->dattabData().Caption().contains(QStringLiteral("found")));
    QVERIFY(!shared().bFoundRecords);
    QVERIFY(!w->menuEntry(menu::FindDeactivate)->isEnabled());
    QVERIFY(!w->menuEntry(menu::DeleteFound)->isEnabled());
    QVERIFY(w->menuEntry(menu::FindActivate)->isEnabled());
}

void TestRunWindows::lookupEditorsAreOffWhileARunWindowIsOpen()
{
    RunFixture f;
    auto w = f.open();
    w->show();
    QVERIFY(w->cmdEditStyle()->isEnabled());
    QVERIFY(w->cmdEditClass()->isEnabled());
    QAction *editStyle = w->findChild<QAction *>(QStringLiteral("cmdEditStyle"));
    QVERIFY(editStyle);
    QPointer<RecordRunWindow> run = openCompareWindow(*w);
    QVERIFY(run);

    // also once the main window has worked out its states again meanwhile
    for (int pass = 0; pass < 2; ++pass) {
        QVERIFY(!w->cmdEditStyle()->isEnabled());
        QVERIFY(!w->cmdEditClass()->isEnabled());
        QVERIFY(!opensAModalWindow(editStyle));
        w->p_CheckDataForm();
    }

    run->cancelClicked();
    QVERIFY(w->cmdEditStyle()->isEnabled());
    QVERIFY(w->cmdEditClass()->isEnabled());
}

void TestRunWindows::messageStandsUnderItsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("scan") << "scan";
    QTest::newRow("update") << "update";
}

void TestRunWindows::messageStandsUnderItsFile()
{
    // Quickly read files, the 18th broken: its message comes within the screen interval of
    // the files before it.
    QFETCH(QString, kind);
    constexpr int kFiles = 30;
    constexpr int kBad = 17;
    MainFixture f;
    const QStringList paths = writeSongs(f.sandbox.filePath(QStringLiteral("songs")), kFiles, kBad);
    if (kind == QLatin1String("update"))
        addSongRecords(f, paths);
    auto w = f.open();
    w->show();
    QStringList seen;      // what the window showed when the message was asked
    QStringList expected;  // what it should have shown
    if (kind == QLatin1String("scan")) {
        shared().sSearchPath = QFileInfo(paths.first()).absolutePath();
        QPointer<frmWinSeek> scan = new frmWinSeek(*w, nullptr);
        scan->show();
        QString handed;
        int count = 0;
        connect(scan, &frmWinSeek::fileHanded, this, [&](const QString &path, int n) {
            handed = path;
            count = n;
        });
        f.prompts.setOnAsk([&](const ScriptedPrompts::Ask &) {
            seen << scan->lblFoundFiles()->text() << scan->lblCount()->text();
            expected << handed << QStringLiteral(" %1").arg(count);
        });
        scan->cmdSearch_Click();
        QCOMPARE(handed, paths.last());
        scan->cmdExit_Click();
    } else {
        QPointer<RecordRunWindow> run = openUpdateWindow(*w, nullptr);
        auto *label = run->findChild<QLabel *>(QStringLiteral("Label3"));
        auto *progress = run->findChild<QProgressBar *>(QStringLiteral("prgUpdate"));
        f.prompts.setOnAsk([&](const ScriptedPrompts::Ask &) {
            seen << label->text() << QString::number(progress->value());
            // the records before the broken one are done, it and the others still to update
            expected << QStringLiteral("updating %1 records").arg(kFiles - kBad) << QString::number(kBad);
        });
        run->runClicked();
        run->cancelClicked();
    }
    QCOMPARE(f.prompts.count(), 1);
    QVERIFY2(f.prompts.last().text.endsWith(QStringLiteral("( modTuneVault.(Allgemein)_GetScanData)")),
             qPrintable(f.prompts.last().text));
    QCOMPARE(seen, expected);
}

void TestRunWindows::cancelPressedAsTheRunEndsNeverCloses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("how");
    for (const char *kind : {"scan", "update", "compare"}) {
        for (const char *how : {"key", "click"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kind), QLatin1String(how))))
                << QString::fromLatin1(kind) << QString::fromLatin1(how);
    }
}

void TestRunWindows::cancelPressedAsTheRunEndsNeverCloses()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    constexpr int kFiles = 5;
    MainFixture f;
    const QStringList paths = writeSongs(f.sandbox.filePath(QStringLiteral("songs")), kFiles);
    if (kind != QLatin1String("scan"))
        addSongRecords(f, paths);
    auto w = f.open();
    w->show();
    QPointer<ProcessWindow> window;
    QPointer<QPushButton> button;
    if (kind == QLatin1String("scan")) {
        shared().sSearchPath = QFileInfo(paths.first()).absolutePath();
        auto *scan = new frmWinSeek(*w, nullptr);
        window = scan;
        scan->show();
        button = scan->cmdExit();
        // pressed while the last file is catalogued
        connect(scan, &frmWinSeek::fileHanded, this, [&](const QString &, int n) {
            if (n == kFiles)
                pressAsTheRunEnds(button, how);
        });
        scan->cmdSearch_Click();
    } else {
        RecordRunWindow *run = openRunWindow(kind, *w);
        window = run;
        button = run->findChild<QPushButton *>(kind == QLatin1String("update") ? QStringLiteral("cmdCancelUpdate")
                                                                               : QStringLiteral("cmdCancelCompare"));
        // pressed after the last record's yield, as the run ends
        connect(run, &RecordRunWindow::recordDone, this, [&](int i) {
            if (i == kFiles)
                pressAsTheRunEnds(button, how);
        });
        run->runClicked();
    }
    QVERIFY(button);
    QCOMPARE(button->text(), kRunExit);
    // the click is handled by now, or is handled here
    QTRY_VERIFY(!button || !button->isDown());
    QCoreApplication::processEvents();

    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(shared().bProcessActive);  // the main window still locked under it
    QCOMPARE(f.prompts.count(), 0);
    // the button is "E&xit" now, and a press now closes the window
    button->click();
    QVERIFY(!window || !window->isVisible());
    QVERIFY(!shared().bProcessActive);
}

QTEST_MAIN(TestRunWindows)
#include "tst_runwindows.moc"
