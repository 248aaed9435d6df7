// The File menu's catalogue entries through the real window and real catalogue files: a new
// empty catalogue and another one opened become DatabaseName and are shown as at start-up, a
// file that is no catalogue is refused as at start-up, a backup holds what the journal holds
// and a cancelled one leaves nothing, also of a catalogue the window holds in exclusive use; the
// entries are off where another activity forbids them, end find mode first, and the status bar
// names the open catalogue.

#include "support/mainfixture.h"

#include "app/errorbox.h"
#include "desktop/errorreport.h"
#include "catalogue/privateindex.h"
#include "support/clirun.h"
#include "support/progresscancel.h"
#include "support/testmounts.h"

#include <QLabel>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace tv;
using tv::test::MainFixture;

namespace {

// The window's catalogue on a FUSE pass-through of its folder, which the window then holds in
// exclusive use: on a file system without shared memory maps ("direct-io") or on a network share
// ("sshfs"). Empty when the machine cannot mount it (why: *skip).
QString catalogueInExclusiveUse(MainFixture &f, const QString &kind, const QString &mountPoint,
                                std::unique_ptr<test::FuseShare> *share, QString *skip)
{
    const bool direct = kind == QLatin1String("direct-io");
    QStringList options{QStringLiteral("--writable")};
    if (direct)
        options << QStringLiteral("--direct-io");
    *share = std::make_unique<test::FuseShare>(QFileInfo(f.catalogue).absolutePath(), mountPoint,
                                               QStringLiteral("nas:/music"), direct ? QStringLiteral("tvtest") : kind,
                                               options);
    if (!(*share)->mounted()) {
        *skip = (*share)->skipReason();
        return QString();
    }
    const QString path = mountPoint + QLatin1Char('/') + QFileInfo(f.catalogue).fileName();
    saveSetting(key::DatabaseName, path);
    return path;
}

const int kCatalogueEntries[] = {menu::FileNewCatalogue, menu::FileOpenCatalogue, menu::FileBackupCatalogue};

// Records of tabData in the catalogue file at path, as another connection sees them.
int recordsIn(const QString &path)
{
    DatabasePtr db = Database::open(path, true);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    const int n = rs->RecordCount();
    rs->Close();
    db->Close();
    return n;
}

// n songs in one transaction, each with a comment of comment characters.
void addSongs(const QString &path, int n, int comment = 0, const QString &prefix = QStringLiteral("Song"))
{
    DatabasePtr db = Database::open(path);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    db->BeginTrans();
    for (int i = 0; i < n; ++i) {
        QVariantMap song = test::TempCatalogue::songRecord(QStringLiteral("%1 %2").arg(prefix).arg(i));
        if (comment)
            song.insert(QStringLiteral("Comments"), QString(comment, QLatin1Char('x')));
        test::TempCatalogue::addRecord(*rs, song);
    }
    db->CommitTrans();
    rs->Close();
    db->Close();
}

}  // namespace

class TestCatalogueFiles : public QObject {
    Q_OBJECT
private slots:
    void entriesAtTheTopOfTheFileMenu();
    void newCatalogue();
    void newNeverOverAFile();
    void openAnotherCatalogue();
    void openRefusesAsAtStartUp_data();
    void openRefusesAsAtStartUp();
    void entriesOff_data();
    void entriesOff();
    void endFindModeFirst();
    void backupHoldsTheJournal();
    void backupNeverOverTheCatalogue();
    void cancelledBackupLeavesNothing_data();
    void cancelledBackupLeavesNothing();
    void backupInExclusiveUse_data();
    void backupInExclusiveUse();
};

