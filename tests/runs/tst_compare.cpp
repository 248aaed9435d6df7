// The compare of the found records with the disk: exactly the missing files in the log, the
// viewer on closing, Cancel, the window's states, an empty found set, a log that cannot be
// written.

#include "runwindows/compare.h"

#include "runsfixture.h"
#include "support/longpath.h"

#include <QProgressBar>
#include <QPushButton>

using tv::frmCompare;
using tv::test::RunsFixture;
using tv::test::RunsHost;

namespace {

struct Compare : RunsFixture {
    // Null until catalogue() builds it, and open() dereferences it, so every test calls
    // catalogue() first.
    std::unique_ptr<RunsHost> host;

    // n songs catalogued and found by a search (every one of them); a few other records that
    // the search leaves out.
    QStringList catalogue(int n)
    {
        QStringList paths;
        QList<QVariantMap> records;
        for (int i = 0; i < n; ++i) {
            paths << song(QStringLiteral("s%1.mid").arg(i));
            records << QVariantMap{{"LongName", paths.last()}, {"DiskVolume", "MUSIC1"}, {"Author", "found"}};
        }
        // No file is made for this record. A compare that walked the whole catalogue instead of
        // the found set would log it as missing and break the exact log checks.
        records << QVariantMap{{"LongName", songs.filePath("not found by the search.mid")}, {"Author", "other"}};
        addRecords(records);
        // Built once the records are stored, so that the search below meets them. The base's
        // catalogue needs its qualifier because this method hides it.
        host = std::make_unique<RunsHost>(RunsFixture::catalogue.path());
        host->find(QStringLiteral("[Author] like 'found*'"));
        return paths;
    }
    frmCompare *open() { return tv::openCompareWindow(*host); }
    static void close(frmCompare *w)
    {
        // With no run going on, this button reads Exit and closes the window. No event loop
        // follows in the test, so deferred deletions are delivered by hand; w must not be used
        // afterwards.
        w->cmdCancelCompare()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

class TestCompare : public QObject {
    Q_OBJECT
private slots:
    void twoMissingOfFive();
    void allPresentWritesNothing();
    void cancelStopsAfterTheRecordInHand();
    void emptyFoundSetCannotRun();
    void logThatCannotBeWritten();
    void lookupFailureLoggedWithItsReason_data();
    void lookupFailureLoggedWithItsReason();
};

void TestCompare::twoMissingOfFive()
{
    Compare c;
    const QStringList paths = c.catalogue(5);
    // One file from the middle and the last one: the run has to carry on past a missing file and
    // still reach the end.
    QVERIFY(QFile::remove(paths.at(1)));
    QVERIFY(QFile::remove(paths.at(4)));
    const QVariantList before = c.stored(QStringLiteral("FileSize"));
    frmCompare *w = c.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("Compare tuneVAULT32 "));
    QCOMPARE(w->cmdCompare()->text(), QStringLiteral("C&ompare"));
    QCOMPARE(w->cmdCancelCompare()->text(), QStringLiteral("E&xit"));
    QStringList running;
    // Emitted while the click below is still running, so the lambda catches the title and button
    // text in mid-run. Records count from 1.
    connect(w, &frmCompare::recordDone, this, [&](int i) {
        running << QStringLiteral("%1 %2 %3").arg(i).arg(w->windowTitle(), w->cmdCancelCompare()->text());
    });
    w->cmdCompare()->click();
    QCOMPARE(running.size(), 5);
    QCOMPARE(running.first(), QStringLiteral("1 comparing 5 records &Cancel"));
    QCOMPARE(w->windowTitle(), QStringLiteral("comparing done"));
    QCOMPARE(w->cmdCancelCompare()->text(), QStringLiteral("E&xit"));
    QVERIFY(w->cmdCompare()->isEnabled());
    QCOMPARE(w->prgCompare()->value(), 0);
    const QStringList expected = {tv::notFoundLine(tv::kCompareNotFound, paths.at(1)),
                                  tv::notFoundLine(tv::kCompareNotFound, paths.at(4))};
    QCOMPARE(c.logLines(), expected);
    // The expected lines come from the program's own notFoundLine(), so a changed wording would
    // pass the comparison above; these two checks pin the literal prefix and the path at the end.
    QVERIFY(expected.first().startsWith(QStringLiteral("COMPARE - FILE NOT FOUND: ")));
    QVERIFY(expected.first().endsWith(QStringLiteral(", ") + paths.at(1)));
    QVERIFY(c.starter.starts.isEmpty());
    Compare::close(w);
    // Closing after a run with missing files ends its log entries with an empty line and starts
    // the viewer once, with the log's path as its only argument.
    QCOMPARE(c.logLines(), expected + QStringList{QString()});
    QCOMPARE(c.starter.starts.size(), 1);
    QCOMPARE(c.starter.starts.first().args, QStringList{tv::logFilePath()});
    QCOMPARE(c.stored(QStringLiteral("FileSize")), before);  // no record changed
    // One lock and one unlock span all five records, and a single refresh follows.
    QCOMPARE(c.host->log, QStringList({"lock", "unlock", "refresh"}));
}

void TestCompare::allPresentWritesNothing()
{
    Compare c;
    c.catalogue(3);
    frmCompare *w = c.open();
    w->cmdCompare()->click();
    Compare::close(w);
    // With nothing missing, closing adds not even the empty line.
    QVERIFY(c.logText().isEmpty());
    QVERIFY(c.starter.starts.isEmpty());
}

void TestCompare::cancelStopsAfterTheRecordInHand()
{
    Compare c;
    const QStringList paths = c.catalogue(6);
    // With all six files gone, each compared record leaves one line, so the number of lines tells
    // how far the run got.
    for (const QString &p : paths)
        QFile::remove(p);
    frmCompare *w = c.open();
    connect(w, &frmCompare::recordDone, this, [&](int i) {
        if (i == 2)
            w->cmdCancelCompare()->click();
    });
    w->cmdCompare()->click();
    // Counted before closing, which would add the empty line. Record 2 was already logged when its
    // signal came; records 3 to 6 are never reached.
    QCOMPARE(c.logLines().size(), 2);
    QVERIFY(c.logLines().at(1).endsWith(paths.at(1)));
    QCOMPARE(w->windowTitle(), QStringLiteral("comparing done"));
    Compare::close(w);
}

void TestCompare::emptyFoundSetCannotRun()
{
    Compare c;
    c.catalogue(1);
    // Replaces the found set with an empty one, though the catalogue still holds records.
    c.host->find(QStringLiteral("[Author] like 'nobody*'"));
    frmCompare *w = c.open();
    QVERIFY(!w->cmdCompare()->isEnabled());
    // A click on a disabled button does nothing, so both functions are called directly: they too
    // must leave an empty set alone, as the unchanged title shows.
    w->cmdCompare_Click();
    w->UpdCompare_Init();
    QCOMPARE(w->windowTitle(), QStringLiteral("Compare tuneVAULT32 "));
    Compare::close(w);
    QVERIFY(c.logText().isEmpty());
}

void TestCompare::logThatCannotBeWritten()
{
    Compare c;
    const QStringList paths = c.catalogue(3);
    // Gives the run a line to write; without a missing file the log stays empty. The dangling link
    // below makes opening fail even for root, whom file permissions would not stop.
    QFile::remove(paths.at(0));
    // the log leads into a folder that is not there
    QVERIFY(QFile::link(tv::logFilePath() + QStringLiteral(".gone/tuneVAULT.log"), tv::logFilePath()));
    frmCompare *w = c.open();
    w->cmdCompare()->click();
    QCOMPARE(c.prompts.count(), 1);
    QVERIFY2(c.prompts.last().text.endsWith(QStringLiteral("( modTuneVault.UpdCompare_Init)")),
             qPrintable(c.prompts.last().text));
    QCOMPARE(c.prompts.last().icon, tv::Icon::None);
    // The failed run leaves the window as a completed one does, ready to be closed.
    QCOMPARE(w->windowTitle(), QStringLiteral("comparing done"));
    QCOMPARE(w->cmdCancelCompare()->text(), QStringLiteral("E&xit"));
    Compare::close(w);
}

void TestCompare::lookupFailureLoggedWithItsReason_data()
{
    // Files the system cannot look up by their path may well be there: they are not missing.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Linux limits a path to 4096 bytes including the terminating null, so this one is a byte too
    // long for a single call.
    QTest::newRow("an existing file of a 4096-byte path") << "long"
                                                          << "File name too long";
    QTest::newRow("a loop of links") << "loop"
                                     << "Too many levels of symbolic links";
}

void TestCompare::lookupFailureLoggedWithItsReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Compare c;
    QString path;
    if (kind == QLatin1String("long")) {
        path = tv::test::makeFileAtPathLimit(c.root(), QStringLiteral("s.mid"), QByteArray("MThd"));
        QVERIFY(!path.isEmpty());
    } else {
        // The link points to itself, so any path through it fails to resolve.
        QVERIFY(QFile::link(c.songs.filePath("loop"), c.songs.filePath("loop")));
        path = c.songs.filePath("loop/s.mid");
    }
    const QStringList present = c.catalogue(1);
    c.addRecords({QVariantMap{{"LongName", path}, {"DiskVolume", "MUSIC1"}, {"Author", "found"}}});
    // The host made by catalogue() ran its search before the extra record was added; a new one
    // searches again and finds both. The song that is present must add no line.
    c.host = std::make_unique<RunsHost>(c.RunsFixture::catalogue.path());
    c.host->find(QStringLiteral("[Author] like 'found*'"));
    frmCompare *w = c.open();
    w->cmdCompare()->click();
    // For the loop row the line begins "COMPARE - FILE NOT CHECKED (Too many levels of symbolic
    // links): ".
    const QStringList expected = {tv::notFoundLine(tv::kCompareNotChecked + "(" + reason + "): ", path)};
    QCOMPARE(c.logLines(), expected);
    QVERIFY(expected.first().startsWith(QStringLiteral("COMPARE - FILE NOT CHECKED (")));
    Compare::close(w);
}

QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
