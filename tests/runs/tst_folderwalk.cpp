// The folder walk on real temporary folders: the order of folders and files, the song patterns,
// hidden names, the path rule, symbolic links, folders that cannot be walked, names that are
// not UTF-8, very deep trees, Cancel at the next folder boundary.

#include "app/sharedvalues.h"
#include "midi/folderwalk.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records every step of the walk as a line.
class RecordingWalk : public tv::FolderWalk {
public:
    explicit RecordingWalk(QString root) : m_root(std::move(root)) {}
    QStringList steps;
    QStringList files;
    QStringList errors;
    std::function<void(const QString &)> onFile;
    bool ahead = false;                 // list each next folder while the files before are handed on
    QMap<QString, QStringList> told;    // the files told ahead, by folder
    QMap<QString, QStringList> listed;  // the files listed, by folder

protected:
    bool listAhead() const override { return ahead; }
    // Keyed by the full path, unlike the steps, and a later call for the same folder replaces the
    // earlier list.
    void filesAhead(const QString &folder, const QStringList &names) override { told[folder] = names; }
    void filesListed(const QString &folder, const QStringList &names) override { listed[folder] = names; }
    void folderEntered(const QString &folder) override { steps << QStringLiteral("enter ") + rel(folder); }
    void searchingFolder(const QString &folder) override { steps << QStringLiteral("search ") + rel(folder); }
    // The step and the path are recorded before onFile runs, so a callback that changes the tree
    // or cancels finds its own file already noted. The result is true even then: the tests cancel
    // through the shared bRunning, not through this return value.
    bool handFile(const QString &path, int index) override
    {
        steps << QStringLiteral("file %1 %2").arg(rel(path)).arg(index);
        files << path;
        if (onFile)
            onFile(path);
        return true;
    }
    void walkError(const tv::TvError &e) override { errors << e.description(); }

private:
    // Expects p to be the root or to lie below it, with no slash at the end of the root; nothing
    // checks this. With the root "/tmp/t", "/tmp/t/A/X" is cut at 6 + 1 and gives "A/X", the 1
    // being the slash.
    QString rel(const QString &p) const { return p == m_root ? QStringLiteral(".") : p.mid(m_root.size() + 1); }
    QString m_root;
};

// Makes the missing parent folders too, and empties a file that is already there. A QVERIFY that
// fails in here returns from this helper only; the calling test is marked as failed but runs on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The content does not matter to the walk, which chooses by name: veryDeepTree expects files
    // without a single byte to be handed on as well.
    f.write("MThd");
}

}  // namespace

class TestFolderWalk : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. Without it a case that
    // clears bRunning to cancel would leave that state to the next one.
    void init() { tv::resetShared(); }
    void subfoldersLastToFirstThenOwnFiles();
    void namesInLetterCaseOrder();
    void songPatternsAndHiddenNames_data();
    void songPatternsAndHiddenNames();
    void folderPrefix_data();
    void folderPrefix();
    void symbolicLinks();
    void folderReachedTwiceIsWalkedOnce();
    void otherFileSystemBelowIsNotEntered();
    void vanishedFolderIsReportedAndWalkGoesOn();
    void unreadableFolderIsReportedAndWalkGoesOn();
    void namesThatAreNotUtf8();
    void veryDeepTree();
    void cancelStopsAtNextFolderBoundary();
    void missingStartFolder();
    void listingAheadKeepsEveryStep_data();
    void listingAheadKeepsEveryStep();
};

