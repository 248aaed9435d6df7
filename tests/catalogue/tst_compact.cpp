// Repair and compact: the swap of catalogue, work and backup files, the three edge cases, the
// names formed from the file's own extension, and a failure of each file operation, window call
// and message on the way.

#include "app/scriptedprompts.h"
#include "catalogue/compact.h"
#include "catalogue/datasource.h"
#include "platform/tverror.h"
#include "support/failingcompactfiles.h"
#include "support/readonlybind.h"
#include "support/tempcatalogue.h"

#include <QtTest>
#include <sqlite3.h>

using namespace tv;
using tv::test::FailingCompactFiles;
using tv::test::TempCatalogue;

namespace {

// A file that can't be opened reads as empty, so a missing file differs from any non-empty content
// it is compared with.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly cuts an existing file to nothing first, so the content replaces what was there. The
// file closes when f goes out of scope, so the content is written out before the caller goes on. A
// failed QVERIFY marks the test as failed but returns from this helper only.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Opens the catalogue anew by its path, so the count is that of whatever file now has the name,
// not of one a window opened earlier.
int rowsIn(const QString &path)
{
    return Database::open(path)->OpenRecordset(QStringLiteral("tabData"))->RecordCount();
}

// The main window's side of the command: its data source, the pointer and a record of calls.
// The call named in failing ("busy", "close", "normal", "refresh") throws, once, before it acts.
struct Window {
    DataSource data;
    QStringList calls;
    // Goes up by one for busy and down by one for normal, so 0 after the command means that each
    // pointer change recorded was undone.
    int busyDepth = 0;
    // Empty when no call is to fail. It is emptied as the failure is thrown, so a test can also
    // tell from it that the failure came.
    QString failing;

    // Opens the catalogue straight away, so the command meets a window that holds the file and has
    // to let go of it through closeDataSources.
    explicit Window(const QString &path)
    {
        data.setDatabaseName(path);
        data.setRecordSource(QStringLiteral("tabData"));
        data.Refresh();
    }
    // The lambdas keep a pointer to this Window, so it must outlive the calls it hands out and
    // stay where it is. Each one runs failHere first: a call that fails is neither recorded nor
    // has any effect.
    CompactCalls hooks()
    {
        CompactCalls c;
        c.setBusyPointer = [this](bool busy) {
            failHere(busy ? "busy" : "normal");
            calls << (busy ? QStringLiteral("busy") : QStringLiteral("normal"));
            busyDepth += busy ? 1 : -1;
        };
        c.closeDataSources = [this] {
            failHere("close");
            calls << QStringLiteral("close");
            data.closeDatabase();
        };
        c.refreshData = [this] {
            failHere("refresh");
            calls << QStringLiteral("refresh");
            data.Refresh();
        };
        return c;
    }
    void failHere(const char *call)
    {
        if (failing != QLatin1String(call))
            return;
        // Emptied before the throw so that the same call succeeds when the command tries it again,
        // as it has to for the pointer.
        failing.clear();
        throw TvError(71, QStringLiteral("Disk not ready"));
    }
};

// Scripted prompts whose "Compacting done" fails once, when failDone is set.
struct FailingDonePrompts : ScriptedPrompts {
    bool failDone = false;
    // The message that fails is not passed on to ScriptedPrompts, so it is missing from count()
    // and messageTexts(), as if the user had never seen it.
    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override
    {
        if (failDone && text == QLatin1String("Compacting done")) {
            failDone = false;
            throw TvError(71, QStringLiteral("Disk not ready"));
        }
        return ScriptedPrompts::message(text, buttons, icon, title);
    }
};

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. fillSongs is no slot, so it is not run by itself.
class TestCompact : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void compactsAndKeepsBackup();
    void leftoverWorkFileIsRemoved();
    void existingBackupIsReplaced();
    void twiceKeepsFirstResultAsBackup();
    void dottedFolderKeepsFilesBeside();
    void failureOnTheWay_data();
    void failureOnTheWay();
    void catalogueNamedLikeItsWorkFileIsRefused();
    void damagedFileIsRepairedAndCompacted();
    void unrepairableFileIsLeftAlone();
    void catalogueOnReadOnlyDiskCannotBeWritten();
    void catalogueInUseIsNotSwapped();
    void catalogueOpenElsewhereIsNotSwapped();
    void compactUnderWayElsewhereKeepsItsWorkFile();

private:
    void fillSongs(const QString &path, int n);
};

