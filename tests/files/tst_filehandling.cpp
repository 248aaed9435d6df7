// The file menu's copy, move, rename and delete on real files, with the real catalogue behind
// a stand-in main window: the record kept in step, every message, the refusals that keep an
// existing file, the move to another file system, and the cases that end without a word.

#include "app/scriptedprompts.h"
#include "catalogue/datasource.h"
#include "catalogue/recordset.h"
#include "catalogue/volumenames.h"
#include "files/filehandling.h"
#include "files/fileops.h"
#include "platform/tverror.h"
#include "support/appsandbox.h"
#include "support/fakemainhost.h"
#include "support/fakevolumelookup.h"
#include "support/readonlybind.h"
#include "support/tempcatalogue.h"
#include "support/tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace tv;
using namespace tv::test;

namespace {

using Op = std::function<void(MainHost &)>;

// Turns the "op" column of the data tables into the procedure under test, so one test body can
// serve several operations. The last return takes every name not matched above it, so a new
// operation needs its own line before that one; otherwise its rows would run the delete.
Op operation(const QString &name)
{
    if (name == QLatin1String("copy"))
        return p_FileCopy;
    if (name == QLatin1String("move"))
        return p_FileMove;
    if (name == QLatin1String("rename"))
        return p_FileRename;
    return p_FileDelete;
}

// Creates the file or empties an existing one, since WriteOnly truncates. The result is true only
// if the open worked and write took the full length. The folder must already exist; QFile does not
// create it.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Gives "<missing>" instead of an empty array when the file cannot be opened, so a lost file and
// an emptied one look different in a failed comparison. The open follows symbolic links, so for a
// link this is the content of the file it points to.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// 4 + 4000 = 4004 bytes. This is small enough for the 1m disks mounted below and would also fit on
// the 8k one, which is why the test of a failing copy writes its own larger file.
const QByteArray kSong = QByteArray("MThd") + QByteArray(4000, 'x');

// The text of the symbolic link at path; "<no link>" when path is none.
QByteArray linkTextOf(const QString &path)
{
    // readlink adds no terminating NUL, so the array is built from the returned length. A negative
    // result covers both a plain file and a path where nothing exists, so "<no link>" alone does
    // not prove that the file is there.
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray("<no link>") : QByteArray(buffer, n);
}

// A box of the window bound to one field: what it shows, and whether the user changed it.
class Box : public BoundControl {
public:
    // The tests play the user by setting text and changed directly, with no widget involved. The
    // data source reads the typed value back through boundValue and learns from DataChanged that
    // there is something to save.
    explicit Box(const QString &field) : m_field(field) {}
    QString DataField() const override { return m_field; }
    void setDataField(const QString &field) override { m_field = field; }
    // Showing a value leaves the changed flag alone; clearing it is left to whoever calls
    // setDataChanged.
    void showValue(const QVariant &value) override { text = value.toString(); }
    QVariant boundValue() const override { return text; }
    bool DataChanged() const override { return changed; }
    void setDataChanged(bool c) override { changed = c; }
    QString text;
    bool changed = false;

private:
    QString m_field;
};

}  // namespace

// Qt Test runs init and cleanup around each test function, and around each row of a "_data" table,
// so no row sees the files, records or queued answers of another. The usual pattern is to queue
// the user's answers, call one file procedure with the host, and then compare three things: the
// files on disk, the record, and the messages shown.
class TestFileHandling : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void copyMakesASecondFile();
    void moveChangesFileAndRecord();
    void moveToAnotherFileSystem_data();
    void moveToAnotherFileSystem();
    void moveToADiskNamedWithVolume();
    void failedCopyToAnotherFileSystemKeepsSource();
    void refusedRecordPutsTheFileBack_data();
    void refusedRecordPutsTheFileBack();
    void existingTargetIsNeverReplaced_data();
    void existingTargetIsNeverReplaced();
    void silentCases_data();
    void silentCases();
    void unlabelledTargetIsRefused_data();
    void unlabelledTargetIsRefused();
    void windowShowsTheWrittenFields_data();
    void windowShowsTheWrittenFields();
    void renameKeepsDiskAndShowsBothPaths();
    void renameRelativeNameStaysInTheSongsFolder();
    void renameStoresTheNameAScanWouldStore_data();
    void renameStoresTheNameAScanWouldStore();
    void renameToAnotherDiskNamesThatDisk();
    void deleteAfterYes();
    void deleteOnlyRecordLeavesEmptyCatalogue();
    void deleteRefusedKeepsRecord();
    void moveFromReadOnlyDiskKeepsEverything();
    void symbolicLinkStaysALinkToTheSong_data();
    void symbolicLinkStaysALinkToTheSong();
    void linkOntoItsOwnFileIsRefused_data();
    void linkOntoItsOwnFileIsRefused();
    void hiddenNameIsRefused_data();
    void hiddenNameIsRefused();
    void browseResult_data();
    void browseResult();
    void browseFailureEndsCopyAndMove_data();
    void browseFailureEndsCopyAndMove();

private:
    // Builds a path in the DISK1 folder without creating anything, so it serves for sources as
    // well as for targets that must not exist yet.
    QString song(const QString &name = QStringLiteral("a.mid")) const { return m_a + QLatin1Char('/') + name; }
    // Puts a real file and its record in place together. The title is the base name, "a" for
    // a.mid, which the test of the window's boxes later expects back. The tests rely on the record
    // added last being the current one.
    void addSong(const QString &path, const QString &disk = QStringLiteral("DISK1"))
    {
        // A failed QVERIFY in a helper returns from the helper only. The calling test then goes on
        // without the record, and the failure is already logged.
        QVERIFY(writeFile(path, kSong));
        m_host->addRecord({{QStringLiteral("LongName"), path},
                           {QStringLiteral("DiskVolume"), disk},
                           {QStringLiteral("Title"), QFileInfo(path).baseName()}});
    }
    // Reads one record through the host. The tests pair it with storedValues, which gives one
    // entry per record and so also shows whether a record was added or lost.
    QString longName() const { return m_host->value(QStringLiteral("LongName")).toString(); }
    QString diskVolume() const { return m_host->value(QStringLiteral("DiskVolume")).toString(); }

    // Owns the host, the prompts and the temporary folder. The three raw pointers below only
    // borrow its members, so they are valid from init until cleanup resets it.
    std::unique_ptr<HostedCatalogue> m_f;
    FakeMainHost *m_host = nullptr;
    ScriptedPrompts *m_prompts = nullptr;
    QTemporaryDir *m_dir = nullptr;
    std::unique_ptr<FakeVolumeLookup> m_volumes;
    QString m_a;  // the songs' folder, on disk "DISK1"
    QString m_b;  // another folder, on disk "DISK2"
};

