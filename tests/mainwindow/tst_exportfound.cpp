// Exporting the shown records from the File menu: the found set in its shown order, CSV (with
// a byte-order mark), a spreadsheet workbook or M3U by the file chosen, when the entry is available, and a cancelled export that leaves no
// file behind (nor touches one that was there).

#include "support/mainfixture.h"

#include "support/csvreader.h"
#include "support/fakevolumelookup.h"
#include "support/midibuilder.h"
#include "support/mounttable.h"
#include "support/progresscancel.h"
#include "support/xlsxreader.h"

#include "desktop/sessionclose.h"

#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

using namespace tv;
using tv::test::MainFixture;

namespace {

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";

// The rows of a CSV file the window wrote: after the byte-order mark that tells spreadsheets
// it is UTF-8 (none when the mark is missing).
QList<QStringList> csvFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith(kByteOrderMark)) {
        qWarning("no byte-order mark at the start of %s", qPrintable(path));
        return {};
    }
    return test::csvRows(bytes.mid(kByteOrderMark.size()));
}

// Adds to the main fixture an output folder that starts empty and goes away with the fixture.
// Since nothing else writes there, a listing of it shows exactly what an export left behind.
struct ExportFixture : MainFixture {
    QTemporaryDir out;
    QString file(const QString &name) const { return out.filePath(name); }
    // n songs "Song 0" ... in one transaction.
    void addSongs(int n) const
    {
        // Writes through a database object of its own, so the callers run this before they open
        // the window. The single transaction spares thousands of inserts a commit each.
        DatabasePtr db = Database::open(catalogue);
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        db->BeginTrans();
        for (int i = 0; i < n; ++i)
            test::TempCatalogue::addSong(*rs, QStringLiteral("Song %1").arg(i));
        db->CommitTrans();
    }

    // Searches as a user would: enter find mode, type the criterion into the title box, run. The
    // order matters, because the box takes criteria just while find mode is on. The window is left
    // on the found set.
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
    void workbookKeepsTheValues();
    void workbookRefusesATextNoCellHolds();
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
    QCOMPARE(f.prompts.count(), 1);  // the dialog only: no error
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

// A workbook chosen by its extension: the values as stored, read back by a reader written
// elsewhere; the save dialog offers it after the formats it offered before.
void TestExportFound::workbookKeepsTheValues()
{
    ExportFixture f;
    QVariantMap bond = MainFixture::song(QStringLiteral("007"), QStringLiteral("=HYPERLINK(\"https://example.org/\")"),
                                         120);
    bond[QStringLiteral("CopyrightNotice")] = QStringLiteral("=SUM(A1:A2)");
    bond[QStringLiteral("Comments")] = QStringLiteral("Größe Ärger");
    bond[QStringLiteral("LastDate")] = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    bond[QStringLiteral("LengthTime")] = QDateTime(QDate(1899, 12, 30), QTime(0, 2, 5));
    f.addRecords({bond, MainFixture::song(QStringLiteral("Rock"))});
    auto w = f.open();
    w->show();
    ExportFixture::find(*w, QStringLiteral("007"));
    f.prompts.clear();
    f.prompts.answerText(f.file(QStringLiteral("found.xlsx")));
    w->menuEntry(menu::FileExportFound)->trigger();
    QCOMPARE(f.prompts.count(), 1);  // the dialog only: no error
    QCOMPARE(f.prompts.last().filter,
             QStringLiteral("CSV-Files (*.csv)|*.csv|Playlists (*.m3u)|*.m3u;*.m3u8|UTF-8 playlists (*.m3u8)|*.m3u8"
                            "|Excel workbooks (*.xlsx)|*.xlsx"));

    const test::Workbook book = test::readXlsx(f.file(QStringLiteral("found.xlsx")));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets.size(), 1);
    const QList<QList<test::XlsxCell>> &rows = book.sheets[0].rows;
    QCOMPARE(rows.size(), 2);  // the header and the found record
    QStringList header;
    for (const test::XlsxCell &c : rows[0])
        header << c.value;
    auto cell = [&](const char *field) { return rows[1].value(int(header.indexOf(QLatin1String(field)))); };
    const QList<std::pair<const char *, QStringList>> expected = {
        {"Title", {"text", "007"}},
        {"Author", {"text", "=HYPERLINK(\"https://example.org/\")"}},
        {"CopyrightNotice", {"text", "=SUM(A1:A2)"}},
        {"Comments", {"text", "Größe Ärger"}},
        {"Tempo", {"int", "120"}},
        {"LastDate", {"datetime", "2001-02-03T04:05:06"}},
        {"LengthTime", {"time", "00:02:05"}},
        {"Style", {"empty", ""}},
    };
    for (const auto &[field, kindAndValue] : expected)
        QCOMPARE(QStringList({cell(field).kind, cell(field).value}), kindAndValue);
}