// Leaves n - n / 2 records: 200 become 100, 10 become 5, 4 become 2. The deletions give compacting
// some space to win back, and the tests count on these numbers afterwards.
void TestCompact::fillSongs(const QString &path, int n)
{
    auto rs = Database::open(path)->OpenRecordset(QStringLiteral("tabData"));
    for (int i = 0; i < n; ++i)
        TempCatalogue::addSong(*rs, QStringLiteral("Song %1").arg(i));
    rs->MoveFirst();
    // Delete leaves the position to the caller, so MoveNext goes on to the next record before the
    // following pass deletes again.
    for (int i = 0; i < n / 2; ++i) {
        rs->Delete();
        rs->MoveNext();
    }
}

void TestCompact::names_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("backup");
    QTest::newRow("classic") << "/x/TUNEVAULT.MDB"
                             << "/x/TUNEVAULT.NEW"
                             << "/x/TUNEVAULT.BAK";
    // The extension is replaced whatever its case, and the new one is in capitals: .mdb gives
    // .NEW, not .new.
    QTest::newRow("default name") << "/x/tuneVAULT.mdb"
                                  << "/x/tuneVAULT.NEW"
                                  << "/x/tuneVAULT.BAK";
    // The dot in tune.vault belongs to a folder and must not be taken for the start of an
    // extension.
    QTest::newRow("dotted folder") << "/home/u/.local/share/tune.vault/tuneVAULT.mdb"
                                   << "/home/u/.local/share/tune.vault/tuneVAULT.NEW"
                                   << "/home/u/.local/share/tune.vault/tuneVAULT.BAK";
    // Only what follows the last dot is the extension, so "my.songs" stays whole.
    QTest::newRow("two dots in the name") << "/x/my.songs.db"
                                          << "/x/my.songs.NEW"
                                          << "/x/my.songs.BAK";
    // With no dot in the file's own name the extension is added, even though the folder x.y has
    // one.
    QTest::newRow("no extension") << "/x.y/catalogue"
                                  << "/x.y/catalogue.NEW"
                                  << "/x.y/catalogue.BAK";
    // A leading dot starts a hidden name, not an extension. Otherwise the result would be /x/.NEW,
    // the same for every hidden file in the folder.
    QTest::newRow("hidden file") << "/x/.catalogue"
                                 << "/x/.catalogue.NEW"
                                 << "/x/.catalogue.BAK";
}

// The paths are made up, so the two functions are judged by the names they return alone.
void TestCompact::names()
{
    QFETCH(QString, path);
    QFETCH(QString, work);
    QFETCH(QString, backup);
    QCOMPARE(compactWorkName(path), work);
    QCOMPARE(compactBackupName(path), backup);
}

void TestCompact::compactsAndKeepsBackup()
{
    TempCatalogue cat;
    fillSongs(cat.path(), 200);
    Window w(cat.path());
    const qint64 before = QFileInfo(cat.path()).size();
    ScriptedPrompts prompts;
    CompactTuneVault(cat.path(), prompts, w.hooks());
    // The order matters: the data sources let go of the file while the pointer is busy, and the
    // catalogue is opened again last, after the swap.
    QCOMPARE(w.calls, (QStringList{"busy", "close", "normal", "refresh"}));
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().text, QStringLiteral("Compacting done"));
    QCOMPARE(prompts.last().title, QStringLiteral("tuneVAULT32 compact database"));
    QCOMPARE(prompts.last().icon, Icon::Information);
    QCOMPARE(prompts.last().buttons, Buttons::OK);
    const QString backup = cat.folder() + QStringLiteral("/tuneVAULT.BAK");
    QVERIFY(QFile::exists(backup));
    QVERIFY(!QFile::exists(cat.folder() + QStringLiteral("/tuneVAULT.NEW")));
    QCOMPARE(w.data.Recordset()->RecordCount(), 100);  // reopened
    // Half of the 200 songs were deleted, and the space they took must be gone from the compacted
    // file.
    QVERIFY(QFileInfo(cat.path()).size() < before);
    // The songs were deleted before the command ran, so the backup has the same 100 records as the
    // compacted catalogue.
    QCOMPARE(rowsIn(backup), 100);
}