void TestFolderWalk::subfoldersLastToFirstThenOwnFiles()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    touch(r + "/top.mid");
    touch(r + "/A/a1.mid");
    touch(r + "/A/a2.mid");
    touch(r + "/A/X/ax.mid");
    touch(r + "/A/Y/ay.mid");
    touch(r + "/B/b.mid");
    QDir().mkpath(r + "/C");  // empty
    RecordingWalk w(r);
    // DirDiver returns whether the walk was abandoned, so false means it came to its end, with or
    // without errors on the way.
    QVERIFY(!w.DirDiver(r));
    QVERIFY(tv::shared().bRunning);
    // Each subfolder is searched, then entered, and is finished with everything below it before
    // its neighbour starts. A's own files therefore wait for A/Y and A/X. The index counts within
    // one folder: a1 is 0, a2 is 1, and top.mid starts at 0 again. The start folder has an "enter"
    // but no "search".
    const QStringList expected = {
        "enter .",   "search C",          "enter C",         "search B",        "enter B",           "file B/b.mid 0",
        "search A",  "enter A",           "search A/Y",      "enter A/Y",       "file A/Y/ay.mid 0", "search A/X",
        "enter A/X", "file A/X/ax.mid 0", "file A/a1.mid 0", "file A/a2.mid 1", "file top.mid 0",
    };
    QCOMPARE(w.steps, expected);
    // The start folder, A, A/X, A/Y, B and C: the start folder counts, and so does C although it
    // is empty.
    QCOMPARE(w.foldersWalked(), 6);
    QCOMPARE(w.filesHanded(), 6);
    QVERIFY(w.errors.isEmpty());
}

void TestFolderWalk::namesInLetterCaseOrder()
{
    // Names in order regardless of letter case, names that differ only by it in code order;
    // subfolders the same, last first.
    QTemporaryDir dir;
    const QString r = dir.path();
    // Created out of order, so that the expected order cannot come from the order of creation. The
    // pairs b.mid and B.MID, a.mid and A.mid need a file system that tells letter case apart. The
    // last name is a-umlaut in UTF-8.
    for (const char *name : {"b.mid", "B.MID", "a.mid", "A.mid", "c10.mid", "C1.mid", "\xc3\xa4.mid"})
        touch(r + QLatin1Char('/') + QString::fromUtf8(name));
    for (const char *name : {"x", "X", "W"})
        QDir().mkpath(r + QLatin1Char('/') + QString::fromUtf8(name));
    RecordingWalk w(r);
    QVERIFY(!w.DirDiver(r));
    // Letter case decides only between names that are otherwise equal: A.mid comes before a.mid
    // because capitals have the lower code. C1.mid comes before c10.mid because at the third
    // character '.' is lower than '0'. The folders in rising order are W, X, x, and are walked
    // from the end.
    const QStringList expected = {
        "enter .",        "search x",
        "enter x",        "search X",
        "enter X",        "search W",
        "enter W",        "file A.mid 0",
        "file a.mid 1",   "file B.MID 2",
        "file b.mid 3",   "file C1.mid 4",
        "file c10.mid 5", QStringLiteral("file \u00e4.mid 6"),
    };
    QCOMPARE(w.steps, expected);
}

void TestFolderWalk::songPatternsAndHiddenNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("song");
    QTest::newRow("mid") << "a.mid" << true;
    QTest::newRow("MID") << "SONG.MID" << true;
    QTest::newRow("Mid") << "Song.Mid" << true;
    QTest::newRow("rmi") << "x.RmI" << true;
    QTest::newRow("orc") << "y.orc" << true;
    QTest::newRow("lyrics") << "SONG.TXT" << false;
    QTest::newRow("doc") << "README.DOC" << false;
    QTest::newRow("midi") << "a.midi" << false;
    QTest::newRow("no dot") << "amid" << false;
    QTest::newRow("hidden") << ".a.mid" << false;
    QTest::newRow("only extension") << ".mid" << false;
    QTest::newRow("extension inside") << "a.mid.bak" << false;
}

void TestFolderWalk::songPatternsAndHiddenNames()
{
    QFETCH(QString, name);
    QFETCH(bool, song);
    // The name rule is checked twice, here on its own and below through a walk, so that a walk
    // that no longer follows the rule shows up as well.
    QCOMPARE(tv::isSongFileName(name.toUtf8()), song);
    QTemporaryDir dir;
    touch(dir.filePath(name));
    // Present in every row: its name fits the patterns, so only the hidden folder above it keeps
    // it out of the result.
    touch(dir.filePath(".hidden/inside.mid"));
    RecordingWalk w(dir.path());
    w.DirDiver(dir.path());
    QCOMPARE(w.files, song ? QStringList{dir.filePath(name)} : QStringList());
}

