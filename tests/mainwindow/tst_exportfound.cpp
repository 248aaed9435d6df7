// Exporting the shown records from the File menu: the found set in its shown order, CSV or
// M3U by the file chosen, when the entry is available, and a cancelled export that leaves no
// file behind (nor touches one that was there).

#include "support/mainfixture.h"

#include "support/csvreader.h"
#include "support/fakevolumelookup.h"
#include "support/midibuilder.h"
#include "support/mounttable.h"

#include "desktop/sessionclose.h"

#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

using namespace tv;
using tv::test::MainFixture;

namespace {

QList<QStringList> csvFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? test::csvRows(f.readAll()) : QList<QStringList>();
}

struct ExportFixture : MainFixture {
    QTemporaryDir out;
    QString file(const QString &name) const { return out.filePath(name); }
    // n songs "Song 0" ... in one transaction.
    void addSongs(int n) const
    {
        DatabasePtr db = Database::open(catalogue);
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        db->BeginTrans();
        for (int i = 0; i < n; ++i)
            test::TempCatalogue::addSong(*rs, QStringLiteral("Song %1").arg(i));
        db->CommitTrans();
    }

    static void find(frmtabData &w, const QString &title)
    {
        w.p_MenuCommand(menu::FindActivate);
        type(w.txtFields(0), title);
        w.p_MenuCommand(menu::FindRun);
    }
};

}  // namespace

class TestExportFound : public QObject {
    Q_OBJECT
private slots:
    void exportsTheFoundSetInShownOrder();
    void playlistOfTheSongsAtHand();
    void playlistWithNoDiskConnected();
    void availableOnlyWhenTheShownSetIsStored();
    void cancelLeavesNoFileBehind();
    void sessionEndCancelsTheExport();
};

void TestExportFound::exportsTheFoundSetInShownOrder()
{
    ExportFixture f;
    f.addRecords({MainFixture::song("Pop b", "Ann", 120), MainFixture::song("Rock", "Bob", 90),
                  MainFixture::song("Pop a, live", "Cid", 100), MainFixture::song("Pop c", "Ann", 130)});
    auto w = f.open();
    w->show();
    ExportFixture::find(*w, QStringLiteral("Pop"));
    w->SortField(0, QStringLiteral("Title:"), QStringLiteral("Desc"));
    const QStringList shown = MainFixture::shownTitles(*w);
    QCOMPARE(shown.size(), 3);

    f.prompts.clear();
    f.prompts.answerText(f.file(QStringLiteral("set.csv")));
    w->menuEntry(menu::FileExportFound)->trigger();
    QCOMPARE(f.prompts.count(), 1);   // the dialog only: no error
    const ScriptedPrompts::Ask ask = f.prompts.last();
    QCOMPARE(ask.kind, ScriptedPrompts::Kind::OpenFile);
    QCOMPARE(ask.title, QStringLiteral("tuneVAULT32 Export found records"));
    QCOMPARE(ask.mustExist, false);

    const QList<QStringList> rows = csvFile(f.file(QStringLiteral("set.csv")));
    QCOMPARE(rows.size(), 4);
    const int title = int(rows[0].indexOf(QStringLiteral("Title")));
    QVERIFY(title >= 0);
    QStringList exported;
    for (qsizetype i = 1; i < rows.size(); ++i)
        exported << rows[i].at(title);
    QCOMPARE(exported, shown);
    // The window is as it was: still the found set.
    QCOMPARE(MainFixture::shownTitles(*w), shown);
}

