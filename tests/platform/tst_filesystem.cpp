// File-system helpers on real files: existence, the lyrics companion, reading a file's start.

#include "platform/filesystem.h"
#include "platform/tverror.h"
#include "support/midibuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace tv;

namespace {

// A failed check here leaves this helper, not the test that called it: the test is marked as
// failed but runs on to its next line. Callers that need just a name on disk leave the content at
// its one byte.
void touch(const QString &path, const QByteArray &content = "x")
{
    QVERIFY2(tv::test::midi::writeFile(path, content), qPrintable(path));
}

// Sets a folder's modification time into the past, so its listing may be remembered.
void age(const QString &folder, int seconds = 60)
{
    struct timeval tv[2];
    ::gettimeofday(&tv[0], nullptr);
    // utimes() takes the access time first and the modification time second; both get the same
    // moment, by default a minute ago. The call itself moves the folder's change time to now, and
    // no argument can set that back.
    tv[0].tv_sec -= seconds;
    tv[1] = tv[0];
    QCOMPARE(::utimes(QFile::encodeName(folder).constData(), tv), 0);
}

}  // namespace

// Checks the helpers against real files below one temporary folder. init() empties the folder and
// forgets remembered listings, the tests then lay out files with touch(), and age() makes a folder
// look long unchanged where a test is about remembered listings. The slots ending in _data supply
// rows for the test of the same name, with file names relative to the folder except in
// companionName_data(), whose paths need not exist.
class TestFileSystem : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fileExists_data();
    void fileExists();
    void companionName_data();
    void companionName();
    void findCompanion_data();
    void findCompanion();
    void companionFollowsChanges();
    void companionOfHiddenFolder();
    void readHead();
    void readHeadErrors();
    void readHeadIfExists_data();
    void readHeadIfExists();
    void rememberedListing();

private:
    QTemporaryDir m_dir;
    // A plain join without cleaning up: an empty name gives the folder itself with a slash at its
    // end, so tests that mean "no path" pass QString() instead.
    QString path(const QString &rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
};

void TestFileSystem::init()
{
    QVERIFY(m_dir.isValid());
    // Qt Test calls init() before each data row too, so one row's files cannot answer for the
    // next. The call removes the folder itself as well as its contents, hence the mkpath() that
    // follows.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    // The folder keeps its path from test to test, so a listing remembered under that path would
    // otherwise outlive the files it names.
    clearLyricsCompanionCache();
}

// The names refer to the files that fileExists() lays out for every row; "nothing.mid" and
// "song.mid/x" are never made.
void TestFileSystem::fileExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("plain file") << "song.mid" << true;
    QTest::newRow("hidden file") << ".song.mid" << false;
    // Whether a file counts as hidden hangs on its own name, not on the folders above it:
    // ".song.mid" is refused, ".music/a.mid" is not.
    QTest::newRow("file in a hidden folder") << ".music/a.mid" << true;
    QTest::newRow("missing") << "nothing.mid" << false;
    QTest::newRow("folder") << "folder.mid" << false;
    QTest::newRow("link to a file") << "link.mid" << true;
    QTest::newRow("dangling link") << "dangling.mid" << false;
    QTest::newRow("pipe") << "pipe.mid" << false;
    QTest::newRow("below a file") << "song.mid/x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFileSystem::fileExists()
{
    QFETCH(QString, name);
    touch(path("song.mid"));
    touch(path(".song.mid"));
    QDir().mkpath(path(".music"));
    touch(path(".music/a.mid"));
    QDir().mkpath(path("folder.mid"));
    QVERIFY(QFile::link(path("song.mid"), path("link.mid")));
    // A symbolic link may be made to a target that is not there, and gone.mid never is. The answer
    // must come from the target, not from the link's own entry.
    QVERIFY(QFile::link(path("gone.mid"), path("dangling.mid")));
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.mid")).constData(), 0600), 0);
    // path("") would name the temporary folder, so the empty row is turned into a null string to
    // test a missing name.
    QTEST(FileExists(name.isEmpty() ? QString() : path(name)), "exists");
}