void TestFolderWalk::folderPrefix_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("prefix");
    // The root already ends in a slash, and a second one must not be added: "/" gives "/A.MID",
    // while "/music" gives "/music/A.MID".
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("folder") << "/music"
                            << "/music/";
    QTest::newRow("deeper") << "/music/pop"
                            << "/music/pop/";
}

void TestFolderWalk::folderPrefix()
{
    QFETCH(QString, folder);
    QFETCH(QString, prefix);
    QCOMPARE(tv::folderPrefix(folder), prefix);
    QCOMPARE(tv::folderPrefix(folder) + "A.MID", prefix + "A.MID");
}

void TestFolderWalk::symbolicLinks()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    touch(r + "/real/s.mid");
    touch(r + "/elsewhere/t.mid");
    QVERIFY(QFile::link(r, r + "/real/loop"));                   // back up to the start
    QVERIFY(QFile::link(r + "/elsewhere", r + "/real/linked"));  // to another folder
    QVERIFY(QFile::link(r + "/elsewhere/t.mid", r + "/real/link.mid"));
    QVERIFY(QFile::link(r + "/nothing.mid", r + "/real/dangling.mid"));
    RecordingWalk w(r);
    QVERIFY(!w.DirDiver(r));
    // Sorted, as only the set of files matters here, not the order of the walk.
    QStringList files = w.files;
    files.sort();
    // Links to files are handed on under the link's own name, links to folders are not entered. So
    // t.mid appears by its real path but not below real/linked, the loop adds nothing, and the
    // link without a target is left out.
    QCOMPARE(files, QStringList({r + "/elsewhere/t.mid", r + "/real/link.mid", r + "/real/s.mid"}));
}

void TestFolderWalk::folderReachedTwiceIsWalkedOnce()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    touch(r + "/a/song.mid");
    // The folder that serves as mount point has to exist before the mount.
    QDir().mkpath(r + "/a/b/again");
    if (::mount(QFile::encodeName(r).constData(), QFile::encodeName(r + "/a/b/again").constData(), nullptr, MS_BIND,
                nullptr)
        != 0)
        QSKIP("bind mounts need privileges this test does not have");
    RecordingWalk w(r);
    // The result is kept and checked only after the unmount. A QVERIFY that fails returns at once,
    // and the temporary folder would then be removed while it is still mounted inside itself.
    const bool abandoned = w.DirDiver(r);
    ::umount2(QFile::encodeName(r + "/a/b/again").constData(), MNT_DETACH);
    QVERIFY(!abandoned);
    // Below a/b/again the start folder shows up again as a real folder, not as a link, so a check
    // for symbolic links would not stop the walk there. The song must come once, by its first
    // path.
    QCOMPARE(w.files, QStringList{r + "/a/song.mid"});
}