// Builds the starting state: an empty catalogue and two empty folders with different disk names. A
// test adds its own songs, because some need the record without the file or a link in place of the
// file.
void TestFileHandling::init()
{
    m_f = std::make_unique<HostedCatalogue>();
    m_host = &m_f->host;
    m_prompts = &m_f->prompts;
    m_dir = &m_f->dir;
    QVERIFY(m_dir->isValid());
    // The folder names matter: the tables contain relative answers such as "../a/b.mid" and
    // "../b/.b.mid" that lead back into these two folders.
    m_a = m_dir->filePath(QStringLiteral("a"));
    m_b = m_dir->filePath(QStringLiteral("b"));
    QVERIFY(QDir().mkpath(m_a));
    QVERIFY(QDir().mkpath(m_b));
    m_volumes = std::make_unique<FakeVolumeLookup>(QStringLiteral("ROOTDISK"));
    // Both folders lie in the same temporary folder, so the names differ although the file system
    // is the same. A move from a to b can therefore be a plain rename and still has to change
    // DiskVolume from DISK1 to DISK2.
    m_volumes->setLabel(m_a, QStringLiteral("DISK1"));
    m_volumes->setLabel(m_b, QStringLiteral("DISK2"));
}

void TestFileHandling::cleanup()
{
    // This switch outlives the test object's members. Several tests turn it on and a failed check
    // leaves them early, so it is put back here, where it happens after a failed test too;
    // otherwise the following tests would run as cross-disk moves.
    setRenameCrossesFileSystems(false);
    m_volumes.reset();
    m_f.reset();
}

// A copy gives the folder a second file but the catalogue no second record: the current record
// still names the source and its disk afterwards.
void TestFileHandling::copyMakesASecondFile()
{
    const QString src = song();
    addSong(src);
    // With a null pointer utime sets the access and modification times to the present moment.
    QVERIFY(::utime(QFile::encodeName(src).constData(), nullptr) == 0);
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(src).constData(), &before) == 0);
    // Answers are queued before the call, because the procedure asks its questions while it runs
    // and returns only when it is done.
    m_prompts->answerText(m_b);

    p_FileCopy(*m_host);

    const QString target = m_b + QStringLiteral("/a.mid");
    QCOMPARE(readFile(target), kSong);
    QCOMPARE(readFile(src), kSong);
    // The copy carries the source's modification time, not the time at which it was written.
    QCOMPARE(QFileInfo(target).lastModified(), QFileInfo(src).lastModified());
    QCOMPARE(longName(), src);
    QCOMPARE(diskVolume(), QStringLiteral("DISK1"));
    // One ask, the folder browser; no message follows a copy.
    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().kind, ScriptedPrompts::Kind::Folder);
}

// The plain case of a move: the file changes folder, and both fields of its record follow.
// DiskVolume is taken from the label of the target folder, not kept from the source.
void TestFileHandling::moveChangesFileAndRecord()
{
    const QString src = song();
    addSong(src);
    m_prompts->answerText(m_b);

    p_FileMove(*m_host);

    const QString target = m_b + QStringLiteral("/a.mid");
    QVERIFY(!QFile::exists(src));
    QCOMPARE(readFile(target), kSong);
    QCOMPARE(longName(), target);
    QCOMPARE(diskVolume(), QStringLiteral("DISK2"));
    // A list with exactly one entry shows that the existing record was changed in the catalogue,
    // not that a second one was added beside it.
    QCOMPARE(m_host->storedValues(QStringLiteral("LongName")), QVariantList{target});
    QCOMPARE(m_host->storedValues(QStringLiteral("DiskVolume")), QVariantList{QStringLiteral("DISK2")});
    // The message gives the source by file name only and the target by full path, with two spaces
    // on either side of the words. The rename's message differs: it shows both full paths.
    QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("a.mid  moved to  ") + target});
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 move file"));
    QCOMPARE(m_prompts->last().icon, Icon::Information);
}

// The first row needs the right to mount a disk and is skipped where that is refused. The second
// reaches the same path through the switch, so the cross-disk move is tested on such machines too.
void TestFileHandling::moveToAnotherFileSystem_data()
{
    QTest::addColumn<bool>("mount");
    QTest::newRow("tmpfs") << true;
    QTest::newRow("seam") << false;
}

// Between two file systems a rename cannot do the work, so the song is copied and the source
// removed. Seen from outside, the result has to be the same as that of a move within one disk:
// same message, same fields, no source left.
void TestFileHandling::moveToAnotherFileSystem()
{
    QFETCH(bool, mount);
    const QString other = m_dir->filePath(QStringLiteral("other"));
    // The mount is tried for both rows, but only the tmpfs row depends on its success. The object
    // is a local, so the disk lasts until this test function ends.
    TmpfsMount disk(other, "size=1m");
    if (mount && !disk.mounted())
        QSKIP("this machine does not let the test mount a tmpfs");
    if (!mount)
        setRenameCrossesFileSystems(true);
    // The target needs a disk name before the move, since a folder without one is refused.
    m_volumes->setLabel(other, QStringLiteral("STICK"));
    const QString src = song();
    addSong(src);
    m_prompts->answerText(other);

    p_FileMove(*m_host);

    const QString target = other + QStringLiteral("/a.mid");
    QVERIFY(!QFile::exists(src));
    QCOMPARE(readFile(target), kSong);
    QCOMPARE(longName(), target);
    QCOMPARE(diskVolume(), QStringLiteral("STICK"));
    QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("a.mid  moved to  ") + target});
}