void TestCatalogueFiles::entriesAtTheTopOfTheFileMenu()
{
    MainFixture f;
    auto w = f.open();
    const QList<QAction *> actions = w->menu(frmtabData::mnuFile)->actions();
    QCOMPARE(actions.at(0), w->menuEntry(menu::FileNewCatalogue));
    QCOMPARE(actions.at(1), w->menuEntry(menu::FileOpenCatalogue));
    QCOMPARE(actions.at(2), w->menuEntry(menu::FileBackupCatalogue));
    QVERIFY(actions.at(3)->isSeparator());
    QCOMPARE(actions.at(4), w->menuEntry(menu::FileCopy));
    QCOMPARE(actions.last(), w->menuEntry(menu::FileExit));
    for (int index : kCatalogueEntries)
        QVERIFY(w->menuEntry(index)->isEnabled());
    // the status bar names the open catalogue; the caption stays
    QCOMPARE(w->catalogueName()->text(), QStringLiteral("tuneVAULT.mdb"));
    QCOMPARE(w->windowTitle(), QStringLiteral("tuneVAULT32"));
}

void TestCatalogueFiles::newCatalogue()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Old"))});
    auto w = f.open();
    w->show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("second.mdb"));
    f.prompts.answerText(path);
    w->menuEntry(menu::FileNewCatalogue)->trigger();
    QCOMPARE(f.prompts.count(), 1);
    QCOMPARE(f.prompts.last().kind, ScriptedPrompts::Kind::OpenFile);
    QCOMPARE(f.prompts.last().title, QStringLiteral("tuneVAULT32 New catalogue"));
    QCOMPARE(getSetting(key::DatabaseName), path);
    QCOMPARE(w->dattabData().DatabaseName(), path);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 0);
    QCOMPARE(w->catalogueName()->text(), QStringLiteral("second.mdb"));
    QCOMPARE(recordsIn(f.catalogue), 1);
    // the new one takes songs
    QVERIFY(w->menuEntry(menu::NewRecord)->isEnabled());
}

// A file named in the save dialog is never made a new catalogue: the error box says so and
// the window stays on its catalogue.
void TestCatalogueFiles::newNeverOverAFile()
{
    MainFixture f;
    auto w = f.open();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.mdb"));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("what was there");
    kept.close();
    f.prompts.answerText(path);
    f.prompts.answer(Answer::Abort);
    w->menuEntry(menu::FileNewCatalogue)->trigger();
    QCOMPARE(f.prompts.count(), 2);
    QVERIFY2(f.prompts.last().text.startsWith(
                 errorBoxPrompt(QStringLiteral("Error on new catalogue"), QStringLiteral("File already exists"))),
             qPrintable(f.prompts.last().text));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("what was there"));
    QCOMPARE(w->dattabData().DatabaseName(), f.catalogue);
    QVERIFY(!hasSetting(key::DatabaseName) || getSetting(key::DatabaseName) == f.catalogue);
}

void TestCatalogueFiles::openAnotherCatalogue()
{
    MainFixture f;
    auto w = f.open();
    w->show();
    test::TempCatalogue other(QStringLiteral("other.mdb"));
    addSongs(other.path(), 3, 0, QStringLiteral("Other"));
    f.prompts.answerText(other.path());
    w->menuEntry(menu::FileOpenCatalogue)->trigger();
    QCOMPARE(f.prompts.count(), 1);
    const ScriptedPrompts::Ask &ask = f.prompts.last();
    QCOMPARE(ask.title, QStringLiteral("tuneVAULT Open database"));
    QCOMPARE(ask.fileName, f.catalogue);  // preset with the open one
    QCOMPARE(ask.filter, QStringLiteral("Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*"));
    QCOMPARE(getSetting(key::DatabaseName), other.path());
    QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Other 0", "Other 1", "Other 2"}));
    QCOMPARE(w->catalogueName()->text(), QStringLiteral("other.mdb"));
    QCOMPARE(w->catalogueName()->toolTip(), other.path());
}

void TestCatalogueFiles::openRefusesAsAtStartUp_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("no catalogue at all\n");
    QTest::newRow("empty file") << QByteArray();
}

