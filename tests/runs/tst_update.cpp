// The update of MIDI info over the found records: what is rewritten and what never is, missing
// files in the log and the viewer on closing, ScanFlag, Cancel, the window's states, an empty
// found set, a record without a path.

#include "runwindows/update.h"

#include "runsfixture.h"
#include "support/fakesequencer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using tv::frmUpdate;
using tv::test::RunsFixture;
using tv::test::RunsHost;

namespace {

// Each test puts one of these on its stack and uses it in a fixed order. catalogue() comes first
// because host is null until then; open() needs *host; close() ends the window before the struct
// goes out of scope, since the window was handed host by reference and device by address. The
// records are given facts that differ from what the song files hold, so a value read back through
// record() tells whether the run rewrote it.
struct Update : RunsFixture {
    std::unique_ptr<RunsHost> host;
    tv::test::FakeSequencer device;
    int styleId = 0;
    int classId = 0;

    // n songs catalogued with old facts and descriptive fields, then found by a search on
    // "Comments" (every one of them).
    QStringList catalogue(int n)
    {
        // The base class must be named here: inside this struct plain "catalogue" means this
        // method, which hides the fixture's member of that name.
        tv::DatabasePtr db = tv::Database::open(RunsFixture::catalogue.path());
        tv::RecordsetPtr style = db->OpenRecordset(QStringLiteral("tabStyle"));
        // The new record's id is kept so that the songs can refer to it and a test can compare it
        // after the run.
        styleId = int(tv::test::TempCatalogue::addRecord(*style, {{"STYLE", "Pop"}}));
        tv::RecordsetPtr cls = db->OpenRecordset(QStringLiteral("tabClass"));
        classId = int(tv::test::TempCatalogue::addRecord(*cls, {{"CLASS", "Party"}}));
        db->Close();
        QStringList paths;
        QList<QVariantMap> records;
        for (int i = 0; i < n; ++i) {
            // Two digits with a leading zero, so i = 3 gives s03.mid and the paths sort in the
            // order they were made.
            const QString path = song(QStringLiteral("s%1.mid").arg(i, 2, 10, QLatin1Char('0')),
                                      QStringLiteral("New name"));
            paths << path;
            // Tempo 99, 9 tracks and size 1 are false for the file on purpose: after a run the
            // first two must read 120 and 1. "Comments" is what the search below matches.
            records << QVariantMap{{"LongName", path},
                                   {"DiskVolume", "OLDDISK"},
                                   {"Title", "Old title"},
                                   {"Author", "Someone"},
                                   {"Comments", "kept"},
                                   {"StyleID", styleId},
                                   {"ClassID", classId},
                                   {"Tempo", 99},
                                   {"NumberOfTracks", 9},
                                   {"Length", 5},
                                   {"LengthTime", QDateTime(QDate(1899, 12, 30), QTime(0, 0, 5))},
                                   {"FileSize", 1}};
        }
        addRecords(records);
        // The host is made after the records are in, and its search then narrows the set that the
        // window will walk.
        host = std::make_unique<RunsHost>(RunsFixture::catalogue.path());
        host->find(QStringLiteral("[Comments] like 'kept*'"));
        return paths;
    }
    frmUpdate *open() { return tv::openUpdateWindow(*host, &device); }
    // Exit posts the window's deletion rather than doing it on the spot. A test runs no event loop
    // of its own, so the posted deletion is delivered by hand here, and w must not be used
    // afterwards.
    static void close(frmUpdate *w)
    {
        w->cmdCancelUpdate()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void rewritesFactsAndKeepsTheRest();
    void missingFileIsLoggedAndViewerOpensOnClosing();
    void allFilesFoundOpensNoViewer();
    void scanFlag_data();
    void scanFlag();
    void cancelAfterTheSecondOfTen();
    void emptyFoundSetCannotRun();
    void recordWithoutPathEndsTheRun();
    void lockedCatalogueEndsTheRunAtOnce();
    void closeBoxDoesNothing();
};

// Follows the window through its opening, running and done states, then checks the records field
// by field: facts about the file are rewritten, and what a user may have entered stays.
void TestUpdate::rewritesFactsAndKeepsTheRest()
{
    Update u;
    const QStringList paths = u.catalogue(2);
    frmUpdate *w = u.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("Update tuneVAULT32"));
    QCOMPARE(w->cmdUpdate()->text(), QStringLiteral("Update"));
    QCOMPARE(w->cmdCancelUpdate()->text(), QStringLiteral("E&xit"));
    QVERIFY(w->Label3()->text().isEmpty());
    QCOMPARE(u.host->log, QStringList{"lock"});
    QStringList running;
    // The handler runs inside the click below, once for each record, so it sees the captions as
    // they are in mid-run.
    connect(w, &frmUpdate::recordDone, this, [&](int i) {
        // The three texts go in with one arg() call, which fills their places in one pass; a
        // percent sign in a caption could not be taken for a place marker.
        running << QStringLiteral("%1 %2 %3 %4")
                       .arg(i)
                       .arg(w->windowTitle(), w->cmdCancelUpdate()->text(), w->cmdUpdate()->isEnabled() ? "on" : "off");
    });
    w->cmdUpdate()->click();
    // The title keeps the total of 2 throughout the run; the count that goes down is in Label3,
    // which ends at 0.
    QCOMPARE(running, QStringList({"1 updating 2 records &Cancel off", "2 updating 2 records &Cancel off"}));
    QCOMPARE(w->windowTitle(), QStringLiteral("updating done"));
    QCOMPARE(w->Label3()->text(), QStringLiteral("updating 0 records"));
    QCOMPARE(w->cmdCancelUpdate()->text(), QStringLiteral("E&xit"));
    QVERIFY(w->cmdUpdate()->isEnabled());
    QCOMPARE(w->prgUpdate()->value(), 0);
    QVERIFY(!tv::shared().bUpdateMode);
    for (const QString &p : paths) {
        const QVariantMap r = u.record(p);
        QCOMPARE(r.value("Tempo").toInt(), 120);  // rewritten
        QCOMPARE(r.value("NumberOfTracks").toInt(), 1);
        // The stored size was 1, so anything larger can have come only from the file itself.
        QVERIFY(r.value("FileSize").toInt() > 1);
        QCOMPARE(r.value("Title").toString(), QStringLiteral("Old title"));  // never changed
        QCOMPARE(r.value("Author").toString(), QStringLiteral("Someone"));
        QCOMPARE(r.value("Comments").toString(), QStringLiteral("kept"));
        QCOMPARE(r.value("StyleID").toInt(), u.styleId);
        QCOMPARE(r.value("ClassID").toInt(), u.classId);
        QCOMPARE(r.value("LongName").toString(), p);
        QCOMPARE(r.value("DiskVolume").toString(), QStringLiteral("OLDDISK"));
    }
    // The run edits records in place and must add none.
    QCOMPARE(u.storedNames().size(), 2);
    // Pressed again: walks the set from its first record.
    running.clear();
    w->cmdUpdate()->click();
    QCOMPARE(running.size(), 2);
    Update::close(w);
    // Two runs leave no entries between "lock" and "unlock": the main window stays locked from
    // opening to closing and is reread after it is unlocked.
    QCOMPARE(u.host->log, QStringList({"lock", "unlock", "refresh"}));
}

// The middle one of three files is removed, so the records on both sides of it show that the walk
// passes over the gap.
void TestUpdate::missingFileIsLoggedAndViewerOpensOnClosing()
{
    Update u;
    const QStringList paths = u.catalogue(3);
    QVERIFY(QFile::remove(paths.at(1)));
    frmUpdate *w = u.open();
    w->cmdUpdate()->click();
    QCOMPARE(u.record(paths.at(0)).value("Tempo").toInt(), 120);
    QCOMPARE(u.record(paths.at(1)).value("Tempo").toInt(), 99);  // keeps its values
    QCOMPARE(u.record(paths.at(2)).value("Tempo").toInt(), 120);
    // The run is over, yet no viewer has been started; that waits for the window to close.
    QVERIFY(u.starter.starts.isEmpty());
    Update::close(w);
    // The entry is followed by one empty line. A run that misses no file writes neither, as
    // allFilesFoundOpensNoViewer checks.
    QCOMPARE(u.logLines(), QStringList({tv::notFoundLine(tv::kUpdateNotFound, paths.at(1)), QString()}));
    QCOMPARE(u.starter.starts.size(), 1);
    QCOMPARE(u.starter.starts.first().args, QStringList{tv::logFilePath()});
    // The flag is down again after closing, once the log has been given to the viewer.
    QVERIFY(!tv::shared().bLogWritten);
}

void TestUpdate::allFilesFoundOpensNoViewer()
{
    Update u;
    u.catalogue(2);
    frmUpdate *w = u.open();
    w->cmdUpdate()->click();
    Update::close(w);
    QVERIFY(u.logText().isEmpty());
    QVERIFY(u.starter.starts.isEmpty());
}

// The "-" row means that no setting is saved at all. A length of 5 is the value catalogue() stored
// and so means "untouched"; 479 is what the device double reports.
void TestUpdate::scanFlag_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("length");
    QTest::newRow("absent") << "-" << 5;
    QTest::newRow("0") << "0" << 5;
    QTest::newRow("1") << "1" << 479;
}