void TestFolderWalk::otherFileSystemBelowIsNotEntered()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    touch(r + "/here.mid");
    QDir().mkpath(r + "/stick");
    if (::mount("tmpfs", QFile::encodeName(r + "/stick").constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("mounting needs privileges this test does not have");
    // Made after the mount, so the file lies in the mounted file system and not in the folder
    // hidden beneath it.
    touch(r + "/stick/there.mid");
    RecordingWalk w(r);
    w.DirDiver(r);
    ::umount2(QFile::encodeName(r + "/stick").constData(), MNT_DETACH);
    // Compared only after the unmount, so that a failure here leaves no mount behind.
    QCOMPARE(w.files, QStringList{r + "/here.mid"});
}

void TestFolderWalk::vanishedFolderIsReportedAndWalkGoesOn()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    touch(r + "/A/a.mid");
    touch(r + "/B/gone.mid");
    touch(r + "/C/c.mid");
    touch(r + "/top.mid");
    RecordingWalk w(r);
    // C is walked first; while its file is handed on, B disappears.
    w.onFile = [&](const QString &path) {
        // Of the files in this tree only C/c.mid ends this way, so the folder is removed once. B
        // was already found as a subfolder of the start folder by then, which is why its absence
        // turns up as an error.
        if (path.endsWith("c.mid"))
            QDir(r + "/B").removeRecursively();
    };
    QVERIFY(!w.DirDiver(r));
    QCOMPARE(w.files, QStringList({r + "/C/c.mid", r + "/A/a.mid", r + "/top.mid"}));
    QCOMPARE(w.errors.size(), 1);
    // The message is the system's reason, a colon and the full path of the folder.
    QCOMPARE(w.errors.first(), QStringLiteral("No such file or directory: ") + r + "/B");
}

void TestFolderWalk::unreadableFolderIsReportedAndWalkGoesOn()
{
    // The super-user can open a folder of mode 0, so the error expected below would not occur.
    if (::geteuid() == 0)
        QSKIP("permissions do not stop the super-user");
    QTemporaryDir dir;
    const QString r = dir.path();
    touch(r + "/A/a.mid");
    touch(r + "/B/b.mid");
    // Mode 0 stops B from being listed, while its name can still be read from the folder above.
    QVERIFY(::chmod(QFile::encodeName(r + "/B").constData(), 0) == 0);
    RecordingWalk w(r);
    QVERIFY(!w.DirDiver(r));
    ::chmod(QFile::encodeName(r + "/B").constData(), 0755);
    QCOMPARE(w.files, QStringList{r + "/A/a.mid"});
    QCOMPARE(w.errors, QStringList{QStringLiteral("Permission denied: ") + r + "/B"});
}