// Open refuses what start-up refuses, with the same box; Abort keeps the catalogue that is
// open, Ignore asks for another file.
void TestCatalogueFiles::openRefusesAsAtStartUp()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("foreign.mdb"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QString atStartUp;
    {
        MainFixture f;
        saveSetting(key::DatabaseName, path);
        f.prompts.answer(Answer::Abort);
        auto w = f.open();
        QVERIFY(!f.loaded);
        atStartUp = f.prompts.messageTexts().value(0);
    }
    QVERIFY(!atStartUp.isEmpty());

    MainFixture f;
    auto w = f.open();
    f.prompts.answerText(path);
    f.prompts.answer(Answer::Ignore);  // asks again
    f.prompts.answerText(path);
    f.prompts.answer(Answer::Abort);
    w->menuEntry(menu::FileOpenCatalogue)->trigger();
    QCOMPARE(f.prompts.count(), 4);
    QCOMPARE(f.prompts.messageTexts(), QStringList({atStartUp, atStartUp}));
    QCOMPARE(f.prompts.asksOf(ScriptedPrompts::Kind::OpenFile).at(1).fileName, path);
    QCOMPARE(w->dattabData().DatabaseName(), f.catalogue);
    QVERIFY(!hasSetting(key::DatabaseName) || getSetting(key::DatabaseName) == f.catalogue);
    QCOMPARE(w->catalogueName()->text(), QStringLiteral("tuneVAULT.mdb"));
}

void TestCatalogueFiles::entriesOff_data()
{
    QTest::addColumn<QString>("activity");
    QTest::newRow("editing") << "editing";
    QTest::newRow("find waits for criteria") << "find";
    QTest::newRow("failed find") << "failed find";
    QTest::newRow("play mode") << "play";
    QTest::newRow("run window") << "run";
}

void TestCatalogueFiles::entriesOff()
{
    QFETCH(QString, activity);
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Pop"))});
    auto w = f.open();
    w->show();
    if (activity == QLatin1String("editing")) {
        w->p_MenuCommand(menu::EditRecord);
    } else if (activity == QLatin1String("find") || activity == QLatin1String("failed find")) {
        w->p_MenuCommand(menu::FindActivate);
        if (activity == QLatin1String("failed find")) {
            // a date the engine cannot compare with the field fails the find
            MainFixture::type(w->txtFields(10), QStringLiteral("12"));
            f.prompts.answer(Answer::Abort);
            w->p_MenuCommand(menu::FindRun);
            QCOMPARE(f.prompts.count(), 1);
        }
    } else if (activity == QLatin1String("play")) {
        w->p_PlaymodeBtnDisable();
    } else {
        w->setProcessWindowOpen(true);
    }
    for (int index : kCatalogueEntries) {
        QVERIFY2(!w->menuEntry(index)->isEnabled(), qPrintable(QString::number(index)));
        w->menuEntry(index)->trigger();
    }
    const int asked = f.prompts.count();
    QCOMPARE(asked, activity == QLatin1String("failed find") ? 1 : 0);
    // the entries come back when the activity ends
    if (activity == QLatin1String("editing"))
        w->p_MenuCommand(menu::UndoEdit);
    else if (activity == QLatin1String("play"))
        w->p_PlaymodeBtnEnable();
    else if (activity == QLatin1String("run"))
        w->setProcessWindowOpen(false);
    else
        w->p_MenuCommand(menu::FindDeactivate);
    for (int index : kCatalogueEntries)
        QVERIFY2(w->menuEntry(index)->isEnabled(), qPrintable(QString::number(index)));
}