void TestCompact::leftoverWorkFileIsRemoved()
{
    TempCatalogue cat;
    fillSongs(cat.path(), 10);
    const QString work = cat.folder() + QStringLiteral("/tuneVAULT.NEW");
    // This text is no database, so the command can't compact into it and has to clear it away
    // first.
    writeFile(work, "left over from an earlier run");
    Window w(cat.path());
    ScriptedPrompts prompts;
    CompactTuneVault(cat.path(), prompts, w.hooks());
    QCOMPARE(prompts.last().text, QStringLiteral("Compacting done"));
    QVERIFY(!QFile::exists(work));
    QCOMPARE(rowsIn(cat.path()), 5);
}

void TestCompact::existingBackupIsReplaced()
{
    TempCatalogue cat;
    fillSongs(cat.path(), 10);
    const QString backup = cat.folder() + QStringLiteral("/tuneVAULT.BAK");
    writeFile(backup, "an old backup");
    {
        Window w(cat.path());
        w.data.closeDatabase();
    }
    // The catalogue was opened and closed once before this, so whatever a closing connection still
    // writes into the file, such as SQLite's log, is already in these bytes. Without that the
    // exact comparison with the backup could fail.
    const QByteArray asItWas = bytesOf(cat.path());
    Window w(cat.path());
    ScriptedPrompts prompts;
    CompactTuneVault(cat.path(), prompts, w.hooks());
    QCOMPARE(prompts.last().text, QStringLiteral("Compacting done"));
    QCOMPARE(bytesOf(backup), asItWas);
}

void TestCompact::twiceKeepsFirstResultAsBackup()
{
    TempCatalogue cat;
    fillSongs(cat.path(), 40);
    Window w(cat.path());
    ScriptedPrompts prompts;
    CompactTuneVault(cat.path(), prompts, w.hooks());
    // Closed so that the bytes are read with no connection of the window on the file. Refresh then
    // opens it again, and the second run starts from the same state as the first.
    w.data.closeDatabase();
    const QByteArray first = bytesOf(cat.path());
    w.data.Refresh();
    CompactTuneVault(cat.path(), prompts, w.hooks());
    QCOMPARE(prompts.messageTexts(), (QStringList{"Compacting done", "Compacting done"}));
    // One backup is kept, the catalogue as it was just before the latest run. After two runs that
    // is the first run's result, and the catalogue from before both is gone.
    QCOMPARE(bytesOf(cat.folder() + QStringLiteral("/tuneVAULT.BAK")), first);
    QCOMPARE(rowsIn(cat.path()), 20);
}

void TestCompact::dottedFolderKeepsFilesBeside()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral(".config/tune.vault")));
    const QString folder = root.path() + QStringLiteral("/.config/tune.vault");
    const QString path = folder + QStringLiteral("/tuneVAULT.mdb");
    createDatabase(path);
    fillSongs(path, 6);
    Window w(path);
    ScriptedPrompts prompts;
    CompactTuneVault(path, prompts, w.hooks());
    QCOMPARE(prompts.last().text, QStringLiteral("Compacting done"));
    // Hidden files are listed too, so a badly formed name such as ".NEW" would show up.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // SQLite keeps the -wal and -shm files beside a catalogue that is open, and the window has it
    // open again by now. They are no leftovers of the command.
    files.removeAll(QStringLiteral("tuneVAULT.mdb-wal"));
    files.removeAll(QStringLiteral("tuneVAULT.mdb-shm"));
    QCOMPARE(files, (QStringList{"tuneVAULT.BAK", "tuneVAULT.mdb"}));
    // Names cut at a folder's dot would land further up: cut at tune.vault, the work file would be
    // .config/tune.NEW, and cut at .config it would be .NEW in the root. Both places must hold no
    // files.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(root.path() + QStringLiteral("/.config")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(w.data.Recordset()->RecordCount(), 3);
}