// A disk without a name of its own that the catalogue remembers naming (scan --volume) takes
// the song under that name.
void TestFileHandling::moveToADiskNamedWithVolume()
{
    const QString other = m_dir->filePath(QStringLiteral("other"));
    TmpfsMount disk(other, "size=1m");
    if (!disk.mounted())
        QSKIP("this machine does not let the test mount a tmpfs");
    // An empty label alone would have the move refused, as unlabelledTargetIsRefused shows. Here
    // the name has to come from the catalogue instead.
    m_volumes->setLabel(other, QString());  // no label, no UUID
    const QString src = song();
    addSong(src);
    RecordsetPtr rs = m_host->currentRecordset();
    QVERIFY(rs);
    // The name is filed under the identity of the file system, not under the folder's path. The
    // identity is asked from the same lookup that the move uses, so both sides mean the same disk.
    rs->database().giveVolumeName(m_volumes->fileSystemIdentity(other), QStringLiteral("RAMNAME"));
    m_prompts->answerText(other);

    p_FileMove(*m_host);

    const QString target = other + QStringLiteral("/a.mid");
    QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("a.mid  moved to  ") + target});
    QCOMPARE(longName(), target);
    QCOMPARE(diskVolume(), QStringLiteral("RAMNAME"));
}

// A move that cannot finish must cost nothing: the source stays whole, the part already written to
// the target is removed, and the record is not touched.
void TestFileHandling::failedCopyToAnotherFileSystemKeepsSource()
{
    // A disk too small for the song: the copy fails part way.
    const QString other = m_dir->filePath(QStringLiteral("small"));
    // 8k is 8192 bytes, while the song written below has 64 * 1024 = 65536, so the disk is full
    // after about an eighth of it.
    TmpfsMount disk(other, "size=8k");
    if (!disk.mounted())
        QSKIP("this machine does not let the test mount a tmpfs");
    m_volumes->setLabel(other, QStringLiteral("SMALL"));
    const QString src = song();
    // addSong would write the 4004 bytes of kSong, which fit on this disk, so file and record are
    // made by hand here.
    QVERIFY(writeFile(src, QByteArray(64 * 1024, 'm')));
    m_host->addRecord({{QStringLiteral("LongName"), src}, {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")}});
    m_prompts->answerText(other);

    p_FileMove(*m_host);

    QCOMPARE(readFile(src), QByteArray(64 * 1024, 'm'));
    // A half-written song left here would also block the next attempt, because an existing target
    // is refused.
    QVERIFY(!QFile::exists(other + QStringLiteral("/a.mid")));
    QCOMPARE(longName(), src);
    QCOMPARE(diskVolume(), QStringLiteral("DISK1"));
    QCOMPARE(m_prompts->messageTexts().size(), 1);
    // Only the end of the message is compared. It names the procedure that reported the failure;
    // the text before it describes the error and is left open.
    QVERIFY(m_prompts->last().text.endsWith(QStringLiteral("( modFileHandling.(Allgemein)_p_FileMove)")));
    QCOMPARE(m_prompts->last().icon, Icon::None);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32"));
}

// The way back differs with the way there: the first row undoes a rename, the second a copy whose
// source has already been deleted.
void TestFileHandling::refusedRecordPutsTheFileBack_data()
{
    QTest::addColumn<bool>("crossFileSystem");
    QTest::newRow("rename") << false;
    QTest::newRow("copy and delete") << true;
}

void TestFileHandling::refusedRecordPutsTheFileBack()
{
    // The catalogue already holds a record of the target's path on that disk: the unique index
    // refuses the new values after the file has been moved, so it must go back.
    QFETCH(bool, crossFileSystem);
    // With the switch on, the move copies and deletes even though both folders are on one file
    // system.
    setRenameCrossesFileSystems(crossFileSystem);
    const QString target = m_b + QStringLiteral("/a.mid");
    // This record is added first so that the song's record, added after it, is the current one. No
    // file is created at the target; with one there, the move would already end at the check for
    // existing files and never reach the index.
    m_host->addRecord({{QStringLiteral("LongName"), target}, {QStringLiteral("DiskVolume"), QStringLiteral("DISK2")}});
    const QString src = song();
    addSong(src);
    m_prompts->answerText(m_b);

    p_FileMove(*m_host);

    QCOMPARE(readFile(src), kSong);
    // Both halves are needed: the song is at its old path again and nothing remains at the new
    // one, so file and record still agree.
    QVERIFY(!QFile::exists(target));
    QCOMPARE(longName(), src);
    QCOMPARE(diskVolume(), QStringLiteral("DISK1"));
    QCOMPARE(m_prompts->messageTexts().size(), 1);
    QVERIFY(m_prompts->last().text.endsWith(QStringLiteral("( modFileHandling.(Allgemein)_p_FileMove)")));
}

// The cross-disk row is listed apart because that move writes the target by copying, where an
// unguarded open would empty the file that is already there.
void TestFileHandling::existingTargetIsNeverReplaced_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("crossFileSystem");
    QTest::newRow("copy") << "copy" << false;
    QTest::newRow("move") << "move" << false;
    QTest::newRow("move to another disk") << "move" << true;
    QTest::newRow("rename") << "rename" << false;
}

// The two files have different contents, so a replaced target or a changed source would show at
// once, and the record has to keep its old values as well.
void TestFileHandling::existingTargetIsNeverReplaced()
{
    QFETCH(QString, op);
    QFETCH(bool, crossFileSystem);
    setRenameCrossesFileSystems(crossFileSystem);
    const QString src = song();
    addSong(src);
    const QString target = m_b + QStringLiteral("/a.mid");
    QVERIFY(writeFile(target, "another song"));
    // Copy and move ask for a folder and add the file name themselves, while rename asks for the
    // whole new path. Both answers lead to the same target, b/a.mid.
    m_prompts->answerText(op == QLatin1String("rename") ? target : m_b);

    operation(op)(*m_host);

    QCOMPARE(readFile(target), QByteArray("another song"));
    QCOMPARE(readFile(src), kSong);
    QCOMPARE(longName(), src);
    QCOMPARE(diskVolume(), QStringLiteral("DISK1"));
    // The procedure's name is part of the message, so each operation has to report the refusal
    // under its own name.
    const QString procedure = op == QLatin1String("copy")   ? QStringLiteral("p_FileCopy")
                              : op == QLatin1String("move") ? QStringLiteral("p_FileMove")
                                                            : QStringLiteral("p_FileRename");
    QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("File already exists( modFileHandling.(Allgemein)_")
                                                    + procedure + QLatin1Char(')')});
    QCOMPARE(m_prompts->last().icon, Icon::None);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32"));
}