// With the found records shown the entries are on, and each ends find mode before its dialog.
void TestCatalogueFiles::endFindModeFirst()
{
    MainFixture f;
    f.addRecords({MainFixture::song(QStringLiteral("Pop")), MainFixture::song(QStringLiteral("Rock"))});
    auto w = f.open();
    w->show();
    for (int index : kCatalogueEntries) {
        w->p_MenuCommand(menu::FindActivate);
        MainFixture::type(w->txtFields(0), QStringLiteral("Pop"));
        w->p_MenuCommand(menu::FindRun);
        QVERIFY(shared().bFoundRecords);
        QCOMPARE(MainFixture::shownTitles(*w), QStringList{QStringLiteral("Pop")});
        QVERIFY(w->menuEntry(index)->isEnabled());
        bool inFindMode = true;
        f.prompts.setOnAsk([&](const ScriptedPrompts::Ask &) { inFindMode = shared().bFoundRecords; });
        w->menuEntry(index)->trigger();  // the dialog is cancelled
        f.prompts.setOnAsk({});
        QVERIFY(!inFindMode);
        QCOMPARE(w->windowTitle(), QStringLiteral("tuneVAULT32"));
        QCOMPARE(MainFixture::shownTitles(*w), QStringList({"Pop", "Rock"}));
    }
}