// A comment longer than a spreadsheet cell holds: the export fails with its reason and leaves
// no file, rather than a workbook with the text cut.
void TestExportFound::workbookRefusesATextNoCellHolds()
{
    ExportFixture f;
    QVariantMap song = MainFixture::song(QStringLiteral("Long"));
    song[QStringLiteral("Comments")] = QString(40000, QLatin1Char('x'));
    f.addRecords({song});
    auto w = f.open();
    w->show();
    f.prompts.clear();
    f.prompts.answerText(f.file(QStringLiteral("long.xlsx")));
    w->menuEntry(menu::FileExportFound)->trigger();
    const QStringList messages = f.prompts.messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QLatin1String("Comments")) && messages.first().contains(QLatin1String("32767")),
             qPrintable(messages.first()));
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files), QStringList());
}

void TestExportFound::playlistOfTheSongsAtHand()
{
    ExportFixture f;
    QTemporaryDir music;
    QVERIFY(test::midi::writeFile(music.filePath(QStringLiteral("here.mid")), test::midi::shortSong()));
    if (!test::mountTableHolds(music.path()))
        QSKIP(test::g_noMountHolds);
    test::FakeVolumeLookup volumes(QStringLiteral("STICK"));  // every mount is "STICK" here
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
                 QStringList{QStringLiteral(
                     "3 of 3 songs left out of the playlist: 3 because their disk is not connected now.")});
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
    w->p_MenuCommand(menu::EditRecord);  // editing a record
    QVERIFY(!entry->isEnabled());
    w->p_MenuCommand(menu::UndoEdit);
    QVERIFY(entry->isEnabled());
    w->p_MenuCommand(menu::FindActivate);  // find mode waits for criteria
    QVERIFY(!entry->isEnabled());
    MainFixture::type(w->txtFields(0), QStringLiteral("Pop"));
    w->p_MenuCommand(menu::FindRun);
    QVERIFY(entry->isEnabled());  // the found set
    w->setProcessWindowOpen(true);
    QVERIFY(!entry->isEnabled());
    w->setProcessWindowOpen(false);
    QVERIFY(entry->isEnabled());
}

void TestExportFound::cancelLeavesNoFileBehind()
{
    ExportFixture f;
    f.addSongs(12000);  // enough for the progress dialog
    auto w = f.open();
    w->show();
    const QString fresh = f.file(QStringLiteral("new.csv"));
    const QString kept = f.file(QStringLiteral("kept.csv"));
    QFile old(kept);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("what was there\n");
    old.close();

    for (const QString &path : {fresh, kept}) {
        f.prompts.clear();
        f.prompts.answerText(path);
        QVERIFY(test::cancelProgress(w.get(), [&] { w->menuEntry(menu::FileExportFound)->trigger(); }));
        QCOMPARE(f.prompts.count(), 1);  // Cancel is no error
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
    f.addSongs(12000);  // enough for the progress dialog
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
            beginSessionEnd(w.get());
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

// Supplies a main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestExportFound)
#include "tst_exportfound.moc"