// Each row makes one step fail and says what must be left afterwards. Together the rows fix the
// order of the steps, since the state of the old and new backup shows how far the command had
// come.
void TestCompact::failureOnTheWay_data()
{
    QTest::addColumn<QString>("windowCall");  // the window's call that fails, or the message
    QTest::addColumn<int>("fileOp");          // else the file operation (FailingCompactFiles::Op)
    QTest::addColumn<QString>("file");        // on the file of this name
    QTest::addColumn<bool>("leftoverWork");   // a work file of an earlier run is there
    // what the failure leaves
    QTest::addColumn<int>("refreshes");        // the window reopened the catalogue (once)
    QTest::addColumn<bool>("doneShown");       // "Compacting done" came before the error
    QTest::addColumn<bool>("oldBackupKept");   // the old backup is untouched
    QTest::addColumn<bool>("backupComplete");  // the backup is the catalogue as it was

    using Op = FailingCompactFiles::Op;
    // Rows for the window's calls and the message: file operation -1 stands for none, and no work
    // file is left over.
    auto window = [](const char *name, const char *call, int refreshes, bool done, bool kept, bool complete) {
        QTest::newRow(name) << QString::fromLatin1(call) << -1 << QString() << false << refreshes << done << kept
                            << complete;
    };
    // Rows for the file operations. These come after the window was closed and before "Compacting
    // done", so all of them expect one refresh and no done message.
    auto file = [](const char *name, Op op, const char *fileName, bool leftover, bool kept, bool complete) {
        QTest::newRow(name) << QString() << int(op) << QString::fromLatin1(fileName) << leftover << 1 << false << kept
                            << complete;
    };
    // Fails before anything was closed, so there is nothing to reopen and no refresh is expected.
    window("busy pointer", "busy", 0, false, true, false);
    window("closing the data sources", "close", 1, false, true, false);
    // The leftover file is what makes this removal come at the start. The same operation on the
    // same file fails in the row after the exchange, where no leftover is there and the backup is
    // already complete.
    file("removing a work file left over", Op::Remove, "tuneVAULT.NEW", true, true, false);
    file("holding the catalogue", Op::Hold, "tuneVAULT.mdb", false, true, false);
    file("compacting into the work file", Op::CompactHeld, "tuneVAULT.NEW", false, true, false);
    file("removing the old backup", Op::Remove, "tuneVAULT.BAK", false, true, false);
    // The old backup is already removed and the new one not yet written, so neither is expected
    // here.
    file("copying the catalogue to the backup", Op::CopyHeld, "tuneVAULT.BAK", false, false, false);
    // The backup is complete before the catalogue's content is touched, so the former state is on
    // disk whatever happens to the replacement.
    file("replacing the catalogue's content", Op::ReplaceHeld, "tuneVAULT.NEW", false, false, true);
    file("removing the work file after the exchange", Op::Remove, "tuneVAULT.NEW", false, false, true);
    window("normal pointer", "normal", 1, false, false, true);
    window("\"Compacting done\"", "done", 1, false, false, true);
    // The failing call throws before it is recorded, hence 0. The command does not try again: a
    // second call would succeed and be counted.
    window("refresh", "refresh", 0, true, false, true);
}