// Twelve rows: two each for a song's own folder and a cancelled browser, four with a missing
// source, three for rename and one for delete. A row's situation decides which answer the test
// queues.
void TestFileHandling::silentCases_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("situation");
    for (const char *op : {"copy", "move"}) {
        QTest::addRow("%s into its own folder", op) << op << "own folder";
        QTest::addRow("%s, browser cancelled", op) << op << "cancelled";
    }
    for (const char *op : {"copy", "move", "rename", "delete"})
        QTest::addRow("%s, source missing", op) << op << "missing";
    QTest::newRow("rename cancelled") << "rename"
                                      << "cancelled";
    QTest::newRow("rename cleared") << "rename"
                                    << "cleared";
    QTest::newRow("rename to the same path") << "rename"
                                             << "same path";
    QTest::newRow("delete answered No") << "delete"
                                        << "no";
}

// In each case the operation ends early and leaves files and record alone. Only the delete shows a
// message at all, and that is its question, not a report.
void TestFileHandling::silentCases()
{
    QFETCH(QString, op);
    QFETCH(QString, situation);
    const QString src = song();
    addSong(src);
    // No answer is queued for this case: the missing file has to be noticed before anything is
    // asked, and the count of zero asks below checks that.
    if (situation == QLatin1String("missing"))
        QVERIFY(QFile::remove(src));
    else if (situation == QLatin1String("own folder"))
        m_prompts->answerText(m_a);
    else if (situation == QLatin1String("cancelled"))
        m_prompts->cancel();
    else if (situation == QLatin1String("cleared"))
        m_prompts->answerText(QString());
    else if (situation == QLatin1String("same path"))
        m_prompts->answerText(src);
    else if (situation == QLatin1String("no"))
        m_prompts->answer(Answer::No);

    operation(op)(*m_host);

    // The queued answer was used up, so the operation did ask and then ended because of the
    // answer, not before it.
    QCOMPARE(m_prompts->pending(), 0);
    // Folder browser and name box do not count as messages here, so a cancelled copy gives an
    // empty list although it did ask for a folder.
    const QStringList messages = m_prompts->messageTexts();
    if (situation == QLatin1String("no"))
        QCOMPARE(messages, QStringList{QStringLiteral("Are you sure on deleting the file?")});
    else
        QCOMPARE(messages, QStringList());
    if (situation == QLatin1String("missing"))
        QCOMPARE(m_prompts->count(), 0);
    else
        QCOMPARE(readFile(src), kSong);
    QCOMPARE(m_host->recordCount(), 1);
    QCOMPARE(longName(), src);
    QCOMPARE(diskVolume(), QStringLiteral("DISK1"));
    // Nothing was left in the other folder, not even a file begun and then given up.
    QCOMPARE(QDir(m_b).entryList(QDir::Files), QStringList());
}

// Copy is held to the same rule as move, although a copy writes no disk name into the record.
void TestFileHandling::unlabelledTargetIsRefused_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("copy") << "copy";
    QTest::newRow("move") << "move";
}

void TestFileHandling::unlabelledTargetIsRefused()
{
    QFETCH(QString, op);
    // Replaces the DISK2 label that init gave the folder. The catalogue has been given no name for
    // this disk either, so there is nothing that could be stored in DiskVolume.
    m_volumes->setLabel(m_b, QString());
    const QString src = song();
    addSong(src);
    m_prompts->answerText(m_b);

    operation(op)(*m_host);

    // This refusal is a message of its own with an exclamation icon. It lacks the procedure's name
    // at the end, which the messages for failed operations carry.
    QCOMPARE(m_prompts->messageTexts(), QStringList{kNoVolumeToMoveMessage});
    QCOMPARE(m_prompts->last().icon, Icon::Exclamation);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(readFile(src), kSong);
    QVERIFY(!QFile::exists(m_b + QStringLiteral("/a.mid")));
    QCOMPARE(longName(), src);
}

// The refused row is the control: it shows that the typed title is saved because the record was
// written, not merely because an operation was started.
void TestFileHandling::windowShowsTheWrittenFields_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("refused");  // the target is there: nothing changes
    QTest::newRow("move") << "move" << false;
    QTest::newRow("rename") << "rename" << false;
    QTest::newRow("refused move") << "move" << true;
}

void TestFileHandling::windowShowsTheWrittenFields()
{
    // The window's boxes show the record as stored at once. A change typed in a box is saved
    // along, as the record set's Update saves the window's changes.
    QFETCH(QString, op);
    QFETCH(bool, refused);
    const QString src = song();
    addSong(src);
    Box longNameBox(QStringLiteral("LongName"));
    Box diskBox(QStringLiteral("DiskVolume"));
    Box titleBox(QStringLiteral("Title"));
    DataSource &source = m_host->catalogueSource();
    for (Box *b : {&longNameBox, &diskBox, &titleBox})
        source.addBoundControl(b);
    // Fills the boxes from the record. It has to come before the typed title is set, because
    // showing the record overwrites the text of a box.
    source.UpdateControls();
    QCOMPARE(longNameBox.text, src);
    // Text and flag are set together, as typing would do: the text alone would not count as a
    // change to be saved.
    titleBox.text = QStringLiteral("typed, not saved");
    titleBox.changed = true;
    const QString target = m_b + QStringLiteral("/a.mid");
    if (refused)
        QVERIFY(writeFile(target, "another song"));
    m_prompts->answerText(op == QLatin1String("rename") ? target : m_b);

    operation(op)(*m_host);

    // The boxes are locals of this test, while the data source lives on until cleanup. They are
    // taken off before the first comparison, because a failed one returns at once and would leave
    // the source with pointers to boxes that are gone.
    for (Box *b : {&longNameBox, &diskBox, &titleBox})
        source.removeBoundControl(b);
    QCOMPARE(longNameBox.text, refused ? src : target);
    // Rename and move differ here on the same target b/a.mid: the move stores DISK2, the label of
    // the folder, while the rename keeps DISK1, since the file has not left its file system.
    // renameToAnotherDiskNamesThatDisk shows the other case.
    QCOMPARE(diskBox.text,
             refused || op == QLatin1String("rename") ? QStringLiteral("DISK1") : QStringLiteral("DISK2"));
    QVERIFY(!longNameBox.changed);
    // The typed text stays in the box in all rows. What differs is the stored title: after a
    // refusal it is still "a", the base name given by addSong.
    QCOMPARE(titleBox.text, QStringLiteral("typed, not saved"));
    QCOMPARE(m_host->storedValues(QStringLiteral("Title")),
             QVariantList{refused ? QVariant(QStringLiteral("a")) : QVariant(QStringLiteral("typed, not saved"))});
}