// These rows work on the text of the path alone. What follows the last dot of the file name gives
// way to an upper-case TXT, and the folders stay as they are.
void TestFileSystem::companionName_data()
{
    QTest::addColumn<QString>("song");
    QTest::addColumn<QString>("companion");
    QTest::newRow("plain") << "/music/SONG.MID"
                           << "/music/SONG.TXT";
    QTest::newRow("dotted folder") << "/home/u/.music/a.mid"
                                   << "/home/u/.music/a.TXT";
    // Dots in folders must not be taken for the start of the extension: a cut at the first dot
    // would give "/m/MY.TXT".
    QTest::newRow("dotted folder name") << "/m/MY.SONGS/A.MID"
                                        << "/m/MY.SONGS/A.TXT";
    QTest::newRow("two dots in the name") << "/m/a.b.mid"
                                          << "/m/a.b.TXT";
    // With no dot in the name the extension is added. A trailing dot, as in the next row, is used
    // instead of getting a second one.
    QTest::newRow("no extension") << "/m/song"
                                  << "/m/song.TXT";
    QTest::newRow("trailing dot") << "/m/song."
                                  << "/m/song.TXT";
    // Without a file name there is nothing to name a companion after, so the result is empty
    // rather than "/m/.TXT".
    QTest::newRow("folder only") << "/m/"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFileSystem::companionName()
{
    QFETCH(QString, song);
    QTEST(lyricsCompanionName(song), "companion");
}

// An entry in "files" that ends in a slash is made as a folder, the others as files of one byte.
void TestFileSystem::findCompanion_data()
{
    QTest::addColumn<QString>("song");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");  // relative; empty: none
    QTest::newRow("upper case") << "SONG.MID" << QStringList{"SONG.TXT"} << "SONG.TXT";
    QTest::newRow("lower case beside") << "song.mid" << QStringList{"song.txt"} << "song.txt";
    QTest::newRow("name in other case") << "SONG.MID" << QStringList{"song.txt"} << "song.txt";
    QTest::newRow("none") << "song.mid" << QStringList{"other.txt", "song.doc"} << "";
    QTest::newRow("no extension") << "song" << QStringList{"song.txt"} << "song.txt";
    // Both files match when case is ignored. The upper-case one must win in both rounds, although
    // a.txt is made first.
    QTest::newRow("two spellings, same pick") << "a.mid" << QStringList{"a.txt", "A.TXT"} << "A.TXT";
    // my.TXT is a decoy: cutting "my.songs/a.mid" at its first dot would lead to it.
    QTest::newRow("in a dotted folder") << "my.songs/a.mid" << QStringList{"my.songs/a.TXT", "my.TXT"}
                                        << "my.songs/a.TXT";
    QTest::newRow("companion is a folder") << "song.mid" << QStringList{"song.txt/"} << "";
}

void TestFileSystem::findCompanion()
{
    QFETCH(QString, song);
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    // The song may lie in a subfolder, which has to exist before touch() can write there. The
    // companions of that row go into the same folder.
    QDir().mkpath(QFileInfo(path(song)).path());
    touch(path(song));
    for (const QString &f : files) {
        if (f.endsWith(QLatin1Char('/')))
            QDir().mkpath(path(f));
        else
            touch(path(f));
    }
    // Twice: the second lookup may come from a remembered listing.
    age(QFileInfo(path(song)).path());
    // Both rounds are held to the same answer, so a result taken from memory may not differ from
    // one read from the disk. An empty "found" stands for no companion.
    for (int round = 0; round < 2; ++round)
        QCOMPARE(findLyricsCompanion(path(song)), found.isEmpty() ? QString() : path(found));
}

void TestFileSystem::companionFollowsChanges()
{
    touch(path("song.mid"));
    // Ageing comes before the first lookup so that its answer, no companion, may be remembered.
    // Without it the listing might be too fresh to keep, and the next step would not test that a
    // new file replaces a remembered answer.
    age(m_dir.path());
    QCOMPARE(findLyricsCompanion(path("song.mid")), QString());
    touch(path("song.txt"));
    QCOMPARE(findLyricsCompanion(path("song.mid")), path("song.txt"));
    // The folder's time set back to what it was: its change time still tells.
    age(m_dir.path());
    QCOMPARE(findLyricsCompanion(path("song.mid")), path("song.txt"));
    QVERIFY(QFile::remove(path("song.txt")));
    // The folder again looks a minute old, while the last listing still names song.txt. The lookup
    // has to notice the removal all the same.
    age(m_dir.path());
    QCOMPARE(findLyricsCompanion(path("song.mid")), QString());
    touch(path("SONG.TXT"));
    QCOMPARE(findLyricsCompanion(path("song.mid")), path("SONG.TXT"));
}

void TestFileSystem::companionOfHiddenFolder()
{
    QDir().mkpath(path(".music"));
    touch(path(".music/a.mid"));
    touch(path(".music/a.txt"));
    // A decoy: cutting ".music/a.mid" at its first dot leaves nothing before the dot, and the
    // companion would come out as this file.
    touch(path(".TXT"));
    QCOMPARE(findLyricsCompanion(path(".music/a.mid")), path(".music/a.txt"));
    // A hidden companion is not found.
    touch(path(".b.txt"));
    // .b.mid itself is never made, yet the lookup is expected to return quietly with no companion.
    QCOMPARE(findLyricsCompanion(path(".b.mid")), QString());
}

void TestFileSystem::readHead()
{
    QByteArray content;
    // char(i) keeps the low eight bits, so the pattern starts again after 256 bytes: byte 300 is
    // 44. The 320 bytes read back thus hold every byte value, zero included, and a read that
    // stopped at a zero byte would show.
    for (int i = 0; i < 1000; ++i)
        content.append(char(i));
    touch(path("long.mid"), content);
    // Whole seconds survive the round trip through the file system exactly, and an hour back
    // cannot be mistaken for the time of writing.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    {
        QFile f(path("long.mid"));
        // ReadWrite leaves the 1000 bytes in place, where WriteOnly alone would empty the file.
        // The block closes the file before its head is read.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    FileHead h = readFileHead(path("long.mid"), 320);
    // The size is that of the whole file, although just 320 bytes were asked for.
    QCOMPARE(h.size, qint64(1000));
    QCOMPARE(h.bytes, content.left(320));
    QCOMPARE(h.lastModified, stamp);

    touch(path("short.mid"), "MThd");
    h = readFileHead(path("short.mid"), 320);
    QCOMPARE(h.size, qint64(4));
    // A file shorter than the request gives what it has: four bytes, not padded to 320.
    QCOMPARE(h.bytes, QByteArray("MThd"));

    touch(path("empty.mid"), QByteArray());
    h = readFileHead(path("empty.mid"), 320);
    QCOMPARE(h.size, qint64(0));
    QVERIFY(h.bytes.isEmpty());

    // A file larger than 32-bit sizes (sparse, takes no room).
    {
        QFile f(path("huge.mid"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(3) << 30));
    }
    h = readFileHead(path("huge.mid"), 320);
    // 3 << 30 is 3221225472, beyond the 2147483647 that a signed 32-bit number can hold. The
    // unwritten part of a sparse file reads as zeros, hence the 320 zero bytes below.
    QCOMPARE(h.size, qint64(3) << 30);
    QCOMPARE(h.bytes, QByteArray(320, '\0'));
}

void TestFileSystem::readHeadErrors()
{
    // Turns the outcome into a number to compare: the TvError's own, or 0 when the read went
    // through, so a missing error shows as a mismatch.
    auto errorOf = [](const QString &p) {
        try {
            readFileHead(p, 320);
        } catch (const TvError &e) {
            return e.number();
        }
        return 0;
    };
    QCOMPARE(errorOf(path("missing.mid")), err::kFileNotFound);
    QDir().mkpath(path("folder.mid"));
    QCOMPARE(errorOf(path("folder.mid")), err::kFileNotFound);
    touch(path("file"));
    // Here a file stands where the path needs a folder, which is reported as a bad path and not as
    // a missing file.
    QCOMPARE(errorOf(path("file/below.mid")), err::kPathNotFound);
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.mid")).constData(), 0600), 0);
    QCOMPARE(errorOf(path("pipe.mid")), err::kFileNotFound);  // refused at once, no wait
    // Root may read a file whatever its permissions are, so this check would fail for that user.
    // The empty permission set takes away the owner's access too.
    if (::geteuid() != 0) {
        touch(path("locked.mid"));
        QFile::setPermissions(path("locked.mid"), QFileDevice::Permissions());
        QCOMPARE(errorOf(path("locked.mid")), err::kPermissionDenied);
    }
}

// Runs the same checks through both functions, which have to agree on what exists, what is read
// and which errors are thrown.
void TestFileSystem::readHeadIfExists_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("by the path") << false;
    QTest::newRow("by the name in the folder held") << true;
}

