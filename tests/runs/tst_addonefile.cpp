// Adding one song file: the dialog, the volume check of the file's disk, the question, the
// duplicate message, bScanFlag as the last run left it, the main window re-read.

#include "midi/addonefile.h"
#include "midi/volumecheck.h"
#include "runwindows/winseek.h"

#include "runsfixture.h"
#include "support/fakesequencer.h"

#include <QPushButton>

using tv::test::RunsFixture;
using tv::test::RunsHost;

namespace {

// The base class is built before host, so the catalogue exists when host opens it by path; at the
// end host closes its data source before the catalogue goes. Each test function makes its own Add
// and so starts with an empty catalogue.
struct Add : RunsFixture {
    RunsHost host{catalogue.path()};
    tv::test::FakeSequencer device;

    // AddOneFile with the dialog choosing path and the question answered.
    void add(const QString &path, tv::Answer save = tv::Answer::Yes)
    {
        // Both answers are queued before the call, in the order they are asked for. A test that
        // expects a refusal before the question queues only the path and calls AddOneFile itself.
        prompts.answerText(path);
        prompts.answer(save);
        tv::AddOneFile(host, &device);
    }
};

}  // namespace

class TestAddOneFile : public QObject {
    Q_OBJECT
private slots:
    void dialogAndQuestion();
    void cancelledDialogDoesNothing();
    void diskWithoutNameAddsNothing_data();
    void diskWithoutNameAddsNothing();
    void answeringNoAddsNothingAndReadsNothing();
    void sameFileTwice();
    void scanFlagAsTheLastRunLeftIt();
};

void TestAddOneFile::dialogAndQuestion()
{
    Add a;
    const QString song = a.song("pop/a.mid", "Hit");
    a.add(song);
    QCOMPARE(a.prompts.count(), 2);
    const auto dlg = a.prompts.asks().at(0);
    QCOMPARE(dlg.kind, tv::ScriptedPrompts::Kind::OpenFile);
    QCOMPARE(dlg.title, QStringLiteral("tuneVAULT32 new record"));
    QCOMPARE(dlg.defaultExt, QStringLiteral("mid"));
    QCOMPARE(dlg.filter,
             QStringLiteral("Midi Files (*.mid)|*.mid|Riff Midi (*.rmi)|*.rmi|Voyetra Orchestrator (*.orc)|*.orc"));
    const auto q = a.prompts.asks().at(1);
    QCOMPARE(q.text, QStringLiteral("Save new record?"));
    QCOMPARE(q.title, QStringLiteral("tuneVAULT32 Add new record"));
    QCOMPARE(q.buttons, tv::Buttons::YesNo);
    QCOMPARE(q.icon, tv::Icon::Question);
    // The disk is looked up from the file itself.
    QCOMPARE(a.volumes.asked(), QStringList{song});
    // record() opens the catalogue anew, so this is what was stored, not what host's recordset
    // holds.
    const QVariantMap r = a.record(song);
    QCOMPARE(r.value("Title").toString(), QStringLiteral("Hit"));
    QCOMPARE(r.value("DiskVolume").toString(), QStringLiteral("MUSIC1"));
    // The host re-reads first and checks the form after. No "lock" appears, as a single add does
    // not call setProcessWindowOpen.
    QCOMPARE(a.host.log, QStringList({"refresh", "check"}));
    QCOMPARE(a.host.currentRecordset()->RecordCount(), 1);
}

void TestAddOneFile::cancelledDialogDoesNothing()
{
    Add a;
    a.prompts.cancel();
    tv::AddOneFile(a.host, &a.device);
    // The file dialog was the only prompt: cancelling ends the add before the disk is looked up.
    QCOMPARE(a.prompts.count(), 1);
    QVERIFY(a.volumes.asked().isEmpty());
    QVERIFY(a.host.log.isEmpty());
}

void TestAddOneFile::diskWithoutNameAddsNothing_data()
{
    // error 0 means that the lookup works but gives an empty label; other values are set as the
    // lookup's error.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::newRow("no label") << 0 << tv::kNoVolumeMessage << int(tv::Icon::Exclamation);
    QTest::newRow("not ready") << 71 << "Drive not ready" << int(tv::Icon::Critical);
    QTest::newRow("gone") << 68 << "Drive not ready" << int(tv::Icon::Critical);
}