void TestUpdate::scanFlag()
{
    QFETCH(QString, setting);
    QFETCH(int, length);
    Update u;
    // The setting is saved before the window is opened, so it is in place whenever the run comes
    // to read it.
    if (setting != QLatin1String("-"))
        tv::saveSetting(tv::key::ScanFlag, setting);
    const QStringList paths = u.catalogue(1);
    // Set for every row, so "absent" and "0" prove that the device's answer is not used, rather
    // than that there was none.
    u.device.lengthToReport = 479;
    frmUpdate *w = u.open();
    w->cmdUpdate()->click();
    QCOMPARE(u.record(paths.first()).value("Length").toInt(), length);
    // Length and LengthTime must change together: 5 stays with 0:00:05, and 479 goes with 0:01:00.
    QCOMPARE(u.record(paths.first()).value("LengthTime").toDateTime().time(),
             length == 5 ? QTime(0, 0, 5) : QTime(0, 1, 0));
    Update::close(w);
}

void TestUpdate::cancelAfterTheSecondOfTen()
{
    Update u;
    const QStringList paths = u.catalogue(10);
    frmUpdate *w = u.open();
    // The click comes from within the run, while the button reads "&Cancel". The second record is
    // already done by then, so 2 of 10 are rewritten and 8 are left.
    connect(w, &frmUpdate::recordDone, this, [&](int i) {
        if (i == 2)
            w->cmdCancelUpdate()->click();
    });
    w->cmdUpdate()->click();
    QCOMPARE(w->Label3()->text(), QStringLiteral("updating 8 records"));
    QCOMPARE(w->windowTitle(), QStringLiteral("updating done"));
    int unchanged = 0;
    // Each comparison adds 1 or 0. The total alone would not say which records were left, so the
    // first two are checked as well.
    for (const QString &p : paths)
        unchanged += u.record(p).value("Tempo").toInt() == 99;
    QCOMPARE(unchanged, 8);
    QCOMPARE(u.record(paths.at(0)).value("Tempo").toInt(), 120);
    QCOMPARE(u.record(paths.at(1)).value("Tempo").toInt(), 120);
    Update::close(w);
}

