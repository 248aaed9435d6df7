// The disks window (Options > "&Disks…"): the disks the catalogue knows with their songs, total
// size, newest date and where they are mounted, as `tunevault-cli disks` answers; read again
// when a disk is mounted or unmounted; "Show songs" shows a disk's songs as a find does, so
// find mode's commands work on them (a disk named Bob's included).

#include "support/mainfixture.h"
#include "support/testmounts.h"
#include "support/tmpfsmount.h"

#include "app/sharedvalues.h"
#include "export/disklist.h"
#include "mainwindow/frmdisks.h"
#include "platform/volume.h"

#include <QDateTime>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace tv;
using test::MainFixture;
using test::MainSandbox;

namespace {

QVariantMap songOn(const QString &title, const QString &disk, qint64 size, const QDateTime &date = {})
{
    QVariantMap m = MainSandbox::song(title);
    m.insert(QStringLiteral("DiskVolume"), disk);
    m.insert(QStringLiteral("FileSize"), size);
    m.insert(QStringLiteral("LongName"), QStringLiteral("/music/%1/%2.mid").arg(disk, title));
    if (date.isValid())
        m.insert(QStringLiteral("LastDate"), date);
    return m;
}

// The row of the list for a disk, as texts; empty when it has none.
QStringList rowOf(frmDisks &d, const QString &disk)
{
    for (int i = 0; i < d.list()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = d.list()->topLevelItem(i);
        if (item->text(frmDisks::ColDisk) != disk)
            continue;
        QStringList texts;
        for (int c = 0; c < frmDisks::ColumnCount; ++c)
            texts << item->text(c);
        return texts;
    }
    return {};
}

// The disks window of w, opened from its menu entry.
frmDisks *openDisks(frmtabData &w)
{
    w.p_MenuCommand(menu::DiskList);
    return w.disksWindow();
}

}  // namespace

class TestDisksWindow : public QObject {
    Q_OBJECT
private slots:
    void listsTheDisks();
    void showsTheSongsOfADisk_data();
    void showsTheSongsOfADisk();
    void firstDiskChosenAtOpening();
    void showSongsOffWhileTheWindowTakesNoFind_data();
    void showSongsOffWhileTheWindowTakesNoFind();
    void followsMountsAndUnmounts();
};

// One row a disk with what the command line's disks command answers; sizes in SI units as
// people read them.
void TestDisksWindow::listsTheDisks()
{
    MainFixture f;
    const QDateTime newest(QDate(2024, 5, 1), QTime(12, 30, 0));
    f.addRecords({songOn(QStringLiteral("One"), QStringLiteral("Bob's"), 1500, newest.addDays(-3)),
                  songOn(QStringLiteral("Two"), QStringLiteral("Bob's"), 2500, newest),
                  songOn(QStringLiteral("Three"), QStringLiteral("ARCHIVE"), 640)});
    auto w = f.open();
    frmDisks *d = openDisks(*w);
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->failure(), QString());
    QCOMPARE(d->list()->topLevelItemCount(), 2);
    QCOMPARE(rowOf(*d, QStringLiteral("Bob's")),
             (QStringList{"Bob's", "2", "4.0 kB", "2024-05-01 12:30:00", "No", ""}));
    QCOMPARE(rowOf(*d, QStringLiteral("ARCHIVE")), (QStringList{"ARCHIVE", "1", "640 bytes", "", "No", ""}));
    // the same answers as the command line's
    const QList<DiskAnswer> answers = diskAnswers(*w->dattabData().Database());
    QCOMPARE(d->answers().size(), answers.size());
    QCOMPARE(f.prompts.count(), 0);
}

void TestDisksWindow::showsTheSongsOfADisk_data()
{
    QTest::addColumn<QString>("before");  // what the window shows when Show songs is pressed
    QTest::newRow("the whole catalogue") << "";
    QTest::newRow("a find of other songs") << "find";
    QTest::newRow("find mode waiting for criteria, left first") << "waiting";
    QTest::newRow("a song stored by another program since the window loaded") << "stored later";
}

// "Show songs" finds [DiskVolume] = 'Bob''s' (the quote doubled): the disk's songs, all of
// them, with find mode on, so "Delete all/selected records" and "Update Midi-Info" take them.
void TestDisksWindow::showsTheSongsOfADisk()
{
    QFETCH(QString, before);
    MainFixture f;
    f.addRecords({songOn(QStringLiteral("One"), QStringLiteral("Bob's"), 10),
                  songOn(QStringLiteral("Two"), QStringLiteral("Bob's"), 10),
                  songOn(QStringLiteral("Three"), QStringLiteral("Bob"), 10),
                  songOn(QStringLiteral("Four"), QStringLiteral("ARCHIVE"), 10)});
    auto w = f.open();
    if (before == QLatin1String("find")) {
        w->p_MenuCommand(menu::FindActivate);
        MainFixture::type(w->txtFields(0), QStringLiteral("Four"));
        w->p_MenuCommand(menu::FindRun);
        QCOMPARE(MainSandbox::shownTitles(*w), QStringList{"Four"});
    }
    const bool storedLater = before == QLatin1String("stored later");
    if (storedLater)
        f.addRecords({songOn(QStringLiteral("Five"), QStringLiteral("Bob's"), 10)});
    frmDisks *d = openDisks(*w);
    if (before == QLatin1String("waiting"))
        w->p_MenuCommand(menu::FindActivate);
    QVERIFY(d->choose(QStringLiteral("Bob's")));
    const bool waiting = before == QLatin1String("waiting");
    QCOMPARE(d->showButton()->isEnabled(), !waiting);
    if (waiting)
        return;  // find mode waiting for criteria takes no other find (see below)
    d->showButton()->click();
    QStringList titles = MainSandbox::shownTitles(*w);
    titles.sort();
    QCOMPARE(titles, storedLater ? (QStringList{"Five", "One", "Two"}) : (QStringList{"One", "Two"}));
    QCOMPARE(shared().sFindCriteria, QStringLiteral("[DiskVolume] = 'Bob''s'"));
    QVERIFY(shared().bFoundRecords);
    QVERIFY(w->windowTitle().endsWith(QStringLiteral(" FindMode")));
    QVERIFY(w->menuEntry(menu::DeleteFound)->isEnabled());
    QVERIFY(w->menuEntry(menu::FindDeactivate)->isEnabled());
    w->p_MenuCommand(menu::UpdateMidiInfo);
    QCOMPARE(f.calls, QStringList{"frmUpdate"});
    // the found set is what the delete of the found records takes
    f.prompts.answer(Answer::Yes);
    w->p_MenuCommand(menu::DeleteFound);
    QCOMPARE(f.countRecords(QStringLiteral("[DiskVolume] = 'Bob''s'")), 0);
    QCOMPARE(f.countRecords(), 2);
}