void TestFileSystem::readHeadIfExists()
{
    QFETCH(bool, held);
    const FolderHandle folder(m_dir.path());
    const FolderHandle proc(QStringLiteral("/proc/self"));
    QVERIFY(folder.isOpen());
    // Picks the handle of the folder that p lies in, since a read through a handle needs the
    // matching one. The full path is passed in both modes.
    auto read = [&](const QString &p, int bytes) {
        const FolderHandle &in = p.startsWith(QLatin1String("/proc/")) ? proc : folder;
        return held ? readFileHeadIfExistsIn(in, p, bytes) : readFileHeadIfExists(p, bytes);
    };
    // Where FileExists is false there is nothing, and nothing is opened (a pipe would block).
    touch(path("song.mid"), "MThd....");
    touch(path(".hidden.mid"));
    QDir().mkpath(path("folder.mid"));
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.mid")).constData(), 0600), 0);
    for (const char *name : {".hidden.mid", "folder.mid", "pipe.mid", "missing.mid", "song.mid/x"})
        QVERIFY2(!read(path(QString::fromLatin1(name)), 320), name);
    QVERIFY(!readFileHeadIfExists(QString(), 320));
    const std::optional<FileHead> h = read(path("song.mid"), 4);
    QVERIFY(h);
    QCOMPARE(h->size, qint64(8));
    QCOMPARE(h->bytes, QByteArray("MThd"));
    // The stamp that comes with the bytes must equal one taken from the path, so that the two can
    // be compared later to tell whether the file changed.
    QCOMPARE(std::optional<FileStamp>(h->stamp), stampOf(path("song.mid")));
    // It exists, and the disk cannot deliver it: an input/output error.
    try {
        // Linux lists this file as a regular one, but reading it from its start means address 0 of
        // the process, which is not mapped, and the read fails.
        read(QStringLiteral("/proc/self/mem"), 320);
        QFAIL("no error");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kDiskNotReady);
    }
    // A path longer than the system takes is refused as the system refuses it, whoever holds
    // its folder.
    const QString tooLong = path(QString(PATH_MAX, QLatin1Char('a')) + QStringLiteral(".mid"));
    try {
        // The refusal must come as an error; an empty result would claim that the file is merely
        // missing.
        read(tooLong, 320);
        QFAIL("no error");
    } catch (const TvError &e) {
        QVERIFY2(e.description().contains(QLatin1String("too long")), qPrintable(e.description()));
    }
}