// The window has just stored records that are still in the journal (-wal) beside the
// catalogue: the backup holds them, is sound and opens as a catalogue. A file named in the
// save dialog (which asked) is replaced.
void TestCatalogueFiles::backupHoldsTheJournal()
{
    MainFixture f;
    addSongs(f.catalogue, 25);
    auto w = f.open();
    w->show();
    {
        // A reader of the state before them holds the new records in the journal: a writer that
        // closes moves what it can into the file, never what a reader may still need.
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(f.catalogue).constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tabData;", nullptr, nullptr, nullptr), SQLITE_OK);
        addSongs(f.catalogue, 100, 0, QStringLiteral("New"));
        QCOMPARE(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(reader);
    }
    QVERIFY(QFileInfo(f.catalogue + QStringLiteral("-wal")).size() > 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("backup.mdb"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older backup");
    old.close();
    f.prompts.answerText(path);
    w->menuEntry(menu::FileBackupCatalogue)->trigger();
    QCOMPARE(f.prompts.count(), 2);
    const ScriptedPrompts::Ask &dialog = f.prompts.asks().at(0);
    QCOMPARE(dialog.title, QStringLiteral("tuneVAULT32 Back up catalogue"));
    QVERIFY2(QFileInfo(dialog.fileName).fileName().startsWith(QStringLiteral("tuneVAULT-backup-")),
             qPrintable(dialog.fileName));
    QCOMPARE(f.prompts.last().text, QStringLiteral("The catalogue is backed up to '%1'.").arg(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("backup.mdb")});
    QString report;
    QVERIFY2(checkIntegrity(path, &report), qPrintable(report));
    QCOMPARE(recordsIn(path), 125);
    // the window goes on with its own catalogue
    QCOMPARE(w->dattabData().DatabaseName(), f.catalogue);
}

// The open catalogue, or its journal, named as the backup's file: refused, nothing changes.
void TestCatalogueFiles::backupNeverOverTheCatalogue()
{
    MainFixture f;
    addSongs(f.catalogue, 5);
    auto w = f.open();
    for (const QString &path : {f.catalogue, f.catalogue + QStringLiteral("-wal")}) {
        f.prompts.clear();
        f.prompts.answerText(path);
        f.prompts.answer(Answer::Abort);
        w->menuEntry(menu::FileBackupCatalogue)->trigger();
        QCOMPARE(f.prompts.count(), 2);
        QVERIFY2(f.prompts.last().text.startsWith(errorBoxPrompt(QStringLiteral("Error on backup"), QString())),
                 qPrintable(f.prompts.last().text));
    }
    QCOMPARE(recordsIn(f.catalogue), 5);
    QVERIFY(checkIntegrity(f.catalogue));
}

// Cancel in the progress dialog of a large catalogue: no file is left, and a file the backup
// was to replace stays as it was; so too where the window holds the catalogue in exclusive use.
void TestCatalogueFiles::cancelledBackupLeavesNothing_data()
{
    QTest::addColumn<QString>("use");
    QTest::newRow("shared use") << QString();
    QTest::newRow("exclusive use (no shared memory maps)") << "direct-io";
}

void TestCatalogueFiles::cancelledBackupLeavesNothing()
{
    QFETCH(QString, use);
    MainFixture f;
    addSongs(f.catalogue, 1500, 8000);  // about 12 MB: enough for the progress dialog
    QTemporaryDir mountPoint;
    std::unique_ptr<test::FuseShare> share;
    QString skip;
    if (!use.isEmpty() && catalogueInExclusiveUse(f, use, mountPoint.path(), &share, &skip).isEmpty())
        QSKIP(qPrintable(skip));
    auto w = f.open();
    QVERIFY(f.loaded);
    QCOMPARE(w->dattabData().Database()->exclusiveUse(), !use.isEmpty());
    w->show();
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new.mdb"));
    const QString kept = dir.filePath(QStringLiteral("kept.mdb"));
    QFile old(kept);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("what was there");
    old.close();
    for (const QString &path : {fresh, kept}) {
        f.prompts.clear();
        f.prompts.answerText(path);
        QVERIFY(test::cancelProgress(w.get(), [&] { w->menuEntry(menu::FileBackupCatalogue)->trigger(); }));
        QCOMPARE(f.prompts.count(), 1);  // Cancel is no error, and no backup is reported
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.mdb")});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("what was there"));
}

void TestCatalogueFiles::backupInExclusiveUse_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("besideIt");
    QTest::newRow("no shared memory maps, backup elsewhere") << "direct-io" << false;
    QTest::newRow("network share, backup beside it on the share") << "sshfs" << true;
}

// A catalogue the window holds in exclusive use, which no other connection may open: the backup
// is taken all the same, holding what the window stored, and replaces the file named in the save
// dialog once it is whole. Another program's backup meanwhile is refused as locked and leaves
// nothing behind.
void TestCatalogueFiles::backupInExclusiveUse()
{
    QFETCH(QString, use);
    QFETCH(bool, besideIt);
    MainFixture f;
    addSongs(f.catalogue, 25);
    QTemporaryDir mountPoint;
    std::unique_ptr<test::FuseShare> share;
    QString skip;
    const QString catalogue = catalogueInExclusiveUse(f, use, mountPoint.path(), &share, &skip);
    if (catalogue.isEmpty())
        QSKIP(qPrintable(skip));
    auto w = f.open();
    QVERIFY(f.loaded);
    QVERIFY(w->dattabData().Database()->exclusiveUse());
    w->show();
    addSongs(catalogue, 100, 0, QStringLiteral("New"));  // through the window's own connection
    QTemporaryDir elsewhere;
    const QString folder = besideIt ? mountPoint.path() : elsewhere.path();
    const QString path = folder + QStringLiteral("/backup.mdb");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older backup");
    old.close();
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    f.prompts.answerText(path);
    f.prompts.answer(Answer::Abort);  // for an error box, were there one
    w->menuEntry(menu::FileBackupCatalogue)->trigger();
    QCOMPARE(f.prompts.messageTexts(), QStringList{QStringLiteral("The catalogue is backed up to '%1'.").arg(path)});
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);

    // Another program, while the window holds the catalogue: refused, nothing written.
    const QString byCli = folder + QStringLiteral("/by-cli.mdb");
    const test::CliRun cli = test::runCli({QStringLiteral("backup"), byCli, QStringLiteral("--catalogue"), catalogue});
    QCOMPARE(cli.exitCode, 1);
    QCOMPARE(
        QString::fromUtf8(cli.stdErr),
        QStringLiteral(
            "tunevault-cli: %1: couldn't use the catalogue; it is currently locked by another program or process\n")
            .arg(catalogue));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);

    // The window goes on with its catalogue; closed, the backup is a sound catalogue with all.
    QCOMPARE(w->dattabData().Database()->exclusiveUse(), true);
    w->close();
    w.reset();
    QString report;
    QVERIFY2(checkIntegrity(path, &report), qPrintable(report));
    QCOMPARE(recordsIn(path), 125);
    QVERIFY2(checkIntegrity(catalogue, &report), qPrintable(report));
    QCOMPARE(recordsIn(catalogue), 125);
}

QTEST_MAIN(TestCatalogueFiles)
#include "tst_cataloguefiles.moc"