// The list opens with its first disk chosen, so Show songs and the keys work without a click.
void TestDisksWindow::firstDiskChosenAtOpening()
{
    MainFixture f;
    f.addRecords({songOn(QStringLiteral("One"), QStringLiteral("ARCHIVE"), 10),
                  songOn(QStringLiteral("Two"), QStringLiteral("Bob's"), 10)});
    auto w = f.open();
    frmDisks *d = openDisks(*w);
    QVERIFY(d->list()->currentItem());
    QVERIFY(d->list()->currentItem()->isSelected());
    QCOMPARE(d->list()->currentItem(), d->list()->topLevelItem(0));
    QVERIFY(d->showButton()->isEnabled());
}

void TestDisksWindow::showSongsOffWhileTheWindowTakesNoFind_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("a record being edited") << "edit";
    QTest::newRow("play mode") << "play";
    QTest::newRow("a progress window open") << "run";
}

// While the main window takes no find, Show songs is off and shows nothing; it comes back when
// that ends.
void TestDisksWindow::showSongsOffWhileTheWindowTakesNoFind()
{
    QFETCH(QString, state);
    MainFixture f;
    f.addRecords({songOn(QStringLiteral("One"), QStringLiteral("Bob's"), 10),
                  songOn(QStringLiteral("Two"), QStringLiteral("ARCHIVE"), 10)});
    auto w = f.open();
    frmDisks *d = openDisks(*w);
    QVERIFY(d->choose(QStringLiteral("Bob's")));
    QVERIFY(d->showButton()->isEnabled());
    if (state == QLatin1String("edit")) {
        w->p_MenuCommand(menu::EditRecord);
    } else if (state == QLatin1String("play")) {
        // what the player does as a song starts
        w->toolbarButton(QStringLiteral("TogglePlayMode"))->trigger();
        w->p_PlaymodeBtnDisable();
    } else {
        w->setProcessWindowOpen(true);
    }
    QVERIFY(!d->showButton()->isEnabled());
    d->cmdShowSongs_Click();
    QVERIFY(!shared().bFoundRecords);
    QCOMPARE(MainSandbox::shownTitles(*w).size(), 2);
    if (state == QLatin1String("edit")) {
        w->p_MenuCommand(menu::UndoEdit);
    } else if (state == QLatin1String("play")) {
        // ... and as it ends
        w->setPlayModeButton(false);
        w->p_PlaymodeBtnEnable();
    } else {
        w->setProcessWindowOpen(false);
    }
    QVERIFY(d->showButton()->isEnabled());
}

// In a mount namespace of the test's own: a tmpfs named Bob's (a name given to it, as
// `scan --volume` gives one) shows as connected where it is mounted; unmounted, the list says
// so without being asked; mounted again, it is connected again.
void TestDisksWindow::followsMountsAndUnmounts()
{
    if (const QString why = test::privateMounts(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    const QString at = dir.filePath(QStringLiteral("stick"));
    MainFixture f;
    f.addRecords({songOn(QStringLiteral("One"), QStringLiteral("Bob's"), 10)});
    auto mounted = std::make_unique<test::TmpfsMount>(at);
    if (!mounted->mounted())
        QSKIP(qPrintable(test::TmpfsMount::skipReason()));
    {
        DatabasePtr db = Database::open(f.catalogue);
        db->giveVolumeName(lookUpVolume(at).identity, QStringLiteral("Bob's"));
        db->Close();
    }
    auto w = f.open();
    frmDisks *d = openDisks(*w);
    QCOMPARE(rowOf(*d, QStringLiteral("Bob's")).mid(frmDisks::ColConnected),
             (QStringList{"Yes", QFileInfo(at).canonicalFilePath()}));

    QSignalSpy refreshed(d, &frmDisks::refreshed);
    // Each change of the mount table is told once; the list is read again each time.
    auto waitFor = [&](const QStringList &connectedAndWhere) {
        while (rowOf(*d, QStringLiteral("Bob's")).mid(frmDisks::ColConnected) != connectedAndWhere) {
            if (!refreshed.wait(20000))
                return false;
        }
        return true;
    };
    mounted.reset();
    QVERIFY2(waitFor({"No", ""}), qPrintable(rowOf(*d, QStringLiteral("Bob's")).join(QLatin1Char('|'))));
    mounted = std::make_unique<test::TmpfsMount>(at);
    QVERIFY(mounted->mounted());
    QVERIFY2(waitFor({"Yes", QFileInfo(at).canonicalFilePath()}),
             qPrintable(rowOf(*d, QStringLiteral("Bob's")).join(QLatin1Char('|'))));
}

QTEST_MAIN(TestDisksWindow)
#include "tst_diskswindow.moc"