void TestExportFound::playlistOfTheSongsAtHand()
{
    ExportFixture f;
    QTemporaryDir music;
    QVERIFY(test::midi::writeFile(music.filePath(QStringLiteral("here.mid")), test::midi::shortSong()));
    if (!test::mountTableHolds(music.path()))
        QSKIP(test::kNoMountHolds);
    test::FakeVolumeLookup volumes(QStringLiteral("STICK"));   // every mount is "STICK" here
    QVariantMap here = MainFixture::song(QStringLiteral("Here"), QStringLiteral("Ann"));
    here[QStringLiteral("DiskVolume")] = QStringLiteral("STICK");
    here[QStringLiteral("LongName")] = music.filePath(QStringLiteral("here.mid"));
    here[QStringLiteral("LengthTime")] = QDateTime(QDate(1899, 12, 30), QTime(0, 2, 5));
    QVariantMap away = MainFixture::song(QStringLiteral("Away"));
    away[QStringLiteral("DiskVolume")] = QStringLiteral("OTHER DISK");
    f.addRecords({here, away});
    auto w = f.open();
    w->show();
    f.prompts.clear();
    f.prompts.answerText(f.file(QStringLiteral("list.m3u")));
    w->menuEntry(menu::FileExportFound)->trigger();
    QFile list(f.file(QStringLiteral("list.m3u")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(list.readAll()),
             QStringLiteral("#EXTM3U\n#EXTINF:125,Ann - Here\n%1\n").arg(music.filePath(QStringLiteral("here.mid"))));
    // The song left out is told of once the playlist is written.
    QCOMPARE(f.prompts.count(), 2);
    QCOMPARE(f.prompts.last().kind, ScriptedPrompts::Kind::Message);
    QCOMPARE(f.prompts.last().title, QStringLiteral("tuneVAULT32 Export found records"));
    QCOMPARE(f.prompts.last().text,
             QStringLiteral("1 of 2 songs left out of the playlist: 1 because its disk is not connected now."));
}

void TestExportFound::playlistWithNoDiskConnected()
{
    // No disk of the shown songs is mounted: the playlist is its header alone, and the window
    // says that every song was left out and why.
    ExportFixture f;
    QVariantMap a = MainFixture::song(QStringLiteral("One"));
    a[QStringLiteral("DiskVolume")] = QStringLiteral("NOT-MOUNTED-TV");
    QVariantMap b = MainFixture::song(QStringLiteral("Two"));
    b[QStringLiteral("DiskVolume")] = QStringLiteral("NOT-MOUNTED-TV");
    QVariantMap c = MainFixture::song(QStringLiteral("Three"));
    c[QStringLiteral("DiskVolume")] = QStringLiteral("ALSO NOT MOUNTED");
    f.addRecords({a, b, c});
    auto w = f.open();
    w->show();
    for (const QString &name : {QStringLiteral("none.m3u"), QStringLiteral("none.m3u8")}) {
        f.prompts.clear();
        f.prompts.answerText(f.file(name));
        w->menuEntry(menu::FileExportFound)->trigger();
        QFile list(f.file(name));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), QByteArray("#EXTM3U\n"));
        QCOMPARE(f.prompts.messageTexts(),
                 QStringList{QStringLiteral("3 of 3 songs left out of the playlist: 3 because their disk is not connected now.")});
    }
    // The save dialog offers a UTF-8 playlist by its own name too.
    QVERIFY(f.prompts.asksOf(ScriptedPrompts::Kind::OpenFile).first().filter.contains(QLatin1String("|*.m3u8")));
}

void TestExportFound::availableOnlyWhenTheShownSetIsStored()
{
    ExportFixture f;
    f.addRecords({MainFixture::song("Pop"), MainFixture::song("Rock")});
    auto w = f.open();
    w->show();
    QAction *entry = w->menuEntry(menu::FileExportFound);
    QVERIFY(entry->isEnabled());
    w->p_MenuCommand(menu::EditRecord);   // editing a record
    QVERIFY(!entry->isEnabled());
    w->p_MenuCommand(menu::UndoEdit);
    QVERIFY(entry->isEnabled());
    w->p_MenuCommand(menu::FindActivate);   // find mode waits for criteria
    QVERIFY(!entry->isEnabled());
    MainFixture::type(w->txtFields(0), QStringLiteral("Pop"));
    w->p_MenuCommand(menu::FindRun);
    QVERIFY(entry->isEnabled());   // the found set
    w->setProcessWindowOpen(true);
    QVERIFY(!entry->isEnabled());
    w->setProcessWindowOpen(false);
    QVERIFY(entry->isEnabled());
}

void TestExportFound::cancelLeavesNoFileBehind()
{
    ExportFixture f;
    f.addSongs(12000);   // enough for the progress dialog
    auto w = f.open();
    w->show();
    const QString fresh = f.file(QStringLiteral("new.csv"));
    const QString kept = f.file(QStringLiteral("kept.csv"));
    QFile old(kept);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("what was there\n");
    old.close();

    for (const QString &path : {fresh, kept}) {
        bool sawProgress = false;
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (auto *p = w->findChild<QProgressDialog *>(); p && p->isVisible() && p->value() > 0) {
                sawProgress = true;
                p->cancel();
            }
        });
        cancel.start(0);
        f.prompts.clear();
        f.prompts.answerText(path);
        w->menuEntry(menu::FileExportFound)->trigger();
        cancel.stop();
        QVERIFY(sawProgress);
        QCOMPARE(f.prompts.count(), 1);   // Cancel is no error
    }
    QVERIFY(!QFile::exists(fresh));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("what was there\n"));
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.csv")});
}

// The end of the session while an export runs: its progress dialog ends as its close box
// ends it, with Cancel, so the export stops and leaves no file behind.
void TestExportFound::sessionEndCancelsTheExport()
{
    ExportFixture f;
    f.addSongs(12000);   // enough for the progress dialog
    auto w = f.open();
    w->show();
    const QString path = f.file(QStringLiteral("ending.csv"));
    resetSessionEnd();
    const bool running = shared().bRunning;
    bool ended = false;
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, [&] {
        if (auto *p = w->findChild<QProgressDialog *>(); !ended && p && p->isVisible() && p->value() > 0) {
            ended = true;
            BeginSessionEnd(w.get());
        }
    });
    end.start(0);
    f.prompts.answerText(path);
    w->menuEntry(menu::FileExportFound)->trigger();
    end.stop();
    resetSessionEnd();
    shared().bRunning = running;
    QVERIFY(ended);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(TestExportFound)
#include "tst_exportfound.moc"
