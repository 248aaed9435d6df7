// The folder scan through its window: BrowseDialog and the volume check, the four states of
// the window, what a walk catalogues, Cancel, Reset, the duplicate skip, the found-files list,
// the close box, and the main window locked while the window is open.

#include "midi/volumecheck.h"
#include "runwindows/pathlabel.h"
#include "runwindows/winseek.h"

#include "platform/tverror.h"
#include "runsfixture.h"
#include "support/engineconnection.h"
#include "support/fakesequencer.h"
#include "support/readonlybind.h"
#include "support/tmpfsmount.h"

#include <sqlite3.h>

#include <QLabel>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

using tv::frmWinSeek;
using tv::test::RunsFixture;
using tv::test::RunsHost;

namespace {

// Fixture, main-window double and device for one scan. The base class is built first, so its
// catalogue exists when host opens it. open() queues the songs folder as the answer to the folder
// dialog and lets BrowseDialog do the rest; a test then clicks cmdSearch, which walks the tree
// before it returns, and watches it through fileHanded. closeWindow() must come before the struct
// ends, as the window was given host and device from it.
struct Scan : RunsFixture {
    RunsHost host{catalogue.path()};
    tv::test::FakeSequencer device;

    // BrowseDialog with the folder dialog answering folder.
    frmWinSeek *browse(const QString &folder)
    {
        // The answer is queued first because BrowseDialog asks for the folder inside the call.
        prompts.answerText(folder);
        return tv::BrowseDialog(host, &device);
    }
    // The window for the songs folder, opened as the menu command opens it.
    frmWinSeek *open()
    {
        frmWinSeek *w = browse(root());
        // BrowseDialog gives null when it refuses, so callers check w before they use it.
        if (!w)
            qWarning("the scan window did not open");
        return w;
    }
};

// Ends the window the way a user does and delivers its posted deletion at once. A null pointer is
// accepted; after the call w must not be used.
void closeWindow(frmWinSeek *w)
{
    QPointer<frmWinSeek> p(w);
    // The same button reads "&Cancel" during a walk, and a click then would not close anything, so
    // the caption is checked first.
    if (p && p->cmdExit()->text() == QLatin1String("E&xit"))
        p->cmdExit()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Qt Test calls the private slots in the order they are declared; a slot ending in _data fills the
// rows for the slot it is named after. Each test builds its own fixture, so none relies on another
// having run.
class TestWinSeek : public QObject {
    Q_OBJECT
private slots:
    void browseCancelledOrNotAFolder();
    void browseRefusesUnlabelledDisk_data();
    void browseRefusesUnlabelledDisk();
    void openedWindowIsReadyAndLocksMainWindow();
    void searchCataloguesSongsOfTheTree();
    void walkingStateAndNoSecondWalk();
    void scanningTwiceAddsNothing();
    void resetClearsTheWindow();
    void cancelLetsTheFolderFinish();
    void scanFlagFromTheSetting_data();
    void scanFlagFromTheSetting();
    void closeBoxDoesNothing();
    void exitRestoresAndRereadsMainWindow();
    void foundFilesListFull();
    void folderErrorIsShownAndWalkGoesOn();
    void closedByProgramDuringWalk();
    void vanishingAndNonMidiSongFiles();
    void catalogueFailureEndsTheWalkAtOnce_data();
    void catalogueFailureEndsTheWalkAtOnce();
    void catalogueReplacedUnderTheWalk();
    void namesNotUtf8GetOneBoxPerFolder();
    void chosenFolderGoneBeforeSearch();
    void firstFileOfEachFolderIsShownAtOnce();
    void perFileUpdatesCostNoRelayout();
    void pathLabelShowsTheFileName_data();
    void pathLabelShowsTheFileName();
};

// Two ways to get no window: the dialog is cancelled, or the answer is a plain file. Both end
// before the volume is asked about and before the main window is locked.
void TestWinSeek::browseCancelledOrNotAFolder()
{
    Scan s;
    s.prompts.cancel();
    QVERIFY(!tv::BrowseDialog(s.host, &s.device));
    QCOMPARE(s.prompts.last().kind, tv::ScriptedPrompts::Kind::Folder);
    QVERIFY(s.prompts.last().title.isEmpty());
    QCOMPARE(s.prompts.last().initialDir, QStringLiteral("/"));
    QVERIFY(!s.browse(s.file("plain.txt")));
    QVERIFY(s.volumes.asked().isEmpty());
    QVERIFY(s.host.log.isEmpty());
}

// Error 0 stands for a disk that answers with an empty label.
void TestWinSeek::browseRefusesUnlabelledDisk_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::newRow("no label") << 0 << tv::kNoVolumeMessage;
    QTest::newRow("not ready") << 71 << "Drive not ready";
}

void TestWinSeek::browseRefusesUnlabelledDisk()
{
    QFETCH(int, error);
    QFETCH(QString, message);
    Scan s;
    if (error)
        s.volumes.setError(s.root(), error);
    else
        s.volumes.setLabel(s.root(), QString());
    s.song("a.mid");
    QVERIFY(!s.browse(s.root()));
    QCOMPARE(s.prompts.messageTexts(), QStringList{message});
    // A refused folder must not stay behind as the search path.
    QVERIFY(tv::shared().sSearchPath.isEmpty());
    QVERIFY(!frmWinSeek::active());
    QVERIFY(s.host.log.isEmpty());
}

// Checks the ready state: captions, empty labels, fixed size and colours, and that opening alone
// locks the main window and marks a process as active.
void TestWinSeek::openedWindowIsReadyAndLocksMainWindow()
{
    Scan s;
    frmWinSeek *w = s.open();
    QVERIFY(w);
    QCOMPARE(s.volumes.asked(), QStringList{s.root()});
    QCOMPARE(tv::shared().sSearchPath, s.root());
    QCOMPARE(tv::shared().sDiskVolume, QStringLiteral("MUSIC1"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Searchpath ") + s.root());
    QCOMPARE(w->cmdSearch()->text(), QStringLiteral("&Search"));
    QVERIFY(w->cmdSearch()->isDefault());
    QCOMPARE(w->cmdExit()->text(), QStringLiteral("E&xit"));
    QVERIFY(w->lblfound()->text().isEmpty());
    QVERIFY(w->lblCount()->text().isEmpty());
    QCOMPARE(w->prgSeek()->value(), 0);
    QVERIFY(!w->isModal());
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->lblCount()->font().bold(), true);
    QCOMPARE(w->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
    QCOMPARE(s.host.log, QStringList{"lock"});
    QVERIFY(tv::shared().bProcessActive);
    // Asked again while it is open: the same window comes forward.
    QCOMPARE(tv::BrowseDialog(s.host, &s.device), w);
    closeWindow(w);
}

void TestWinSeek::searchCataloguesSongsOfTheTree()
{
    Scan s;
    const QString r = s.root();
    s.song("SONG.MID", "Song one");
    s.file("SONG.TXT");
    s.file("README.DOC");
    s.song("A/a.rmi");
    s.song("B/b.Orc");
    s.file("B/notes.mid.txt");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    w->cmdSearch()->click();
    // The walk order: subfolders come before a folder's own files, and the last subfolder by name
    // goes first, so B, then A, then the file at the top.
    const QStringList expected = {r + "/B/b.Orc", r + "/A/a.rmi", r + "/SONG.MID"};
    QCOMPARE(w->lstFoundFiles(), expected);
    QCOMPARE(s.storedNames(), expected);
    const QVariantMap song = s.record(r + "/SONG.MID");
    // SONG.TXT lies beside SONG.MID, which sets Lyrics; a.rmi has no such text file and gets
    // false.
    QCOMPARE(song.value("Lyrics").toBool(), true);
    QCOMPARE(song.value("DiskVolume").toString(), QStringLiteral("MUSIC1"));
    QCOMPARE(song.value("Title").toString(), QStringLiteral("Song one"));
    QCOMPARE(song.value("NumberOfTracks").toInt(), 1);
    QCOMPARE(s.record(r + "/A/a.rmi").value("Lyrics").toBool(), false);
    // Done.
    QCOMPARE(w->windowTitle(), QStringLiteral("Searching done"));
    QCOMPARE(w->cmdSearch()->text(), QStringLiteral("&Reset"));
    QCOMPARE(w->cmdExit()->text(), QStringLiteral("E&xit"));
    QCOMPARE(w->lblfound()->text(), QStringLiteral("Files"));
    // The count is shown with a blank in front, which the other tests of this label expect too.
    QCOMPARE(w->lblCount()->text(), QStringLiteral(" 3"));
    QCOMPARE(w->lblFoundFiles()->text(), r + "/SONG.MID");
    QCOMPARE(w->prgSeek()->value(), 0);
    QVERIFY(s.prompts.messageTexts().isEmpty());
    closeWindow(w);
}

void TestWinSeek::walkingStateAndNoSecondWalk()
{
    Scan s;
    const QString r = s.root();
    s.song("A/a1.mid");
    s.song("A/a2.mid");
    s.song("top.mid");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    QStringList seen;
    // Called from inside the walk for each file, so the captions noted here are those of the
    // walking state.
    connect(w, &frmWinSeek::fileHanded, this, [&](const QString &path, int count) {
        // The root and the slash after it are cut off, which leaves "A/a1.mid" and keeps the
        // expected lines short.
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(path.mid(r.size() + 1))
                    .arg(count)
                    .arg(w->cmdSearch()->text(), w->cmdExit()->text(), w->windowTitle());
        w->cmdSearch()->click();  // a second walk must not start inside the first
    });
    w->cmdSearch()->click();
    // The third line still names folder A in the title although top.mid lies in the root: going
    // back up to a folder's own files does not set the title again.
    QCOMPARE(seen, QStringList({QStringLiteral("A/a1.mid 1 &Search &Cancel ...searching ") + r + "/A",
                                QStringLiteral("A/a2.mid 2 &Search &Cancel ...searching ") + r + "/A",
                                QStringLiteral("top.mid 3 &Search &Cancel ...searching ") + r + "/A"}));
    QCOMPARE(w->lstFoundFiles().size(), 3);
    QCOMPARE(s.storedNames().size(), 3);
    // Had a click during the walk been kept and carried out later, it would have reset the window,
    // and the caption would be "&Search".
    QCOMPARE(w->cmdSearch()->text(), QStringLiteral("&Reset"));  // the clicks did not reset it
    closeWindow(w);
}

void TestWinSeek::scanningTwiceAddsNothing()
{
    Scan s;
    s.song("A/a.mid");
    s.song("b.mid");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    w->cmdSearch()->click();
    QCOMPARE(s.storedNames().size(), 2);
    // One button has two duties, so scanning again takes two clicks: the first clears the window
    // and the second starts the walk.
    w->cmdSearch()->click();  // "&Reset"
    w->cmdSearch()->click();  // "&Search" again
    // Still 2 records after the second walk, because files already in the catalogue are skipped.
    QCOMPARE(s.storedNames().size(), 2);
    QCOMPARE(w->lblCount()->text(), QStringLiteral(" 2"));  // handed on, and skipped silently
    QVERIFY(s.prompts.messageTexts().isEmpty());
    closeWindow(w);
}

void TestWinSeek::resetClearsTheWindow()
{
    Scan s;
    s.song("a.mid");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    w->cmdSearch()->click();
    QVERIFY(!w->lstFoundFiles().isEmpty());
    w->cmdSearch()->click();  // "&Reset"
    QCOMPARE(w->windowTitle(), QStringLiteral("Searchpath ") + s.root());
    QVERIFY(w->lstFoundFiles().isEmpty());
    // After a reset the labels hold one blank, whereas in a newly opened window lblfound and
    // lblCount are empty.
    QCOMPARE(w->lblCount()->text(), QStringLiteral(" "));
    QCOMPARE(w->lblFoundFiles()->text(), QStringLiteral(" "));
    QCOMPARE(w->lblfound()->text(), QStringLiteral(" "));
    QVERIFY(!tv::shared().bRunning);
    QCOMPARE(w->prgSeek()->value(), 0);
    QCOMPARE(w->cmdSearch()->text(), QStringLiteral("&Search"));
    QCOMPARE(w->cmdExit()->text(), QStringLiteral("E&xit"));
    w->cmdSearch()->click();
    QCOMPARE(w->lblCount()->text(), QStringLiteral(" 1"));  // counting from the start again
    closeWindow(w);
}

// The folders are taken as C, B, A and then the root. Cancel at b1.mid lets b2 and b3 finish but
// keeps A and top.mid from being reached, so 1 + 3 = 4 files are stored.
void TestWinSeek::cancelLetsTheFolderFinish()
{
    Scan s;
    const QString r = s.root();
    s.song("A/a.mid");
    s.song("B/b1.mid");
    s.song("B/b2.mid");
    s.song("B/b3.mid");
    s.song("C/c.mid");
    s.song("top.mid");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    QString captionAfterCancel;
    connect(w, &frmWinSeek::fileHanded, this, [&](const QString &path, int) {
        if (path.endsWith("b1.mid")) {
            // Clicked while the walk is waiting for this handler: the request is noted at once in
            // the title, and the walk acts on it when the folder is done.
            w->cmdExit()->click();  // "&Cancel"
            captionAfterCancel = w->windowTitle();
        }
    });
    w->cmdSearch()->click();
    QCOMPARE(captionAfterCancel, QStringLiteral("Cancel request acknowledged"));
    QCOMPARE(s.storedNames(), QStringList({r + "/C/c.mid", r + "/B/b1.mid", r + "/B/b2.mid", r + "/B/b3.mid"}));
    QCOMPARE(w->windowTitle(), QStringLiteral("Searching done"));
    QCOMPARE(w->cmdSearch()->text(), QStringLiteral("&Reset"));
    QCOMPARE(w->cmdExit()->text(), QStringLiteral("E&xit"));
    QCOMPARE(w->lblCount()->text(), QStringLiteral(" 4"));
    closeWindow(w);
}

void TestWinSeek::scanFlagFromTheSetting_data()
{
    QTest::addColumn<QString>("setting");  // "-": absent
    QTest::addColumn<bool>("measured");
    QTest::newRow("absent") << "-" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
}

void TestWinSeek::scanFlagFromTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(bool, measured);
    Scan s;
    if (setting != QLatin1String("-"))
        tv::saveSetting(tv::key::ScanFlag, setting);
    // The shared flag starts with the wrong value, so the test passes only if the scan takes it
    // from the setting.
    tv::shared().bScanFlag = !measured;
    const QString song = s.song("a.mid");
    s.device.lengthToReport = 479;
    frmWinSeek *w = s.open();
    QVERIFY(w);
    w->cmdSearch()->click();
    QCOMPARE(tv::shared().bScanFlag, measured);
    // The device is opened just when the flag is on, and then with the path of the song.
    QCOMPARE(s.device.log.contains(QStringLiteral("Open ") + song), measured);
    // Without measuring, Length stays Null and is not stored as 0.
    QCOMPARE(s.record(song).value("Length").isNull(), !measured);
    closeWindow(w);
}

void TestWinSeek::closeBoxDoesNothing()
{
    Scan s;
    QPointer<frmWinSeek> w = s.open();
    QVERIFY(w);
    // close() returns false when the window refuses the close event.
    QVERIFY(!w->close());
    // Escape rejects an ordinary Qt dialog, so it is tried as a second way out.
    QTest::keyClick(w, Qt::Key_Escape);
    // Delivers any deletion that the two attempts might have posted; w would be null after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(s.host.log, QStringList{"lock"});
    QVERIFY(tv::shared().bProcessActive);
    closeWindow(w);
}

void TestWinSeek::exitRestoresAndRereadsMainWindow()
{
    Scan s;
    s.song("a.mid");
    QPointer<frmWinSeek> w = s.open();
    QVERIFY(w);
    w->cmdSearch()->click();
    // The new record is already in the main window's set while the scan window is still open.
    QCOMPARE(s.host.currentRecordset()->RecordCount(), 1);
    w->cmdExit()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
    // The main window is reread twice, once before it is unlocked and once after. The order is
    // part of the check.
    QCOMPARE(s.host.log, QStringList({"lock", "refresh", "check", "unlock", "refresh"}));
    QVERIFY(!tv::shared().bProcessActive);
    QVERIFY(!frmWinSeek::active());
    QCOMPARE(s.host.currentRecordset()->RecordCount(), 1);
}

// The walk takes B first, so b1 and b2 fill the two places and A/a.mid is the one that does not
// fit.
void TestWinSeek::foundFilesListFull()
{
    Scan s;
    s.song("A/a.mid");
    s.song("B/b1.mid");
    s.song("B/b2.mid");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    // Must be set before the search starts, as the walk checks the list while it fills it.
    w->setFoundFilesCapacity(2);
    w->cmdSearch()->click();
    QCOMPARE(s.prompts.messageTexts(),
             QStringList{QStringLiteral("Out of memoryListfield full( frmWinSeek.(Allgemein)_DirDiver)")});
    // The file that found no place in the list is not stored either, so list and catalogue agree.
    QCOMPARE(s.storedNames().size(), 2);
    QCOMPARE(w->windowTitle(), QStringLiteral("Searching done"));
    QCOMPARE(w->cmdSearch()->text(), QStringLiteral("&Reset"));
    closeWindow(w);
}

// Folder B vanishes after the walk has listed it as a subfolder but before its turn: C is walked
// first, and the handler removes B while c.mid is shown. The message names B, and A is still
// scanned.
void TestWinSeek::folderErrorIsShownAndWalkGoesOn()
{
    Scan s;
    const QString r = s.root();
    s.song("A/a.mid");
    s.song("B/b.mid");
    s.song("C/c.mid");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    // Every record handed on before the message is already committed when it is shown.
    QStringList storedAtMessage;
    // The hook runs when a prompt is put, so it reads the catalogue at the very moment the message
    // would be on screen.
    s.prompts.setOnAsk([&](const tv::ScriptedPrompts::Ask &) { storedAtMessage = s.storedNames(); });
    connect(w, &frmWinSeek::fileHanded, this, [&](const QString &path, int) {
        if (path.endsWith("c.mid"))
            QDir(r + "/B").removeRecursively();
    });
    w->cmdSearch()->click();
    QCOMPARE(s.prompts.messageTexts(),
             QStringList{QStringLiteral("No such file or directory: ") + r + "/B( frmWinSeek.(Allgemein)_DirDiver)"});
    QCOMPARE(storedAtMessage, QStringList{r + "/C/c.mid"});
    QCOMPARE(s.storedNames(), QStringList({r + "/C/c.mid", r + "/A/a.mid"}));
    closeWindow(w);
}

// The window is told to close from within its own walk. It has to outlive that walk, and the
// deletion follows when posted events are delivered.
void TestWinSeek::closedByProgramDuringWalk()
{
    Scan s;
    const QString r = s.root();
    s.song("A/a.mid");
    s.song("B/b.mid");
    QPointer<frmWinSeek> w = s.open();
    QVERIFY(w);
    connect(w, &frmWinSeek::fileHanded, this, [&](const QString &, int) { w->closeByProgram(); });
    w->cmdSearch()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
    // B comes first and its file is still stored; the walk stops before A.
    QCOMPARE(s.storedNames(), QStringList{r + "/B/b.mid"});
    QCOMPARE(s.host.log.last(), QStringLiteral("refresh"));
    QVERIFY(!tv::shared().bProcessActive);
}

void TestWinSeek::vanishingAndNonMidiSongFiles()
{
    Scan s;
    const QString r = s.root();
    s.song("a.mid");
    const QString gone = s.song("b.mid");
    s.song("c.mid");
    const QString text = s.file("README.MID", "not a song at all");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    // By the time a.mid is shown the folder has been listed, so b.mid is still due and is found
    // missing when its turn comes.
    connect(w, &frmWinSeek::fileHanded, this, [&](const QString &path, int) {
        if (path.endsWith("a.mid"))
            QFile::remove(gone);
    });
    w->cmdSearch()->click();
    // The file that went is noted in the log, the walk goes on, no message stops it.
    QCOMPARE(s.storedNames(), QStringList({r + "/a.mid", r + "/c.mid", text}));
    QCOMPARE(s.logLines(), QStringList{tv::notFoundLine(tv::kUpdateNotFound, gone)});
    // The flag stays up while the window is open; it marks that the log has something in it.
    QVERIFY(tv::shared().bLogWritten);
    QVERIFY(s.prompts.messageTexts().isEmpty());
    // A file of another kind with a song's name gets the defaults of the header rules.
    const QVariantMap r2 = s.record(text);
    // No MIDI header can be read from this text, so the fields hold defaults and the file is
    // catalogued without a message.
    QCOMPARE(r2.value("Tempo").toInt(), 120);
    QCOMPARE(r2.value("CopyrightNotice").toString(), QStringLiteral("no Copyright found"));
    QCOMPARE(r2.value("KeySign").toString(), QStringLiteral("C (no KeySign)"));
    QCOMPARE(r2.value("MidiFormat").toInt(), 0);
    QCOMPARE(r2.value("NumberOfTracks").toInt(), 1);
    closeWindow(w);
}

// Each row names a way to make writing fail and the error text expected in front of the count of
// files not stored.
void TestWinSeek::catalogueFailureEndsTheWalkAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    const QString full = QStringLiteral("Disk full.");
    QTest::newRow("page limit reached") << "pages" << full;
    QTest::newRow("small file system full") << "tmpfs" << full;
    QTest::newRow("locked by another connection")
        << "locked"
        << "Couldn't use the catalogue; it is currently locked by another program or process.";
    QTest::newRow("read-only") << "readonly"
                               << "Cannot update. Database or object is read-only.";
}

// A failure of the catalogue itself (not of one file) ends the walk at the file it met, with
// one message that says how many of the files shown were not stored; every file shown is
// either stored or counted in that number.
void TestWinSeek::catalogueFailureEndsTheWalkAtOnce()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    // Declared before the fixture, so that the locked case does not wait out the full timeout in
    // any connection opened here.
    const tv::test::ShortBusyTimeout busy;
    // The plain fixture and not Scan: the host must open a path that is not settled until the case
    // has been prepared, and it must be gone before the catalogue is checked at the end.
    RunsFixture f;
    int total = 0;
    for (const char *folder : {"A", "B", "C"}) {
        // Three folders of 150 make 450 files, enough for a full catalogue to fail before the walk
        // is through.
        for (int i = 0; i < 150; ++i, ++total)
            f.song(QStringLiteral("%1/s%2.mid").arg(QLatin1String(folder)).arg(i, 3, 10, QLatin1Char('0')));
    }
    // Where the catalogue lives for this case.
    QString path = f.catalogue.path();
    QTemporaryDir mountPoint;  // goes after the mounts in it
    std::unique_ptr<tv::test::TmpfsMount> disk;
    std::unique_ptr<tv::test::ReadOnlyBind> view;
    const QString elsewhere = mountPoint.filePath(QStringLiteral("catalogue"));
    if (how == QLatin1String("tmpfs")) {
        // The free space beyond the present file is 96 KB, which the new records must outgrow.
        const qint64 size = QFileInfo(path).size() + 96 * 1024;  // the file, its shared index, a few pages
        disk = std::make_unique<tv::test::TmpfsMount>(elsewhere, "size=" + QByteArray::number(size));
        if (!disk->mounted())
            QSKIP("this machine does not let the test mount a tmpfs");
        QVERIFY(QFile::copy(path, elsewhere + QStringLiteral("/tuneVAULT.mdb")));
        path = elsewhere + QStringLiteral("/tuneVAULT.mdb");
    } else if (how == QLatin1String("readonly")) {
        // The same folder is seen a second time through a mount that refuses writing. The original
        // stays writable, and the check at the end reads it there.
        view = std::make_unique<tv::test::ReadOnlyBind>(f.catalogue.folder(), elsewhere);
        if (!view->mounted())
            QSKIP("this machine does not let the test mount a read-only view");
        path = elsewhere + QStringLiteral("/tuneVAULT.mdb");
    }
    tv::DatabasePtr holder;
    if (how == QLatin1String("locked")) {
        holder = tv::Database::open(path);
        // BEGIN IMMEDIATE takes SQLite's write lock at once and without changing anything. Others
        // can still read, so the window opens normally and fails at its first write.
        QCOMPARE(sqlite3_exec(tv::test::engineConnection(*holder), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }
    int handed = 0;
    int notStored = 0;
    {
        // The inner block ends the host, and with it the window's catalogue, before the file is
        // examined.
        RunsHost host(path);
        tv::test::FakeSequencer device;
        if (how == QLatin1String("pages")) {
            sqlite3 *h = tv::test::engineConnection(host.currentRecordset()->database());
            // The limit belongs to a connection and not to the file, so it is set on the one the
            // host uses. SQLite does not lower it below the present size; the file just cannot
            // grow.
            QCOMPARE(sqlite3_exec(h, "PRAGMA max_page_count = 6", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        f.prompts.answerText(f.root());
        frmWinSeek *w = tv::BrowseDialog(host, &device);
        QVERIFY(w);
        connect(w, &frmWinSeek::fileHanded, this, [&](const QString &, int) { ++handed; });
        w->cmdSearch()->click();

        QCOMPARE(f.prompts.messageTexts().size(), 1);
        // The first group is the error text and the second the number of files not stored; the
        // brackets name the place.
        static const QRegularExpression form(QStringLiteral(
            "^(.*) \u2013 (\\d+) of the files shown were not stored\\( frmWinSeek\\.\\(Allgemein\\)_DirDiver\\)$"));
        const QRegularExpressionMatch m = form.match(f.prompts.last().text);
        QVERIFY2(m.hasMatch(), qPrintable(f.prompts.last().text));
        QCOMPARE(m.captured(1), error);
        notStored = m.captured(2).toInt();
        // At least the file that met the failure must be counted.
        QVERIFY(notStored >= 1);
        // No file after the one that met the failure (a full disk may show itself only when
        // the last batch is committed).
        if (how == QLatin1String("locked") || how == QLatin1String("readonly"))
            QCOMPARE(handed, 1);
        else if (how == QLatin1String("pages"))
            QVERIFY2(handed < total, qPrintable(QString::number(handed)));
        // The walk ended as after Cancel.
        QCOMPARE(w->windowTitle(), QStringLiteral("Searching done"));
        QCOMPARE(w->cmdSearch()->text(), QStringLiteral("&Reset"));
        QCOMPARE(w->cmdExit()->text(), QStringLiteral("E&xit"));
        // The window counts the files shown, stored or not, so the label agrees with the signals
        // received.
        QCOMPARE(w->lblCount()->text(), QStringLiteral(" %1").arg(handed));
        closeWindow(w);
    }
    // The lock is released before the catalogue is opened for checking.
    holder.reset();
    view.reset();  // read where it can be written
    // On the tmpfs the walk filled a copy, so that copy is read; in the other cases the fixture's
    // own file is.
    if (!disk)
        path = f.catalogue.path();
    QString report;
    QVERIFY2(tv::checkIntegrity(path, &report), qPrintable(report));
    const int stored = int(tv::test::TempCatalogue::storedValues(path, QStringLiteral("LongName")).size());
    // No file may be lost between the two numbers. In the locked case one file is handed on and at
    // least one is reported, which leaves 0 stored + 1 not stored = 1.
    QCOMPARE(stored + notStored, handed);
}

// cp other new; mv new cat while the window's walk runs (done when the 200th file is shown):
// the walk stores nothing in the file now under the name, which stays as it was put there, and
// ends with the replaced-catalogue message, every file shown counted as not stored.
void TestWinSeek::catalogueReplacedUnderTheWalk()
{
    RunsFixture f;
    for (int i = 0; i < 400; ++i)
        f.song(QStringLiteral("A/s%1.mid").arg(i, 3, 10, QLatin1Char('0')));
    // A second catalogue with three songs of its own. They make it possible to tell afterwards
    // which file lies under the name.
    tv::test::TempCatalogue other(QStringLiteral("other.mdb"));
    {
        // The recordset is closed by the end of this block, long before the file is copied.
        tv::RecordsetPtr rs = other.open()->OpenRecordset(QStringLiteral("tabData"));
        for (int i = 0; i < 3; ++i)
            tv::test::TempCatalogue::addSong(*rs, QStringLiteral("Other %1").arg(i));
    }
    const QString path = f.catalogue.path();
    int handed = 0;
    {
        RunsHost host(path);
        tv::test::FakeSequencer device;
        f.prompts.answerText(f.root());
        frmWinSeek *w = tv::BrowseDialog(host, &device);
        QVERIFY(w);
        connect(w, &frmWinSeek::fileHanded, this, [&](const QString &, int count) {
            handed = count;
            // The swap happens once, in mid-walk, with about half of the 400 files still to come.
            if (count != 200)
                return;
            // The copy is made in the catalogue's own folder, because rename() works only within
            // one file system.
            const QString copy = f.catalogue.folder() + QStringLiteral("/new.mdb");
            QVERIFY(QFile::copy(other.path(), copy));
            // The system call replaces the existing file in one step; QFile::rename would refuse,
            // since the target exists.
            QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
        });
        w->cmdSearch()->click();
        QCOMPARE(f.prompts.messageTexts().size(), 1);
        static const QRegularExpression form(QStringLiteral(
            "^The catalogue file '(.*)' was moved, replaced or deleted while it was open; nothing more is stored in "
            "it\\. Open the catalogue again\\. \u2013 (\\d+) of the files shown were not stored\\( "
            "frmWinSeek\\.\\(Allgemein\\)_DirDiver\\)$"));
        const QRegularExpressionMatch m = form.match(f.prompts.last().text);
        QVERIFY2(m.hasMatch(), qPrintable(f.prompts.last().text));
        QCOMPARE(m.captured(1), path);
        // The walk may show a few more files before it notices the change, so the exact number is
        // not fixed.
        QVERIFY(handed >= 200);
        // The files shown before the swap count as well: what was written for them is not in the
        // file that now has the name.
        QCOMPARE(m.captured(2).toInt(), handed);
        closeWindow(w);
    }
    QString report;
    QVERIFY2(tv::checkIntegrity(path, &report), qPrintable(report));
    const QVariantList names = tv::test::TempCatalogue::storedValues(path, QStringLiteral("LongName"));
    // Just the three records put in above; nothing from the walk has reached them.
    QCOMPARE(names.size(), 3);
    for (const QVariant &name : names)
        QVERIFY2(name.toString().startsWith(QStringLiteral("/music/Other ")), qPrintable(name.toString()));
}

void TestWinSeek::namesNotUtf8GetOneBoxPerFolder()
{
    Scan s;
    const QString r = s.root();
    s.song("ok.mid");
    // The folder's name in the file system's own bytes, to which the raw names are added.
    const QByteArray native = QFile::encodeName(r);
    // Each name has one byte that breaks UTF-8: C4 and E9 would have to be followed by
    // continuation bytes but meet a dot, and FF never occurs in UTF-8.
    const QList<QByteArray> names{"/A\xC4.mid", "/B\xE9.MID", "/C\xFF.rmi"};
    // QFile cannot name these: made and removed by their bytes.
    struct Cleanup {
        QByteArray root;
        QList<QByteArray> names;
        // A destructor does the removal so that it also happens when a failed check returns early.
        // It runs before the fixture goes, since the object was made later.
        ~Cleanup()
        {
            for (const QByteArray &n : names)
                ::unlink((root + n).constData());
        }
    } cleanup{native, names};
    // Each file is created empty and closed at once; its name is all that matters.
    for (const QByteArray &n : names)
        ::close(::open((native + n).constData(), O_CREAT | O_WRONLY, 0644));
    frmWinSeek *w = s.open();
    QVERIFY(w);
    w->cmdSearch()->click();
    // Three bad names in one folder give one message with a line for each, not three messages.
    QCOMPARE(s.prompts.messageTexts().size(), 1);
    QString text = s.prompts.last().text;
    QVERIFY(text.endsWith(QStringLiteral("( frmWinSeek.(Allgemein)_DirDiver)")));
    // The place in brackets is cut from the end, so that splitting leaves nothing but the lines
    // about files.
    text.chop(QStringLiteral("( frmWinSeek.(Allgemein)_DirDiver)").size());
    QStringList lines = text.split(QLatin1Char('\n'));
    // Sorted because the order in which the folder lists these names is not part of the check.
    lines.sort();
    const QString eilseq = QStringLiteral("File name is not valid UTF-8: ") + r;
    // The bad byte is shown as a backslash escape, so C4 reads \xC4 in the message and the file
    // can still be recognised.
    QCOMPARE(lines, QStringList({eilseq + "/A\\xC4.mid", eilseq + "/B\\xE9.MID", eilseq + "/C\\xFF.rmi"}));
    QCOMPARE(s.storedNames(), QStringList{r + "/ok.mid"});
    closeWindow(w);
}

void TestWinSeek::chosenFolderGoneBeforeSearch()
{
    Scan s;
    s.song("Gone/a.mid");
    s.prompts.answerText(s.root() + "/Gone");
    frmWinSeek *w = tv::BrowseDialog(s.host, &s.device);
    QVERIFY(w);
    // Removed after BrowseDialog has accepted the folder and before the search, so the window
    // holds a path that no longer exists.
    QVERIFY(QDir(s.root() + "/Gone").removeRecursively());
    w->cmdSearch()->click();
    // The listing of the chosen folder fails in "&Search" itself; the window ends in Done.
    QCOMPARE(s.prompts.messageTexts(), QStringList{QString::fromLocal8Bit(std::strerror(ENOENT))
                                                   + QStringLiteral("( frmWinSeek.cmdSearch_Click)")});
    // Unlike the failure of a subfolder, the text here is the bare system error, and the place
    // named is cmdSearch_Click.
    QCOMPARE(s.prompts.last().icon, tv::Icon::None);
    QVERIFY(s.storedNames().isEmpty());
    QVERIFY(w->lstFoundFiles().isEmpty());
    QCOMPARE(w->windowTitle(), QStringLiteral("Searching done"));
    QCOMPARE(w->cmdSearch()->text(), QStringLiteral("&Reset"));
    QCOMPARE(w->cmdExit()->text(), QStringLiteral("E&xit"));
    closeWindow(w);
}

// Later files of a folder may be drawn less often, so the handler looks at the first of each one.
// It checks that label, count and progress bar are already up to date when the signal comes.
void TestWinSeek::firstFileOfEachFolderIsShownAtOnce()
{
    Scan s;
    const QString r = s.root();
    s.song("A/a1.mid");
    s.song("A/a2.mid");
    s.song("A/a3.mid");
    s.song("B/b1.mid");
    s.song("top.mid");
    frmWinSeek *w = s.open();
    QVERIFY(w);
    QStringList shown;
    connect(w, &frmWinSeek::fileHanded, this, [&](const QString &path, int) {
        if (path.endsWith("1.mid") || path.endsWith("top.mid"))
            shown << QStringLiteral("%1 %2 %3/%4")
                         .arg(w->lblFoundFiles()->text().mid(r.size() + 1), w->lblCount()->text())
                         .arg(w->prgSeek()->value())
                         .arg(w->prgSeek()->maximum());
    });
    w->cmdSearch()->click();
    // Two blanks stand before the number because the count text brings its own. The bar runs per
    // folder: A has three files, so its first shows 1/3, while top.mid is the fifth file in all
    // but 1/1 in its folder.
    QCOMPARE(shown, QStringList({"B/b1.mid  1 1/1", "A/a1.mid  2 1/3", "top.mid  5 1/1"}));
    closeWindow(w);
}

void TestWinSeek::pathLabelShowsTheFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lines");
    QTest::newRow("short") << "a.mid" << 1;
    // With no blank to break at, the label has to break inside the name.
    QTest::newRow("no blanks") << QString(QStringLiteral("long_name_without_any_blank_") + QString(60, QLatin1Char('x'))
                                          + ".mid")
                               << 2;
    // Twelve repeats make the text too long for two lines, so part of it has to be left out on
    // display.
    QTest::newRow("more than two lines") << QString(QStringLiteral("Praeludium und Fuge ")
                                                    + QStringLiteral("Nr 1 in C-Dur ").repeated(12) + "BWV 846.mid")
                                         << 2;
}

void TestWinSeek::pathLabelShowsTheFileName()
{
    QFETCH(QString, name);
    QFETCH(int, lines);
    Scan s;
    // Folders of every length up to a few characters, so that lines break at blanks and within
    // words alike.
    for (int extra = 0; extra < 8; ++extra) {
        // The folder name grows from F to F with seven letters o, which moves each possible break
        // by one character at a time.
        const QString path = s.song(QStringLiteral("F%1/").arg(QString(extra, QLatin1Char('o'))) + name);
        tv::PathLabel label(2);
        QFont bold = label.font();
        // Bold is set before the size is worked out, since the font's metrics decide the height
        // and where lines break.
        bold.setBold(true);
        label.setFont(bold);
        // Room for the two lines the label was made for, plus 4 pixels.
        label.setFixedSize(420, 2 * label.fontMetrics().lineSpacing() + 4);
        label.setText(path);
        const QStringList shown = label.shownLines();
        QCOMPARE(label.text(), path);  // the whole path, however it is shown
        QCOMPARE(shown.size(), lines);
        for (const QString &line : shown)
            QVERIFY2(label.fontMetrics().horizontalAdvance(line) <= label.contentsRect().width(), qPrintable(line));
        // However much is left out, the end of the file name stays visible.
        QVERIFY(shown.last().endsWith(".mid"));
        if (lines == 1)
            QCOMPARE(shown.first(), path);
        else
            QVERIFY(shown.first().startsWith(path.left(5)));
    }
    // In the window: the label of the path is such a label.
    frmWinSeek *w = s.open();
    QVERIFY(w);
    w->cmdSearch()->click();
    // The cast gives null for any other kind of label, so the checks above apply to the window's
    // label as well.
    QVERIFY(qobject_cast<tv::PathLabel *>(w->lblFoundFiles()));
    QVERIFY(w->lblFoundFiles()->font().bold());
    closeWindow(w);
}

// Layout requests are counted while 120 files go by. Label texts that change width would normally
// ask the window to lay itself out again; here the count must stand still from the first file to
// the last.
void TestWinSeek::perFileUpdatesCostNoRelayout()
{
    Scan s;
    // Counts of 1 to 3 digits, paths short and long: every label text changes width.
    for (int i = 0; i < 120; ++i)
        s.song(QStringLiteral("F%1/%2%3.mid").arg(i / 40).arg(QString(1 + i % 30, QLatin1Char('x'))).arg(i));
    frmWinSeek *w = s.open();
    QVERIFY(w);
    // Work left over from opening the window is done before the counting starts.
    QCoreApplication::processEvents();
    struct LayoutCounter : QObject {
        int requests = 0;
        // Returning false lets each event go on to the window, so counting does not change what it
        // does.
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::LayoutRequest)
                ++requests;
            return false;
        }
    } counter;
    w->installEventFilter(&counter);
    const QSize before = w->size();
    int shown = 0, atFirst = -1, atLast = -1;
    // The wait of 17 ms runs the event loop inside the handler, so drawing and any layout request
    // caused by the file are delivered before the counter is read.
    connect(w, &frmWinSeek::fileHanded, this, [&](const QString &path, int count) {
        // Each file drawn, as at screen rate.
        QTest::qWait(17);
        // Adds 1 when the label already shows this file. Not every file has to be drawn, so the
        // check below asks for more than 100 of the 120.
        shown += w->lblFoundFiles()->text() == path;
        if (count == 1)
            atFirst = counter.requests;
        atLast = counter.requests;
        // A window that grew with a long path would show here.
        QCOMPARE(w->size(), before);
    });
    w->cmdSearch()->click();
    QVERIFY(shown > 100);
    QCOMPARE(w->lblCount()->text(), QStringLiteral(" 120"));
    // Between the first file and the last (the buttons' captions change before and after).
    QCOMPARE(atLast, atFirst);
    // The counter is a local object, so it is taken off the window before both go.
    w->removeEventFilter(&counter);
    closeWindow(w);
}

// Creates the full application object that the windows need; the moc code for the class above is
// included after it.
QTEST_MAIN(TestWinSeek)
#include "tst_winseek.moc"