void TestFileSystem::rememberedListing()
{
    // A listing handed over by its taker answers a lookup that trusts it, with the stamp of the
    // folder it was taken at; one that does not trust it looks at the folder.
    touch(path("song.mid"));
    age(m_dir.path());
    const std::optional<FileStamp> listedAt = stampOf(m_dir.path());
    QVERIFY(listedAt);
    // Listed ten seconds after the folder's last change (its change time is now: the age set).
    rememberFolderListing(m_dir.path(), *listedAt, listedAt->ctimeSec + 10, {"song.mid", "SONG.txt"});
    CompanionLookup trusted = lookUpLyricsCompanion(path("song.mid"), true);
    QCOMPARE(trusted.companion, QString());  // listed, but not there: the listing says so
    QCOMPARE(trusted.folderStamp, listedAt);
    // The folder changes: a trusting lookup still answers from the listing, with its stamp, so
    // its user tells the change from the folder's stamp now; the others see the folder.
    touch(path("song.TXT"));
    trusted = lookUpLyricsCompanion(path("song.mid"), true);
    QCOMPARE(trusted.folderStamp, listedAt);
    QVERIFY(trusted.folderStamp != stampOf(m_dir.path()));
    // Passing false leaves the remembered listing aside: the new song.TXT is found, and the stamp
    // is the folder's present one.
    const CompanionLookup looked = lookUpLyricsCompanion(path("song.mid"), false);
    QCOMPARE(looked.companion, path("song.TXT"));
    QCOMPARE(looked.folderStamp, stampOf(m_dir.path()));
    // A listing taken within seconds of the folder's last change is not kept.
    clearLyricsCompanionCache();
    touch(path("other.mid"));
    const std::optional<FileStamp> fresh = stampOf(m_dir.path());
    // This listing claims to be one second younger than the folder's last change and leaves out
    // song.TXT. Had it been kept, the trusting lookup below would find no companion; finding
    // song.TXT shows that the folder was read.
    rememberFolderListing(m_dir.path(), *fresh, fresh->ctimeSec + 1, {"other.mid"});
    QCOMPARE(lookUpLyricsCompanion(path("song.mid"), true).companion, path("song.TXT"));
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