void TestUpdate::emptyFoundSetCannotRun()
{
    Update u;
    u.catalogue(1);
    // A second search replaces the one made in catalogue(); no record has a comment that begins
    // with "nothing".
    u.host->find(QStringLiteral("[Comments] like 'nothing*'"));
    QCOMPARE(u.host->currentRecordset()->RecordCount(), 0);
    frmUpdate *w = u.open();
    QVERIFY(!w->cmdUpdate()->isEnabled());
    // Called directly because a click on a disabled button does nothing. Both methods must
    // themselves cope with an empty set, and the unchanged title shows that no run began.
    w->cmdUpdate_Click();
    w->UpdateMidi_Init();
    QCOMPARE(w->windowTitle(), QStringLiteral("Update tuneVAULT32"));
    QVERIFY(u.prompts.messageTexts().isEmpty());
    Update::close(w);
}

void TestUpdate::recordWithoutPathEndsTheRun()
{
    Update u;
    // Added before the song, so the walk meets it first. It has no LongName, but its comment
    // "kept" brings it into the found set.
    u.addRecords({{{"Comments", "kept"}, {"Tempo", 99}}});
    const QStringList paths = u.catalogue(1);
    frmUpdate *w = u.open();
    w->cmdUpdate()->click();
    // The message is the error text followed by the place it came from in brackets, and it is
    // shown once.
    QCOMPARE(u.prompts.messageTexts(), QStringList{"Invalid use of Null( modTuneVault.(Allgemein)_UpdateMidi_Init)"});
    QCOMPARE(u.record(paths.first()).value("Tempo").toInt(), 99);  // the run ended before it
    // An error must still lead to the done state; otherwise the button would stay on "&Cancel" and
    // the update flag would stay up.
    QCOMPARE(w->windowTitle(), QStringLiteral("updating done"));
    QCOMPARE(w->cmdCancelUpdate()->text(), QStringLiteral("E&xit"));
    QVERIFY(!tv::shared().bUpdateMode);
    Update::close(w);
}