void TestCompact::failureOnTheWay()
{
    QFETCH(QString, windowCall);
    QFETCH(int, fileOp);
    QFETCH(QString, file);
    QFETCH(bool, leftoverWork);
    QFETCH(int, refreshes);
    QFETCH(bool, doneShown);
    QFETCH(bool, oldBackupKept);
    QFETCH(bool, backupComplete);
    TempCatalogue cat;
    fillSongs(cat.path(), 10);
    const QString backup = cat.folder() + QStringLiteral("/tuneVAULT.BAK");
    const QString work = cat.folder() + QStringLiteral("/tuneVAULT.NEW");
    writeFile(backup, "an old backup");
    if (leftoverWork)
        writeFile(work, "left over from an earlier run");
    Window w(cat.path());
    FailingDonePrompts prompts;
    // "done" is a message and not a call of the window. Put into w.failing it would never be
    // cleared, and the check below that the failure came would not pass.
    prompts.failDone = windowCall == QLatin1String("done");
    if (!prompts.failDone)
        w.failing = windowCall;
    FailingCompactFiles files = fileOp < 0 ? FailingCompactFiles()
                                           : FailingCompactFiles(FailingCompactFiles::Op(fileOp), file);
    CompactTuneVault(cat.path(), prompts, w.hooks(), files);
    QVERIFY(w.failing.isEmpty() && !prompts.failDone && (fileOp < 0 || files.failed()));  // the failure came

    // The error, in the plain form, is the last thing shown.
    QCOMPARE(prompts.last().text, QStringLiteral("Disk not ready( modTuneVault.CompactTuneVault)"));
    QCOMPARE(prompts.last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(prompts.last().icon, Icon::None);
    QCOMPARE(prompts.last().buttons, Buttons::OK);
    // In the refresh row two messages come, done and then the error. In the others the error is
    // both the first and the last.
    QCOMPARE(prompts.messageTexts().first() == QLatin1String("Compacting done"), doneShown);
    QCOMPARE(prompts.count(), doneShown ? 2 : 1);
    // The pointer is normal again.
    QCOMPARE(w.busyDepth, 0);
    // The catalogue is under its own name with all its records, and the window has it open
    // again (after a failed refresh it stays closed: p_RefreshData reports that itself).
    QCOMPARE(rowsIn(cat.path()), 5);
    QCOMPARE(w.calls.count(QStringLiteral("refresh")), refreshes);
    if (windowCall != QLatin1String("refresh"))
        QVERIFY(w.data.Recordset() && w.data.Recordset()->RecordCount() == 5);
    // No work file is left; the old backup survives a failure before its removal.
    QVERIFY(!QFile::exists(work));
    if (oldBackupKept)
        QCOMPARE(bytesOf(backup), QByteArray("an old backup"));
    // False in the column means that nothing is checked here. While the copy to the backup fails,
    // for example, neither of the two conditions applies.
    if (backupComplete)
        QCOMPARE(rowsIn(backup), 5);  // the swap was complete
}

// The work file's name is formed by replacing the extension, so for tuneVAULT.NEW it is the
// catalogue itself. Clearing away a "leftover" work file would then delete the catalogue.
void TestCompact::catalogueNamedLikeItsWorkFileIsRefused()
{
    TempCatalogue cat(QStringLiteral("tuneVAULT.NEW"));
    fillSongs(cat.path(), 4);
    const QByteArray asItWas = bytesOf(cat.path());
    Window w(cat.path());
    ScriptedPrompts prompts;
    FailingCompactFiles files;
    CompactTuneVault(cat.path(), prompts, w.hooks(), files);
    QCOMPARE(prompts.messageTexts(),
             QStringList{QStringLiteral("File not found: '%1'.( modTuneVault.CompactTuneVault)").arg(cat.path())});
    QCOMPARE(prompts.last().title, QStringLiteral("tuneVAULT32"));
    // Refused before anything was closed or touched.
    QCOMPARE(w.calls, (QStringList{"busy", "normal"}));
    QCOMPARE(files.calls, QStringList{QStringLiteral("release")});  // of a hold never taken
    // The recordset is the one the window opened at the start, as neither close nor refresh was
    // called.
    QCOMPARE(w.data.Recordset()->RecordCount(), 2);
    w.data.closeDatabase();
    QCOMPARE(bytesOf(cat.path()), asItWas);
}

void TestCompact::damagedFileIsRepairedAndCompacted()
{
    TempCatalogue cat;
    {
        auto db = Database::open(cat.path());
        auto rs = db->OpenRecordset(QStringLiteral("tabData"));
        // One transaction for all 2000 records, so there is one commit instead of one for each
        // record.
        db->BeginTrans();
        for (int i = 0; i < 2000; ++i)
            TempCatalogue::addRecord(*rs,
                                     {{"Title", QStringLiteral("Song %1 ").arg(i) + QString(100, QLatin1Char('t'))},
                                      {"LongName", QStringLiteral("/m/%1.mid").arg(i)}});
        db->CommitTrans();
    }
    {
        // The block above has ended and let go of its connection, so the file can be overwritten
        // directly. ReadWrite keeps the rest of the content, where WriteOnly alone would cut the
        // file to nothing.
        QFile f(cat.path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() / 2));
        f.write(QByteArray(8192, '\xA5'));
    }
    const QByteArray damaged = bytesOf(cat.path());
    ScriptedPrompts prompts;
    int refreshes = 0;
    // Only refreshData is set. The command has to cope with the other calls being empty, and other
    // tests pass a CompactCalls with none set.
    CompactCalls calls;
    calls.refreshData = [&] { ++refreshes; };
    CompactTuneVault(cat.path(), prompts, calls);
    QCOMPARE(prompts.count(), 2);  // where the damaged file is kept (tst_freelistdamage), then done
    QCOMPARE(prompts.last().text, QStringLiteral("Compacting done"));
    QVERIFY(checkIntegrity(cat.path()));
    const int kept = rowsIn(cat.path());
    // Some records may be lost with the overwritten part. A title has at least 107 characters, so
    // 8192 bytes cover fewer than 80 of them, and the limit of 1500 leaves ample room for more
    // loss.
    QVERIFY2(kept > 1500 && kept <= 2000, qPrintable(QString::number(kept)));
    QCOMPARE(refreshes, 1);
    // The backup is the file as the repair left it, not the damaged one.
    QVERIFY(checkIntegrity(cat.folder() + QStringLiteral("/tuneVAULT.BAK")));
    QVERIFY(bytesOf(cat.path()) != damaged);
}

