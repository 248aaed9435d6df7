// The scan, update and compare windows over the real main window: what the main window offers
// while one is open, and how find mode ends when one closes.

#include "support/mainfixture.h"

#include "app/errorbox.h"
#include "midi/compare.h"
#include "midi/update.h"
#include "support/fakevolumelookup.h"
#include "support/midibuilder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPointer>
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
            midi::writeFile(path, midi::shortSong());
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
        return OpenUpdateWindow(w, nullptr);
    return OpenCompareWindow(w);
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
    void init()
    {
        ClearLastError();
        resetShared();
    }

    void closingEndsFindMode_data();
    void closingEndsFindMode();
    void lookupEditorsAreOffWhileARunWindowIsOpen();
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
    QCOMPARE(run->findChild<QPushButton *>(kind == QLatin1String("update") ? QStringLiteral("cmdCancelUpdate") : QStringLiteral("cmdCancelCompare"))->text(), kRunExit);

    run->cancelClicked();   // "E&xit"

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
    QPointer<RecordRunWindow> run = OpenCompareWindow(*w);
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

QTEST_MAIN(TestRunWindows)
#include "tst_runwindows.moc"