void TestAddOneFile::diskWithoutNameAddsNothing()
{
    QFETCH(int, error);
    QFETCH(QString, message);
    QFETCH(int, icon);
    Add a;
    // An earlier check on another disk succeeded.
    a.add(a.song("labelled/first.mid"));
    QCOMPARE(a.storedNames().size(), 1);
    // In a folder of its own, so that the label or error can be set for stick alone.
    const QString other = a.song("stick/b.mid");
    if (error)
        a.volumes.setError(a.songs.filePath("stick"), error);
    else
        a.volumes.setLabel(a.songs.filePath("stick"), QString());
    // Drops the first add's prompts, so the check below sees only the second attempt.
    a.prompts.clear();
    a.prompts.answerText(other);
    tv::AddOneFile(a.host, &a.device);
    // One message and nothing else: the save question, which messageTexts would list too, was
    // never reached.
    QCOMPARE(a.prompts.messageTexts(), QStringList{message});
    QCOMPARE(int(a.prompts.last().icon), icon);
    QCOMPARE(a.storedNames().size(), 1);
    // The shared value still names the earlier disk, so a filled sDiskVolume does not show that
    // the latest check succeeded.
    QCOMPARE(tv::shared().sDiskVolume, QStringLiteral("MUSIC1"));
}

void TestAddOneFile::answeringNoAddsNothingAndReadsNothing()
{
    Add a;
    // With the flag set, an accepted file would be measured on the device; the empty device log
    // below shows that No ends the add before that.
    tv::shared().bScanFlag = true;
    const QString song = a.song("a.mid");
    a.add(song, tv::Answer::No);
    QVERIFY(a.storedNames().isEmpty());
    QVERIFY(a.device.log.isEmpty());
    QVERIFY(a.host.log.isEmpty());
}

void TestAddOneFile::sameFileTwice()
{
    Add a;
    const QString song = a.song("a.mid");
    a.add(song);
    a.prompts.clear();
    a.host.log.clear();
    a.add(song);
    // The duplicate is reported only after the question has been answered Yes.
    QCOMPARE(a.prompts.messageTexts(),
             QStringList({"Save new record?", "Dieses Musikstück ist bereits in der Datenbank vorhanden"}));
    QCOMPARE(a.prompts.last().icon, tv::Icon::None);
    QCOMPARE(a.prompts.last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(a.storedNames(), QStringList{song});
    QVERIFY(a.host.log.isEmpty());
}

void TestAddOneFile::scanFlagAsTheLastRunLeftIt()
{
    Add a;
    // Written to the settings only; the shared bScanFlag is left alone, which is why the first add
    // stores no length.
    tv::saveSetting(tv::key::ScanFlag, QStringLiteral("1"));
    a.device.lengthToReport = 479;
    // Right after the start: no playing time, whatever ScanFlag holds.
    const QString first = a.song("one/a.mid");
    a.add(first);
    QVERIFY(a.record(first).value("Length").isNull());
    QVERIFY(a.device.log.isEmpty());
    // A scan run reads the setting; the next single add measures.
    a.song("scanned/s.mid");
    a.prompts.answerText(a.songs.filePath("scanned"));
    QPointer<tv::frmWinSeek> w = tv::BrowseDialog(a.host, &a.device);
    QVERIFY(w);
    w->cmdSearch()->click();
    w->cmdExit()->click();
    // No event loop runs here, so a deleteLater would stay pending; this carries it out before the
    // next add.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Outside the scanned folder, so the run has not catalogued it and it is no duplicate.
    const QString second = a.song("two/b.mid");
    a.add(second);
    // The device's figure is stored unchanged in Length, while LengthTime holds the playing time
    // as a time of day, here one minute.
    QCOMPARE(a.record(second).value("Length").toInt(), 479);
    QCOMPARE(a.record(second).value("LengthTime").toDateTime().time(), QTime(0, 1, 0));
}

// RunsHost owns a QWidget and the scan window's buttons are clicked, so a QApplication is needed.
QTEST_MAIN(TestAddOneFile)
#include "tst_addonefile.moc"