void TestFolderWalk::namesThatAreNotUtf8()
{
    tv::test::TempFolder dir;  // QDir cannot name the entries made below
    const QString r = dir.path();
    touch(r + "/ok.mid");
    touch(r + "/zz.mid");
    const QByteArray native = QFile::encodeName(r);
    // Neither name is UTF-8: 0xC4 starts a two-byte character but 'D' cannot continue it, and 0xFF
    // does not occur in UTF-8 at all. The literals are split because a hex escape takes in every
    // hex digit that follows, here "DC" and "d". The entries are made with system calls on raw
    // bytes, since a QString would not carry these names unchanged.
    for (const QByteArray &name : {QByteArray("/M\xC4"
                                              "DCHEN.MID"),
                                   QByteArray("/bad\xFF"
                                              "dir")}) {
        const QByteArray p = native + name;
        if (name.endsWith("dir")) {
            QVERIFY(::mkdir(p.constData(), 0755) == 0);
            // The song inside has a valid name; it must still not be handed on, because its folder
            // cannot be named.
            const QByteArray inside = p + "/in.mid";
            const int fd = ::open(inside.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        } else {
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
    RecordingWalk w(r);
    QVERIFY(!w.DirDiver(r));
    // The other files of the folder are still handed on.
    QCOMPARE(w.files, QStringList({r + "/ok.mid", r + "/zz.mid"}));
    // Sorted by character code, which puts "M" before "b", so the comparison does not depend on
    // which entry is reported first.
    QStringList errors = w.errors;
    errors.sort();
    const QString reason = QStringLiteral("File name is not valid UTF-8");
    // The bad byte is shown as a backslash, an x and two hex digits. There is one error for each
    // entry, and none for the song inside the folder.
    QCOMPARE(errors, QStringList({reason + ": " + r + "/M\\xC4DCHEN.MID", reason + ": " + r + "/bad\\xFFdir"}));
}

void TestFolderWalk::veryDeepTree()
{
    tv::test::TempFolder dir;  // deeper than a path can name: removed folder by folder
    const QString r = dir.path();
    // 120 levels of 40-character names: deeper than a path can name (4096 bytes).
    const QByteArray level = QByteArray(39, 'd') + 'x';
    // The tree is built through folder descriptors, one name at a time, because a call given the
    // full path would fail once the path gets too long.
    int fd = ::open(QFile::encodeName(r).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    QString path = r;
    int reachable = 0;
    for (int i = 0; i < 120; ++i) {
        QVERIFY(::mkdirat(fd, level.constData(), 0755) == 0);
        const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // Only the descriptor of the deepest folder so far stays open; each parent is closed as
        // soon as its child is open.
        fd = next;
        QVERIFY(fd >= 0);
        const int song = ::openat(fd, "s.mid", O_CREAT | O_WRONLY, 0644);
        ::close(song);
        path += QLatin1Char('/') + QString::fromLatin1(level);
        // The limit of 4096 includes the closing null byte, hence "less than". Each level adds 41
        // bytes, a slash and 40 characters: if r had 20 bytes, level 99 would be at 4079 and still
        // count, level 100 at 4120 would not.
        if (QFile::encodeName(path).size() < 4096)
            ++reachable;
    }
    ::close(fd);
    RecordingWalk w(r);
    QVERIFY(!w.DirDiver(r));
    // Every folder a path can name is walked, deepest first; the first folder too deep to be
    // named is reported, and the walk ends normally.
    QCOMPARE(w.files.size(), reachable);
    QVERIFY(w.files.first().size() > w.files.last().size());
    // One error, although many levels lie below that folder: nothing beneath it is tried.
    QCOMPARE(w.errors.size(), 1);
    // Compared with the system's own text for this error, so the check holds in any language the
    // system uses.
    QVERIFY2(w.errors.first().startsWith(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))),
             qPrintable(w.errors.first()));
}

void TestFolderWalk::cancelStopsAtNextFolderBoundary()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    touch(r + "/A/a1.mid");
    touch(r + "/B/b1.mid");
    touch(r + "/B/b2.mid");
    touch(r + "/B/b3.mid");
    touch(r + "/C/c1.mid");
    touch(r + "/top.mid");
    RecordingWalk w(r);
    w.onFile = [&](const QString &path) {
        // Cleared at the first of B's three files, so that the two after it show whether the
        // folder in hand is finished.
        if (path.endsWith("b1.mid"))
            tv::shared().bRunning = false;  // "&Cancel" while B's files are handed on
    };
    QVERIFY(w.DirDiver(r));
    // b2 and b3 still come. A is not walked, and top.mid is lost as well, because the start
    // folder's own files would have followed after A.
    QCOMPARE(w.files, QStringList({r + "/C/c1.mid", r + "/B/b1.mid", r + "/B/b2.mid", r + "/B/b3.mid"}));
}

void TestFolderWalk::missingStartFolder()
{
    QTemporaryDir dir;
    RecordingWalk w(dir.path());
    // A start folder that is missing counts as an error, not as a cancelled walk, so the result is
    // still false.
    QVERIFY(!w.DirDiver(dir.filePath("gone")));
    QCOMPARE(w.errors.size(), 1);
    QVERIFY(w.files.isEmpty());
}

QTEST_GUILESS_MAIN(TestFolderWalk)
#include "tst_folderwalk.moc"

void TestFolderWalk::listingAheadKeepsEveryStep_data()
{
    // What happens while the file of B/b2 is handed on: the folder listed ahead then is B/b1.
    // A tree made just now is listed again when the walk enters it; one that has settled is
    // walked by the listing taken ahead unless it changed since.
    QTest::addColumn<QString>("meanwhile");
    // Whether the tree is left to age before the walks, which decides if a listing taken ahead may
    // be used.
    QTest::addColumn<bool>("settled");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("the next folder goes") << "gone" << false;
    QTest::newRow("a song comes to the next folder") << "song" << false;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("settled: nothing") << "" << true;
    QTest::newRow("settled: a song comes to the next folder") << "song" << true;
    QTest::newRow("settled: the next folder goes") << "gone" << true;
}

void TestFolderWalk::listingAheadKeepsEveryStep()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, settled);
    // Two equal trees, one for each walk, because what happens meanwhile alters the tree it
    // happens in.
    QTemporaryDir dirs[2];
    for (const QTemporaryDir &dir : dirs) {
        const QString r = dir.path();
        touch(r + "/top.mid");
        touch(r + "/A/a.mid");
        touch(r + "/A/X/ax1.mid");
        touch(r + "/A/X/ax2.mid");
        touch(r + "/A/Y/ay.mid");
        touch(r + "/B/b1/one.mid");
        touch(r + "/B/b1/two.mid");
        touch(r + "/B/b2/three.mid");
        QDir().mkpath(r + "/B/b3");  // no songs
    }
    // Waits a second longer than the settling time, once for both trees.
    if (settled)
        QThread::sleep(static_cast<unsigned long>(tv::kListingSettleSeconds + 1));
    QStringList steps[2], files[2], errors[2];
    // The first pass walks without listing ahead and gives the reference, the second lists ahead.
    for (int ahead = 0; ahead < 2; ++ahead) {
        // init() runs once for the whole row, so the "cancel" row would otherwise start its second
        // pass with bRunning already cleared.
        tv::resetShared();
        const QString r = dirs[ahead].path();
        RecordingWalk w(r);
        w.ahead = ahead == 1;
        w.onFile = [&](const QString &path) {
            // B's subfolders are walked b3, b2, b1, so at three.mid only b1 is still to come in B.
            // An empty "meanwhile" matches no branch below and changes nothing.
            if (!path.endsWith("three.mid"))
                return;
            if (meanwhile == QLatin1String("gone"))
                QDir(r + "/B/b1").removeRecursively();
            else if (meanwhile == QLatin1String("song"))
                touch(r + "/B/b1/four.mid");
            else if (meanwhile == QLatin1String("cancel"))
                tv::shared().bRunning = false;
        };
        w.DirDiver(r);
        for (QString &step : w.steps)
            step.replace(r, QStringLiteral("ROOT"));
        steps[ahead] = w.steps;
        // The two trees have different temporary paths, which would make equal walks look
        // different; both become "ROOT/B/b2/three.mid" and the like. The maps told and listed keep
        // the real paths, so the checks below use r.
        files[ahead] = w.files.replaceInStrings(r, QStringLiteral("ROOT"));
        errors[ahead] = w.errors.replaceInStrings(r, QStringLiteral("ROOT"));
        if (w.ahead) {
            // Told ahead: the leaf folders whose files come right after another folder's (B/b1
            // unless it went while it was listed, or the walk ends before it).
            if (meanwhile.isEmpty() || meanwhile == QLatin1String("song"))
                QVERIFY(w.told.contains(r + "/B/b1"));
            // A/X follows A/Y, whose file is being handed on just before. Only the cancelled walk
            // ends before it gets there.
            QCOMPARE(w.told.contains(r + "/A/X"), meanwhile != QLatin1String("cancel"));
            QVERIFY(!w.told.contains(r + "/A"));  // its files come after its subfolders'
            // Only without a change must both lists agree: a song that arrives in between may be
            // in the later listing alone. A folder that was told but not listed yields an empty
            // list here, and so fails if files had been told for it.
            if (meanwhile.isEmpty())
                for (auto it = w.told.cbegin(); it != w.told.cend(); ++it)
                    QCOMPARE(w.listed.value(it.key()), it.value());
        } else {
            QVERIFY(w.told.isEmpty());
        }
    }
    // The heart of the test: whatever happens meanwhile, listing ahead must change neither the
    // steps and their order nor the files and errors.
    QCOMPARE(steps[1], steps[0]);
    QCOMPARE(files[1], files[0]);
    QCOMPARE(errors[1], errors[0]);
}