// The name box is offered the full present path as its default, so the user can edit only the part
// that changes. The answer is a path in the same folder, and the disk name stays.
void TestFileHandling::renameKeepsDiskAndShowsBothPaths()
{
    const QString src = song();
    addSong(src);
    const QString target = song(QStringLiteral("b.mid"));
    m_prompts->answerText(target);

    p_FileRename(*m_host);

    // Asks are picked by kind because the report at the end is recorded in the same list as the
    // name box.
    QCOMPARE(m_prompts->asksOf(ScriptedPrompts::Kind::Input).size(), 1);
    const ScriptedPrompts::Ask ask = m_prompts->asksOf(ScriptedPrompts::Kind::Input).first();
    QCOMPARE(ask.text, QStringLiteral("Please enter the new filename"));
    QCOMPARE(ask.title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(ask.defaultText, src);
    QVERIFY(!QFile::exists(src));
    QCOMPARE(readFile(target), kSong);
    QCOMPARE(longName(), target);
    QCOMPARE(diskVolume(), QStringLiteral("DISK1"));
    QCOMPARE(m_host->storedValues(QStringLiteral("LongName")), QVariantList{target});
    QCOMPARE(m_prompts->messageTexts(), QStringList{src + QStringLiteral("  renamed to  ") + target});
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 rename file"));
    QCOMPARE(m_prompts->last().icon, Icon::Information);
}

// A bare name is taken relative to the folder of the song, not to the working directory of the
// program, where the file would otherwise end up. The space shows that the name is used as one
// piece.
void TestFileHandling::renameRelativeNameStaysInTheSongsFolder()
{
    const QString src = song();
    addSong(src);
    m_prompts->answerText(QStringLiteral("new name.mid"));

    p_FileRename(*m_host);

    QCOMPARE(longName(), m_a + QStringLiteral("/new name.mid"));
    QCOMPARE(readFile(m_a + QStringLiteral("/new name.mid")), kSong);
}

// In each row several spellings lead to one file. For example "../a/b.mid", read from the folder
// a, goes up and back into a, so the record must say a/b.mid.
void TestFileHandling::renameStoresTheNameAScanWouldStore_data()
{
    QTest::addColumn<QString>("answer");  // "@" stands for the songs' folder
    QTest::addColumn<QString>("stored");  // the name in that folder
    QTest::newRow("dot folder") << "./b.mid"
                                << "b.mid";
    QTest::newRow("up and back") << "../a/b.mid"
                                 << "b.mid";
    QTest::newRow("into and out of a folder") << "sub/../b.mid"
                                              << "b.mid";
    QTest::newRow("doubled slash") << "@//b.mid"
                                   << "b.mid";
    // Cleaned, this is the path the song already has. It must not be treated as a different file
    // that stands in the way, and the song must still be there afterwards.
    QTest::newRow("its own name spelt otherwise") << "./a.mid"
                                                  << "a.mid";
}

// The record names the song as a scan of its folder would: a name typed with "." or ".."
// or a doubled slash is stored in its plain form, else a later scan adds the same file again.
void TestFileHandling::renameStoresTheNameAScanWouldStore()
{
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    const QString src = song();
    addSong(src);
    // The row "sub/../b.mid" passes through this folder; the system can resolve such a path only
    // if the folder exists.
    QVERIFY(QDir().mkpath(m_a + QStringLiteral("/sub")));
    // replace changes the fetched answer in place. Only the row with the doubled slash holds an
    // "@", so it becomes an absolute path and the others stay relative.
    m_prompts->answerText(answer.replace(QLatin1Char('@'), m_a));

    p_FileRename(*m_host);

    QCOMPARE(longName(), m_a + QLatin1Char('/') + stored);
    QCOMPARE(readFile(m_a + QLatin1Char('/') + stored), kSong);
    // Goes through the stored values as well, so that the catalogue holds the plain form and not
    // just the host's view of the record.
    for (const QVariant &v : m_host->storedValues(QStringLiteral("LongName")))
        QCOMPARE(v.toString(), m_a + QLatin1Char('/') + stored);
}

// A new path on another file system turns the rename into a cross-disk move. Keeping DISK1 would
// then be wrong, so the record takes the label of the disk that now holds the song. This needs a
// real mount.
void TestFileHandling::renameToAnotherDiskNamesThatDisk()
{
    const QString other = m_dir->filePath(QStringLiteral("other"));
    TmpfsMount disk(other, "size=1m");
    if (!disk.mounted())
        QSKIP("this machine does not let the test mount a tmpfs");
    m_volumes->setLabel(other, QStringLiteral("STICK"));
    const QString src = song();
    addSong(src);
    const QString target = other + QStringLiteral("/b.mid");
    m_prompts->answerText(target);

    p_FileRename(*m_host);

    QVERIFY(!QFile::exists(src));
    QCOMPARE(readFile(target), kSong);
    QCOMPARE(longName(), target);
    QCOMPARE(diskVolume(), QStringLiteral("STICK"));
}

// Deletes the middle one of three songs, so that a record exists on either side and it can be seen
// which becomes current afterwards.
void TestFileHandling::deleteAfterYes()
{
    addSong(song(QStringLiteral("first.mid")));
    addSong(song(QStringLiteral("second.mid")));
    addSong(song(QStringLiteral("third.mid")));
    RecordsetPtr rs = m_host->currentRecordset();
    // After the three additions the position is set explicitly: first, then one further, which is
    // second.mid. The comparison below confirms it before anything is deleted.
    rs->MoveFirst();
    rs->MoveNext();
    const QString src = song(QStringLiteral("second.mid"));
    QCOMPARE(longName(), src);
    m_prompts->answer(Answer::Yes);

    p_FileDelete(*m_host);

    QVERIFY(!QFile::exists(src));
    QCOMPARE(m_host->recordCount(), 2);
    // Positions count from 0. With the second record gone the one before it becomes current, so
    // the window shows first.mid at position 0 and not third.mid.
    QCOMPARE(rs->AbsolutePosition(), 0);
    QCOMPARE(longName(), song(QStringLiteral("first.mid")));
    QCOMPARE(m_host->storedValues(QStringLiteral("LongName")).size(), 2);
    // The first ask is the question and the last one the report. They share a title but not an
    // icon, so both are compared.
    QCOMPARE(m_prompts->asks().at(0).title, QStringLiteral("tuneVAULT32 delete file"));
    QCOMPARE(m_prompts->asks().at(0).buttons, Buttons::YesNo);
    QCOMPARE(m_prompts->asks().at(0).icon, Icon::Question);
    QCOMPARE(m_prompts->messageTexts(),
             (QStringList{QStringLiteral("Are you sure on deleting the file?"), src + QStringLiteral("  killed!")}));
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 delete file"));
    QCOMPARE(m_prompts->last().icon, Icon::Information);
}

// The only record has no neighbour that could become current. The delete must still finish with
// its report and leave an empty catalogue instead of an error.
void TestFileHandling::deleteOnlyRecordLeavesEmptyCatalogue()
{
    const QString src = song();
    addSong(src);
    m_prompts->answer(Answer::Yes);

    p_FileDelete(*m_host);

    QVERIFY(!QFile::exists(src));
    QCOMPARE(m_host->recordCount(), 0);
    QCOMPARE(m_host->storedValues(QStringLiteral("LongName")), QVariantList());
    QCOMPARE(m_prompts->messageTexts().last(), src + QStringLiteral("  killed!"));
}

// The record may go only after the file has gone. If the file cannot be removed, the record has to
// stay, or the song would be on the disk but no longer in the catalogue.
void TestFileHandling::deleteRefusedKeepsRecord()
{
    // A folder that does not let the file go: a read-only view of the songs' folder.
    const QString ro = m_dir->filePath(QStringLiteral("ro"));
    // One folder under two paths: what is written through a/ appears under ro/ too, but nothing
    // can be changed through ro/.
    ReadOnlyBind view(m_a, ro);
    if (!view.mounted())
        QSKIP("this machine does not let the test mount a read-only view");
    const QString src = ro + QStringLiteral("/a.mid");
    // The file is written through the writable path, because the path named in the record would
    // refuse it. addSong uses one path for both and cannot do this.
    QVERIFY(writeFile(song(), kSong));
    m_host->addRecord({{QStringLiteral("LongName"), src}, {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")}});
    m_prompts->answer(Answer::Yes);

    p_FileDelete(*m_host);

    QCOMPARE(readFile(song()), kSong);
    QCOMPARE(m_host->recordCount(), 1);
    // The question answered with Yes, then the failure; no "killed!" report may follow.
    QCOMPARE(m_prompts->messageTexts().size(), 2);
    // The expected text is taken from strerror, so it matches the system's own wording whatever
    // the language of the machine.
    QCOMPARE(m_prompts->last().text, QString::fromLocal8Bit(std::strerror(EROFS))
                                         + QStringLiteral("( modFileHandling.(Allgemein)_p_FileDelete)"));
}

void TestFileHandling::moveFromReadOnlyDiskKeepsEverything()
{
    // The copy reaches the target, the source cannot be removed: the copy goes again and the
    // record keeps its values.
    const QString ro = m_dir->filePath(QStringLiteral("ro"));
    // Linux refuses a rename between two mount points even if the same file system lies behind
    // both, so this move has to copy and then delete without the switch being set.
    ReadOnlyBind view(m_a, ro);
    if (!view.mounted())
        QSKIP("this machine does not let the test mount a read-only view");
    m_volumes->setLabel(ro, QStringLiteral("CDROM"));
    const QString src = ro + QStringLiteral("/a.mid");
    QVERIFY(writeFile(song(), kSong));
    m_host->addRecord({{QStringLiteral("LongName"), src}, {QStringLiteral("DiskVolume"), QStringLiteral("CDROM")}});
    m_prompts->answerText(m_b);

    p_FileMove(*m_host);

    QCOMPARE(readFile(src), kSong);
    // Were the copy left here, the song would exist twice and the record would name only one of
    // them.
    QVERIFY(!QFile::exists(m_b + QStringLiteral("/a.mid")));
    QCOMPARE(longName(), src);
    QCOMPARE(diskVolume(), QStringLiteral("CDROM"));
    QCOMPARE(m_host->storedValues(QStringLiteral("LongName")), QVariantList{src});
    // The error reported is that of the failed removal, not one from taking the copy away again.
    QCOMPARE(m_prompts->messageTexts(), QStringList{QString::fromLocal8Bit(std::strerror(EROFS))
                                                    + QStringLiteral("( modFileHandling.(Allgemein)_p_FileMove)")});
}

void TestFileHandling::symbolicLinkStaysALinkToTheSong_data()
{
    // The song lies in lib/; the record names a link to it in a/. The folders and answers are
    // relative to the test's folder; "via" is a link to the folder x/y/z.
    QTest::addColumn<QString>("op");
    // True: the link says "../lib/a.mid", which is read from the folder the link lies in and so
    // must be rewritten when the link moves. False: it holds the full path, which stays right
    // anywhere.
    QTest::addColumn<bool>("relative");  // the link's text
    QTest::addColumn<bool>("crossFileSystem");
    QTest::addColumn<QString>("answer");  // the folder (copy, move) or the new path (rename)
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("text");  // the link's text at the target; empty: a plain copy
    // These three cases run with and without the switch: a rename keeps a link a link by itself,
    // while the way by copying has to make a new link rather than copy the song behind it.
    for (const bool cross : {false, true}) {
        const char *how = cross ? ", other file system" : "";
        QTest::addRow("move relative link%s", how) << "move" << true << cross << "b"
                                                   << "b/a.mid" << QByteArray("../lib/a.mid");
        // For absolute links the text given here is not compared, because the temporary folder's
        // path is unknown when the table is written. The test compares with the full path of the
        // song instead.
        QTest::addRow("move absolute link%s", how) << "move" << false << cross << "b"
                                                   << "b/a.mid" << QByteArray("/lib/a.mid");
        // From b/deep/er three steps up lead to the test's folder, hence "../../../lib/a.mid". The
        // old text "../lib/a.mid" would there mean b/deep/lib/a.mid, which does not exist.
        QTest::addRow("rename relative link into another folder%s", how)
            << "rename" << true << cross << "b/deep/er/c.mid"
            << "b/deep/er/c.mid" << QByteArray("../../../lib/a.mid");
    }
    QTest::newRow("move relative link deeper") << "move" << true << false << "b/deep/er"
                                               << "b/deep/er/a.mid" << QByteArray("../../../lib/a.mid");
    // The empty answer stands for the test's folder itself. The link then lies beside lib/, so its
    // text needs no step up.
    QTest::newRow("move relative link up") << "move" << true << false << ""
                                           << "a.mid" << QByteArray("lib/a.mid");
    // The system reads a link's text from the real folder, here x/y/z, three levels down. Counting
    // the levels of the typed path via/a.mid would give "../lib/a.mid", which points to x/y/lib
    // and finds nothing.
    QTest::newRow("move relative link into a folder that is a link") << "move" << true << false << "via"
                                                                     << "via/a.mid" << QByteArray("../../../lib/a.mid");
    QTest::newRow("rename relative link in its folder") << "rename" << true << false << "a/c.mid"
                                                        << "a/c.mid" << QByteArray("../lib/a.mid");
    QTest::newRow("rename absolute link into another folder") << "rename" << false << false << "b/c.mid"
                                                              << "b/c.mid" << QByteArray("/lib/a.mid");
    // A copy is a file of its own with the song in it, whatever the link's text.
    QTest::newRow("copy relative link") << "copy" << true << false << "b"
                                        << "b/a.mid" << QByteArray();
    QTest::newRow("copy absolute link") << "copy" << false << false << "b"
                                        << "b/a.mid" << QByteArray();
}

// The link must still lead to the song after the operation, and the song itself must neither move
// nor change. The copy rows leave by the early return, since they expect a plain file and an
// unchanged record.
void TestFileHandling::symbolicLinkStaysALinkToTheSong()
{
    QFETCH(QString, op);
    QFETCH(bool, relative);
    QFETCH(bool, crossFileSystem);
    QFETCH(QString, answer);
    QFETCH(QString, target);
    QFETCH(QByteArray, text);
    setRenameCrossesFileSystems(crossFileSystem);
    const QString root = m_dir->path();
    const QString file = root + QStringLiteral("/lib/a.mid");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/lib")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/b/deep/er")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/x/y/z")));
    QVERIFY(QFile::link(root + QStringLiteral("/x/y/z"), root + QStringLiteral("/via")));
    QVERIFY(writeFile(file, kSong));
    const QString src = song();
    const QByteArray srcText = relative ? QByteArray("../lib/a.mid") : QFile::encodeName(file);
    // symlink stores the text exactly as given, which the relative rows depend on. It does not
    // check that the text leads anywhere.
    QCOMPARE(::symlink(srcText.constData(), QFile::encodeName(src).constData()), 0);
    m_host->addRecord({{QStringLiteral("LongName"), src}, {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")}});
    // One row moves the link straight into this folder, and a target without a disk name would be
    // refused.
    m_volumes->setLabel(root, QStringLiteral("ROOTDISK"));
    // Cleaning removes the slash that an empty answer leaves at the end, so that row answers with
    // the bare path of the folder.
    m_prompts->answerText(QDir::cleanPath(root + QLatin1Char('/') + answer));

    operation(op)(*m_host);

    const QString dst = root + QLatin1Char('/') + target;
    // Reading goes through the link, so this fails if the new link leads nowhere, even if its text
    // looks plausible.
    QCOMPARE(readFile(dst), kSong);
    QCOMPARE(readFile(file), kSong);
    QCOMPARE(linkTextOf(file), QByteArray("<no link>"));
    if (op == QLatin1String("copy")) {
        QCOMPARE(linkTextOf(dst), QByteArray("<no link>"));
        QCOMPARE(linkTextOf(src), srcText);
        QCOMPARE(longName(), src);
        QCOMPARE(m_prompts->messageTexts(), QStringList());
        return;
    }
    // The text is compared as well as the content: reading the song back would also succeed with
    // an absolute path where a relative link was expected.
    QCOMPARE(linkTextOf(dst), relative ? text : QFile::encodeName(file));
    // exists follows links and says no to one whose target is missing, so it alone would overlook
    // a link left behind with nothing at its end. isSymLink looks at the link itself.
    QVERIFY(!QFileInfo::exists(src) && !QFileInfo(src).isSymLink());
    QCOMPARE(longName(), dst);
    QCOMPARE(m_host->storedValues(QStringLiteral("LongName")), QVariantList{dst});
    QCOMPARE(m_prompts->messageTexts(),
             QStringList{op == QLatin1String("move") ? QStringLiteral("a.mid  moved to  ") + dst
                                                     : src + QStringLiteral("  renamed to  ") + dst});
}

void TestFileHandling::linkOntoItsOwnFileIsRefused_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("move into the song's folder") << "move";
    QTest::newRow("rename to the song's path") << "rename";
}

// Source and target are different paths but end at the same file, b/a.mid. Were the link put in
// its place, "../b/a.mid" read from b/ would point to itself and the song would be lost.
void TestFileHandling::linkOntoItsOwnFileIsRefused()
{
    // The link's new name is the song itself: refused as any existing target, the song kept.
    QFETCH(QString, op);
    const QString file = m_b + QStringLiteral("/a.mid");
    QVERIFY(writeFile(file, kSong));
    const QString src = song();
    // Read from a/, the text leads to b/a.mid, the file written above.
    QCOMPARE(::symlink("../b/a.mid", QFile::encodeName(src).constData()), 0);
    m_host->addRecord({{QStringLiteral("LongName"), src}, {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")}});
    m_prompts->answerText(op == QLatin1String("move") ? m_b : file);

    operation(op)(*m_host);

    // Checks that the song is still a plain file; its content is compared next, and after that the
    // link with its old text.
    QCOMPARE(linkTextOf(file), QByteArray("<no link>"));
    QCOMPARE(readFile(file), kSong);
    QCOMPARE(linkTextOf(src), QByteArray("../b/a.mid"));
    QCOMPARE(longName(), src);
    QCOMPARE(m_prompts->messageTexts(),
             QStringList{QStringLiteral("File already exists( modFileHandling.(Allgemein)_")
                         + (op == QLatin1String("move") ? QStringLiteral("p_FileMove") : QStringLiteral("p_FileRename"))
                         + QLatin1Char(')')});
}

// The name that counts is the last part of the answer as typed. With "." and ".." that part would
// be gone after cleaning, so the rows also show that the check comes before the path is put into
// its plain form.
void TestFileHandling::hiddenNameIsRefused_data()
{
    QTest::addColumn<QString>("answer");  // relative to the songs' folder a/
    QTest::addColumn<QString>("name");    // the refused name; empty: the rename is done
    QTest::newRow("hidden name in the same folder") << ".a.mid"
                                                    << ".a.mid";
    QTest::newRow("hidden name in another folder") << "../b/.b.mid"
                                                   << ".b.mid";
    QTest::newRow("the folder itself") << "."
                                       << ".";
    QTest::newRow("the folder above") << ".."
                                      << "..";
    // a folder not there is no disk the song is on; the name is refused before its disk is
    // looked up
    QTest::newRow("the folder above one not there") << "nothere/sub/deeper/.."
                                                    << "..";
    // Only the file's own name is judged: a folder beginning with "." is accepted as long as the
    // song's name does not.
    QTest::newRow("a plain name in a hidden folder") << ".store/b.mid"
                                                     << "";
}

void TestFileHandling::hiddenNameIsRefused()
{
    QFETCH(QString, answer);
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(m_a + QStringLiteral("/.store")));
    // With an empty label, a disk lookup made first would end in a message about the missing disk
    // name. The row for the folder not there expects the message about the file name, and so fixes
    // the order of the two checks.
    m_volumes->setLabel(m_a + QStringLiteral("/nothere"), QString());
    const QString src = song();
    addSong(src);
    const QString target = m_a + QLatin1Char('/') + answer;
    m_prompts->answerText(target);

    p_FileRename(*m_host);

    // An empty name marks the row in which the rename goes through; the comparisons after this
    // block hold for refusals only.
    if (name.isEmpty()) {
        QCOMPARE(readFile(target), kSong);
        QCOMPARE(longName(), target);
        return;
    }
    // The message quotes only the last part of the path: "../b/.b.mid" is reported as ".b.mid".
    QCOMPARE(m_prompts->messageTexts(),
             QStringList{QStringLiteral("Bad file name \"") + name
                         + QStringLiteral("\": a name that begins with \".\" is hidden, and the song could no longer "
                                          "be found( modFileHandling.(Allgemein)_p_FileRename)")});
    QCOMPARE(m_prompts->last().icon, Icon::None);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(readFile(src), kSong);
    QCOMPARE(longName(), src);
    QCOMPARE(m_host->storedValues(QStringLiteral("LongName")), QVariantList{src});
    // A plain listing leaves hidden files out, and a song wrongly renamed to ".a.mid" is exactly
    // what has to be noticed. Folders are not listed, so .store does not appear.
    const QDir::Filters all = QDir::Files | QDir::Hidden | QDir::System;
    QCOMPARE(QDir(m_a).entryList(all), QStringList{QStringLiteral("a.mid")});
    QCOMPARE(QDir(m_b).entryList(all), QStringList());
}

// The result ends in exactly one slash, so that a caller can append a file name directly:
// "/music/rock/" + "a.mid". A slash is added only where none is there, which keeps "/" from
// becoming "//".
void TestFileHandling::browseResult_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("result");
    QTest::newRow("folder") << false << "/music/rock"
                            << "/music/rock/";
    QTest::newRow("root stays as it is") << false << "/"
                                         << "/";
    QTest::newRow("already ends in a slash") << false << "/music/"
                                             << "/music/";
    // The NUL is added as a QChar so that it becomes part of the string. The cut comes before the
    // slash is added: "/music", NUL, "junk" first becomes "/music" and then "/music/".
    QTest::newRow("cut at NUL") << false << QStringLiteral("/music") + QChar(u'\0') + QStringLiteral("junk")
                                << "/music/";
    // Cancelling gives an empty string, which differs from any chosen folder, as those end in a
    // slash.
    QTest::newRow("cancelled") << true << ""
                               << "";
}

// Calls the browser directly, without a host or a song, since its result depends only on the
// answer.
void TestFileHandling::browseResult()
{
    QFETCH(bool, cancel);
    QFETCH(QString, chosen);
    QFETCH(QString, result);
    if (cancel)
        m_prompts->cancel();
    else
        m_prompts->answerText(chosen);
    QCOMPARE(p_Browse(), result);
    QCOMPARE(m_prompts->last().kind, ScriptedPrompts::Kind::Folder);
    QCOMPARE(m_prompts->last().title, QString());
}

// Copy and move both begin with the folder browser, so both have to cope with its failure; rename
// and delete do not use it.
void TestFileHandling::browseFailureEndsCopyAndMove_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("copy") << "copy";
    QTest::newRow("move") << "move";
}

void TestFileHandling::browseFailureEndsCopyAndMove()
{
    // The folder browser fails: the failure is shown once, under the browser's own name, and
    // the operation ends with file and record as they were.
    QFETCH(QString, op);
    const QString src = song();
    addSong(src);
    // The hook runs while the question is being asked, so the exception comes out of the prompt in
    // the middle of p_Browse. Other kinds of ask pass, which lets the error message itself be
    // shown.
    m_prompts->setOnAsk([](const ScriptedPrompts::Ask &ask) {
        if (ask.kind == ScriptedPrompts::Kind::Folder)
            throw TvError(71, QStringLiteral("Disk not ready"));
    });

    operation(op)(*m_host);

    m_prompts->setOnAsk({});
    // One message, ending in p_Browse: the browser reports its own failure, and the copy or move
    // that called it adds no second message under its own name. The number given to the exception
    // does not appear in the text.
    QCOMPARE(m_prompts->messageTexts(),
             QStringList{QStringLiteral("Disk not ready( modFileHandling.(Allgemein)_p_Browse)")});
    QCOMPARE(m_prompts->last().icon, Icon::None);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(readFile(src), kSong);
    QCOMPARE(QDir(m_b).entryList(QDir::Files), QStringList());
    QCOMPARE(longName(), src);
}

// Supplies the program's main function. The test class is declared in this source file and uses
// Q_OBJECT, so the generated moc code is included after it, where the class is known.
QTEST_MAIN(TestFileHandling)
#include "tst_filehandling.moc"
