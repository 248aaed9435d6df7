// The road of a scan and of a single add through the real main window: its menu commands open
// the runs, the window is minimised and locked while the scan window is open, exiting is
// refused meanwhile, and afterwards it shows the new records.

#include "program/wiring.h"
#include "runwindows/winseek.h"
#include "support/mainfixture.h"

#include "support/fakevolumelookup.h"
#include "support/midibuilder.h"

#include <QPushButton>
#include <QToolBar>

using tv::frmWinSeek;
using tv::test::FakeVolumeLookup;
using tv::test::MainFixture;

namespace {

void song(const QString &path, const QByteArray &title)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    using namespace tv::test::midi;
    QVERIFY(writeFile(path, smf(0, 96, {meta(0x03, title) + tempo(500000) + endOfTrack()})));
}

}  // namespace

class TestMainRoad : public QObject {
    Q_OBJECT
private slots:
    void scanFromTheEditMenu();
    void addOneFileFromTheEditMenu();
};

void TestMainRoad::scanFromTheEditMenu()
{
    MainFixture f;
    FakeVolumeLookup vols(QStringLiteral("MUSIC1"));
    QTemporaryDir songs;
    song(songs.filePath("A/one.mid"), "One");
    song(songs.filePath("B/two.mid"), "Two");
    song(songs.filePath("three.mid"), "Three");
    auto w = std::make_unique<tv::frmtabData>();
    tv::connectMainCommands(*w);
    QVERIFY(w->Form_Load());
    w->show();

    f.prompts.answerText(songs.path());
    w->p_MenuCommand(202);
    QPointer<frmWinSeek> seek = frmWinSeek::active();
    QVERIFY(seek);
    QVERIFY(tv::shared().bProcessActive);
    QVERIFY(w->isMinimized());
    QVERIFY(!w->findChild<QToolBar *>()->isEnabled());
    QVERIFY(!w->close());  // exiting is refused while the scan window is open
    QVERIFY(seek);

    seek->cmdSearch()->click();
    seek->cmdExit()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!seek);
    QVERIFY(!tv::shared().bProcessActive);
    QVERIFY(!w->isMinimized());
    QVERIFY(w->findChild<QToolBar *>()->isEnabled());
    QStringList titles = MainFixture::shownTitles(*w);
    titles.sort();
    QCOMPARE(titles, QStringList({"One", "Three", "Two"}));
}

void TestMainRoad::addOneFileFromTheEditMenu()
{
    MainFixture f;
    FakeVolumeLookup vols(QStringLiteral("MUSIC1"));
    QTemporaryDir songs;
    const QString path = songs.filePath("single.mid");
    song(path, "Single");
    auto w = std::make_unique<tv::frmtabData>();
    tv::connectMainCommands(*w);
    QVERIFY(w->Form_Load());
    f.prompts.answerText(path);
    f.prompts.answer(tv::Answer::Yes);
    w->p_MenuCommand(201);
    QCOMPARE(MainFixture::shownTitles(*w), QStringList{"Single"});
    QCOMPARE(f.countRecords(), 1);
}

QTEST_MAIN(TestMainRoad)
#include "tst_mainroad.moc"