void TestCompact::unrepairableFileIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tuneVAULT.mdb"));
    // A file of nothing but 'z' lacks the header of an SQLite database, so there is nothing a
    // repair could start from.
    writeFile(path, QByteArray(8192, 'z'));
    ScriptedPrompts prompts;
    CompactCalls calls;
    int refreshes = 0;
    calls.refreshData = [&] { ++refreshes; };
    CompactTuneVault(path, prompts, calls);
    QCOMPARE(prompts.count(), 1);
    QVERIFY(prompts.last().text.endsWith(QStringLiteral("( modTuneVault.CompactTuneVault)")));
    QCOMPARE(bytesOf(path), QByteArray(8192, 'z'));
    // No work file, backup or copy of the damaged file may be left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tuneVAULT.mdb")});
    // The refresh comes after a failure too, so the window is not left without its data.
    QCOMPARE(refreshes, 1);
}

void TestCompact::catalogueOnReadOnlyDiskCannotBeWritten()
{
    TempCatalogue cat;
    TempCatalogue::addSong(*cat.open()->OpenRecordset(QStringLiteral("tabData")), QStringLiteral("Song"));
    QTemporaryDir mountDir;
    // Declared after cat and mountDir, so it is destroyed before them, while both folders still
    // exist.
    tv::test::ReadOnlyBind ro(cat.folder(), mountDir.filePath(QStringLiteral("ro")));
    if (!ro.mounted())
        QSKIP("this machine does not let the test mount a read-only view");
    const QString path = mountDir.filePath(QStringLiteral("ro/tuneVAULT.mdb"));
    const QByteArray before = bytesOf(path);
    // Listed in the real folder, not through the read-only view, and compared after the run to
    // show that no file was added or removed.
    const QStringList files = QDir(cat.folder()).entryList(QDir::Files | QDir::Hidden);
    ScriptedPrompts prompts;
    int refreshes = 0;
    CompactCalls calls;
    calls.refreshData = [&] { ++refreshes; };
    CompactTuneVault(path, prompts, calls);
    QCOMPARE(prompts.messageTexts(),
             QStringList{QStringLiteral(
                             "Permission denied: the catalogue '%1' cannot be written.( modTuneVault.CompactTuneVault)")
                             .arg(path)});
    QCOMPARE(bytesOf(path), before);
    QCOMPARE(QDir(cat.folder()).entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(refreshes, 1);
}

void TestCompact::catalogueInUseIsNotSwapped()
{
    // Shortens the wait for a locked catalogue, so the refusal comes quickly. The setting outlasts
    // this test, so it is set to 3000 at the end.
    setBusyTimeout(100);
    TempCatalogue cat;
    fillSongs(cat.path(), 4);
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(cat.path().toUtf8().constData(), &other), SQLITE_OK);
    // In WAL mode BEGIN EXCLUSIVE alone still lets others read. The exclusive locking mode keeps
    // them out altogether.
    QCOMPARE(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT * FROM tabData;", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    ScriptedPrompts prompts;
    CompactTuneVault(cat.path(), prompts, CompactCalls());
    QVERIFY(prompts.last().text.endsWith(QStringLiteral("( modTuneVault.CompactTuneVault)")));
    QVERIFY(!QFile::exists(cat.folder() + QStringLiteral("/tuneVAULT.BAK")));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // In exclusive locking mode the lock stays after the COMMIT and goes when the connection
    // closes, so this must come before rowsIn opens the catalogue.
    sqlite3_close(other);
    QCOMPARE(rowsIn(cat.path()), 2);
    setBusyTimeout(3000);
}

void TestCompact::catalogueOpenElsewhereIsNotSwapped()
{
    TempCatalogue cat;
    fillSongs(cat.path(), 4);
    const QString backup = cat.folder() + QStringLiteral("/tuneVAULT.BAK");
    writeFile(backup, "an old backup");
    // This connection has no transaction open, yet being open is enough for the refusal. Both
    // other and rs must live to the end of the test.
    auto other = Database::open(cat.path());  // a second window nobody closes
    auto rs = other->OpenRecordset(QStringLiteral("tabData"));
    ScriptedPrompts prompts;
    CompactTuneVault(cat.path(), prompts, CompactCalls());
    QVERIFY(prompts.last().text.endsWith(QStringLiteral("( modTuneVault.CompactTuneVault)")));
    // The refusal comes before the old backup is removed, so a command that does nothing costs the
    // user nothing.
    QCOMPARE(bytesOf(backup), QByteArray("an old backup"));
    QVERIFY(!QFile::exists(cat.folder() + QStringLiteral("/tuneVAULT.NEW")));
    // The other connection still works on the one catalogue.
    TempCatalogue::addSong(*rs, QStringLiteral("Still here"));
    // Two songs from fillSongs and the one just added. Had the command put another file under the
    // name, the song would have gone into the old one and the count here would be 2.
    QCOMPARE(rowsIn(cat.path()), 3);
}

void TestCompact::compactUnderWayElsewhereKeepsItsWorkFile()
{
    // Another program compacts the catalogue: it holds it and writes its work file. This
    // command is refused and leaves that file alone.
    setBusyTimeout(100);
    TempCatalogue cat;
    fillSongs(cat.path(), 4);
    const QString work = cat.folder() + QStringLiteral("/tuneVAULT.NEW");
    writeFile(work, "the other program's compact copy");
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(cat.path().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT * FROM tabData;", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    ScriptedPrompts prompts;
    CompactTuneVault(cat.path(), prompts, CompactCalls());
    // The lock is released and the timeout set back before the checks, since a failed check
    // returns from the test at once.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    setBusyTimeout(3000);
    QVERIFY(prompts.last().text.endsWith(QStringLiteral("( modTuneVault.CompactTuneVault)")));
    // When nobody holds the catalogue, leftoverWorkFileIsRemoved expects a file of this name to be
    // cleared away. What tells the two cases apart is the hold on the catalogue, not the file.
    QCOMPARE(bytesOf(work), QByteArray("the other program's compact copy"));
}

// Needs no display: Window and ScriptedPrompts take the place of the main window and its message
// boxes.
QTEST_GUILESS_MAIN(TestCompact)
#include "tst_compact.moc"