// Another process holds the catalogue past the busy timeout: the first record that cannot be
// written ends the run with one message, not one wait and one message for every record.
void TestUpdate::lockedCatalogueEndsTheRunAtOnce()
{
    // Declared first, so that the short timeout holds for the connections opened below and ends
    // after they are gone.
    const tv::test::ShortBusyTimeout busy;
    Update u;
    const QStringList paths = u.catalogue(10);
    tv::DatabasePtr holder = tv::Database::open(u.RunsFixture::catalogue.path());
    holder->BeginTrans();
    // No comment equals 'nothing', so no record is deleted, but a write statement in an open
    // transaction takes SQLite's write lock and holds it until the rollback.
    holder->Execute(QStringLiteral("DELETE * FROM tabData WHERE [Comments] = 'nothing';"));
    frmUpdate *w = u.open();
    int done = 0;
    connect(w, &frmUpdate::recordDone, this, [&](int) { ++done; });
    w->cmdUpdate()->click();
    // The lock is given up once the run is over and before the records are read back.
    holder->Rollback();
    holder.reset();
    QCOMPARE(u.prompts.messageTexts(),
             QStringList{QStringLiteral(
                 "Couldn't use the catalogue; it is currently locked by another program or process."
                 " \u2013 1 of the files shown were not stored( modTuneVault.(Allgemein)_UpdateMidi_Init)")});
    // recordDone is not sent for a record that could not be written, so it is the message that
    // counts the 1 file.
    QCOMPARE(done, 0);
    for (const QString &p : paths)
        QCOMPARE(u.record(p).value("Tempo").toInt(), 99);
    QCOMPARE(w->windowTitle(), QStringLiteral("updating done"));
    QCOMPARE(w->cmdCancelUpdate()->text(), QStringLiteral("E&xit"));
    QVERIFY(!tv::shared().bUpdateMode);
    Update::close(w);
}

void TestUpdate::closeBoxDoesNothing()
{
    Update u;
    u.catalogue(1);
    // A QPointer becomes null when its window is deleted, so the same variable can show that the
    // window survives the close box and later that it is gone.
    QPointer<frmUpdate> w = u.open();
    QVERIFY(!w->close());
    // Had close() been accepted and a deletion posted, it would take place here and the next check
    // would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w && w->isVisible());
    QVERIFY(tv::shared().bProcessActive);
    Update::close(w);
    QVERIFY(!w);
    QVERIFY(!tv::shared().bProcessActive);
}

// The windows under test need a full application object, which this macro creates. The generated
// moc code is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
