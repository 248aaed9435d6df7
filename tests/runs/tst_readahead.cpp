// Read-ahead changes no outcome: the scan, update and compare windows run over the same tree,
// built the same way at the same place, once with read-ahead and once without, while files
// vanish, change (also to the same size and date), get a lyrics companion, and a folder is
// removed during the run; the tree also holds unreadable files, files that are no MIDI files
// and links that loop. The catalogues, the messages and the activity log must be equal, in
// order. And the read-ahead itself: files are taken in order, a folder left early, and no
// worker outlives its run.

#include "midi/readahead.h"
#include "runwindows/compare.h"
#include "runwindows/update.h"
#include "runwindows/winseek.h"

#include "runsfixture.h"
#include "support/fakesequencer.h"

#include <QPushButton>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tv::test::RunsFixture;
using tv::test::RunsHost;

namespace {

// Files served by the workers and read again, counted as the runs report them.
struct Counts {
    qint64 served = 0;
    qint64 reread = 0;
};

struct Watch : tv::ReadAheadWatch {
    bool settle = false;
    Counts counts;
    bool settles() const override { return settle; }
    void served() override { ++counts.served; }
    void reread() override { ++counts.reread; }
};

Watch &watch()
{
    static Watch w;
    return w;
}

// Every file's modification time, so that two builds of the tree store the same dates.
const QDateTime kStamp(QDate(2020, 5, 17), QTime(10, 30, 0));

void fixDate(const QString &path)
{
    const struct timespec t[2] = {{kStamp.toSecsSinceEpoch(), 0}, {kStamp.toSecsSinceEpoch(), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW);
}

void put(const QString &path, const QString &title, quint32 tempo = 500000)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    RunsFixture::writeSong(path, title, tempo);
    fixDate(path);
}

void putText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    tv::test::midi::writeFile(path, text);
    fixDate(path);
}

void link(const QString &target, const QString &at) { QVERIFY(QFile::link(target, at)); }

// The tree, below root (walked D, C, B, A with A/sub before A's files, then root's own):
//   D: d1..d4   changed, removed and given a companion while D is walked
//   C: c1, c2   removed, with its folder, while D is walked
//   B: b1..b3   the folder removed at its first file
//   A: a1, a2 (not a MIDI file), a3 + a3.TXT, a4 (a link to itself), a5 (unreadable), sub/s1, s2
//   r1.mid
void buildTree(const QString &root)
{
    QDir(root).removeRecursively();
    for (int i = 1; i <= 4; ++i)
        put(root + QStringLiteral("/D/d%1.mid").arg(i), QStringLiteral("Dee %1").arg(i));
    for (int i = 1; i <= 2; ++i)
        put(root + QStringLiteral("/C/c%1.mid").arg(i), QStringLiteral("Cee %1").arg(i));
    for (int i = 1; i <= 3; ++i)
        put(root + QStringLiteral("/B/b%1.mid").arg(i), QStringLiteral("Bee %1").arg(i));
    put(root + "/A/a1.mid", "Aye 1");
    putText(root + "/A/a2.mid", "just some words, no song at all");
    put(root + "/A/a3.mid", "Aye 3");
    putText(root + "/A/a3.TXT", "la la");
    link(root + "/A/a4.mid", root + "/A/a4.mid");
    // The kernel's file of the process's memory: a plain file whose start cannot be read.
    link(QStringLiteral("/proc/self/mem"), root + "/A/a5.mid");
    link(root, root + "/A/up");  // a folder link back to the top: not followed
    put(root + "/A/sub/s1.mid", "Sub 1");
    put(root + "/A/sub/s2.mid", "Sub 2");
    put(root + "/r1.mid", "Root 1");
}

struct Outcome {
    QStringList messages;
    QStringList log;
    QStringList records;  // every field of every record, in the table's order
    Counts counts;
};

QStringList allRecords(const QString &catalogue)
{
    QStringList out;
    tv::DatabasePtr db = tv::Database::open(catalogue);
    tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    for (int i = 0; i < rs->RecordCount(); ++i) {
        QStringList fields;
        const QVector<QVariant> row = rs->rowValues(i);
        for (int f = 0; f < rs->fieldCount(); ++f)
            fields << rs->fieldDef(f).name + QLatin1Char('=') + row.at(f).toString();
        out << fields.join(QLatin1Char('|'));
    }
    rs->Close();
    db->Close();
    return out;
}

Counts since(const Counts &before)
{
    const Counts now = watch().counts;
    return {now.served - before.served, now.reread - before.reread};
}

// The three runs over the tree at root, read-ahead on or off.
struct Runs : RunsFixture {
    tv::test::FakeSequencer device;
    QString top;

    explicit Runs(const QString &root) : top(root) { buildTree(root); }

    Outcome scan(bool ahead)
    {
        tv::setReadAheadEnabled(ahead);
        const Counts before = watch().counts;
        RunsHost host(catalogue.path());
        prompts.answerText(top);
        tv::frmWinSeek *w = tv::BrowseDialog(host, &device);
        if (!w)
            return {};
        QObject::connect(w, &tv::frmWinSeek::fileHanded, w, [this](const QString &path, int) {
            const QString name = path.mid(top.size() + 1);
            if (name == QLatin1String("D/d1.mid")) {
                put(top + "/D/d1.mid", "Eee 1");  // the file in hand: same size and date
                put(top + "/D/d3.mid", "A longer title 3");
                QFile::remove(top + "/D/d4.mid");
                putText(top + "/D/d2.TXT", "words");   // a companion comes
                QDir(top + "/C").removeRecursively();  // a folder not yet entered
            } else if (name == QLatin1String("B/b1.mid")) {
                QDir(top + "/B").removeRecursively();  // the folder being walked
            }
        });
        w->cmdSearch()->click();
        w->cmdExit()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tv::setReadAheadEnabled(true);
        return {prompts.messageTexts(), logLines(), allRecords(catalogue.path()), since(before)};
    }

    Outcome update(bool ahead)
    {
        // New tempos for all, and records for the link that loops and for a folder.
        for (const QString &f : {QStringLiteral("D/d1.mid"), QStringLiteral("D/d2.mid"), QStringLiteral("A/a1.mid"),
                                 QStringLiteral("A/sub/s1.mid"), QStringLiteral("r1.mid")})
            put(top + QLatin1Char('/') + f, "New", 400000);
        addRecords({{{"LongName", top + "/A/a4.mid"}, {"DiskVolume", "MUSIC1"}, {"Title", "Loop"}},
                    {{"LongName", top + "/A/sub"}, {"DiskVolume", "MUSIC1"}, {"Title", "Folder"}}});
        tv::setReadAheadEnabled(ahead);
        const Counts before = watch().counts;
        RunsHost host(catalogue.path());
        host.find(QStringLiteral("[DiskVolume] like 'MUSIC1*'"));
        QStringList paths;
        {
            tv::RecordsetPtr rs = host.currentRecordset();
            for (int i = 0; i < rs->RecordCount(); ++i)
                paths << rs->rowValues(i).at(rs->fieldIndex(QStringLiteral("LongName"))).toString();
        }
        tv::frmUpdate *w = tv::openUpdateWindow(host, &device);
        QObject::connect(w, &tv::frmUpdate::recordDone, w, [&](int i) {
            // After the first record: the next one changes (same size and date), the one after
            // goes, and a companion comes for the fourth.
            if (i == 1 && paths.size() > 4) {
                put(paths.at(1), "Tit X", 300000);
                QFile::remove(paths.at(2));
                putText(tv::lyricsCompanionName(paths.at(3)), "words");
            }
        });
        w->cmdUpdate()->click();
        w->cmdCancelUpdate()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tv::setReadAheadEnabled(true);
        return {prompts.messageTexts(), logLines(), allRecords(catalogue.path()), since(before)};
    }

    Outcome compare(bool ahead)
    {
        QFile::remove(top + "/A/a1.mid");
        QFile::remove(top + "/r1.mid");
        tv::setReadAheadEnabled(ahead);
        const Counts before = watch().counts;
        RunsHost host(catalogue.path());
        host.find(QStringLiteral("[DiskVolume] like 'MUSIC1*'"));
        tv::frmCompare *w = tv::openCompareWindow(host);
        w->cmdCompare()->click();
        w->cmdCancelCompare()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tv::setReadAheadEnabled(true);
        return {prompts.messageTexts(), logLines(), allRecords(catalogue.path()), since(before)};
    }
};

// The read-ahead workers of this process (threads by their name).
int threadCount()
{
    int n = 0;
    QDir task(QStringLiteral("/proc/self/task"));
    for (const QString &t : task.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath(t + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == tv::kReadAheadThreadName)
            ++n;
    }
    return n;
}

}  // namespace

class TestReadAhead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { tv::setReadAheadWatch(&watch()); }
    void cleanupTestCase() { tv::setReadAheadWatch(nullptr); }
    void sameOutcomeWithAndWithout();
    void takesInOrderAndLeavesAFolderEarly();
    void changedFileIsReadAgain_data();
    void changedFileIsReadAgain();
    void changeBesideTheFileServesIt();
    void noWorkerOutlivesItsRun();
    void noThreadToBeHad();
};

void TestReadAhead::sameOutcomeWithAndWithout()
{
    QTemporaryDir place;
    const QString root = place.filePath(QStringLiteral("songs"));
    Outcome scan[2], update[2], compare[2];
    // Each file is taken once the workers have read the files added, so the changes made
    // during the runs meet files already read ahead whatever the machine's speed.
    watch().settle = true;
    for (const bool ahead : {false, true}) {
        Runs runs(root);
        scan[ahead] = runs.scan(ahead);
        update[ahead] = runs.update(ahead);
        compare[ahead] = runs.compare(ahead);
    }
    watch().settle = false;
    const Outcome &serial = scan[false];
    // The runs met what the tree holds: a folder that went, files that went, an unreadable
    // file, the changed file in hand stored as it is now.
    QVERIFY2(serial.messages.size() >= 2, qPrintable(serial.messages.join('\n')));
    QVERIFY(serial.messages.join('\n').contains(QStringLiteral("( frmWinSeek.(Allgemein)_DirDiver)")));
    QVERIFY2(serial.messages.contains(QStringLiteral("Drive not ready")),
             qPrintable(serial.messages.join('\n')));  // the unreadable file
    const QString log = serial.log.join('\n');
    QVERIFY2(log.contains(tv::kUpdateNotFound) && log.contains(root + "/B/b2.mid") && log.contains(root + "/D/d4.mid"),
             qPrintable(log));
    QVERIFY(serial.records.join('\n').contains(QStringLiteral("Title=Eee 1")));
    QVERIFY(serial.records.join('\n').contains(QStringLiteral("Title=A longer title 3")));
    QVERIFY(!serial.records.join('\n').contains(QStringLiteral("Cee")));
    QVERIFY(!serial.records.join('\n').contains(QStringLiteral("just some")));
    QVERIFY(update[false].log.size() > serial.log.size());
    QVERIFY(compare[false].log.join('\n').contains(tv::kCompareNotFound));
    QCOMPARE(serial.counts.served, 0);

    QCOMPARE(scan[true].records, scan[false].records);
    QCOMPARE(scan[true].messages, scan[false].messages);
    QCOMPARE(scan[true].log, scan[false].log);
    QCOMPARE(update[true].records, update[false].records);
    QCOMPARE(update[true].messages, update[false].messages);
    QCOMPARE(update[true].log, update[false].log);
    QCOMPARE(compare[true].records, compare[false].records);
    QCOMPARE(compare[true].messages, compare[false].messages);
    QCOMPARE(compare[true].log, compare[false].log);
    // With read-ahead on, files came from the workers, and the changed ones were read again.
    QVERIFY(scan[true].counts.served > 0);
    QVERIFY(scan[true].counts.reread > 0);
    QVERIFY(update[true].counts.served + update[true].counts.reread > 0);
    QVERIFY(compare[true].counts.served > 0);
}

void TestReadAhead::takesInOrderAndLeavesAFolderEarly()
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 300; ++i) {
        paths << dir.filePath(QStringLiteral("f%1/s%2.mid").arg(i / 50).arg(i, 3, 10, QLatin1Char('0')));
        put(paths.last(), QStringLiteral("T%1").arg(i));
    }
    tv::ReadAhead ahead(tv::ReadAhead::Scan);
    QVERIFY(ahead.enabled());
    for (const QString &p : paths)
        ahead.add(p);
    // The first 100 in order, then a jump past the next 100 (a folder left early).
    for (int i = 0; i < 300; i = i == 99 ? 200 : i + 1) {
        const tv::FileFacts f = ahead.take(paths.at(i));
        QVERIFY(f.found);
        QVERIFY(f.facts);
        QCOMPARE(f.facts->title, QStringLiteral("T%1").arg(i));
    }
    // Not added: read on the spot.
    QVERIFY(!ahead.take(dir.filePath("none.mid")).found);
    ahead.drop();
    QVERIFY(ahead.take(paths.at(0)).found);
}

void TestReadAhead::changedFileIsReadAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("same size and date, other bytes") << "same";
    QTest::newRow("longer") << "longer";
    QTest::newRow("removed") << "removed";
    QTest::newRow("replaced by another file") << "replaced";
    QTest::newRow("companion comes") << "companion";
    QTest::newRow("a file appears") << "appears";
    // Changes the file's folder is not told of.
    QTest::newRow("written through its hard link in another folder") << "hard link";
    QTest::newRow("the target of its symbolic link written") << "symbolic link";
}

void TestReadAhead::changedFileIsReadAgain()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("song.mid"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere/song.mid"));
    if (change == QLatin1String("hard link")) {
        put(p, "Before");
        QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
        QVERIFY(::link(QFile::encodeName(p).constData(), QFile::encodeName(elsewhere).constData()) == 0);
    } else if (change == QLatin1String("symbolic link")) {
        put(elsewhere, "Before");
        link(elsewhere, p);
    } else if (change != QLatin1String("appears")) {
        put(p, "Before");
    }
    tv::ReadAhead ahead(tv::ReadAhead::Scan);
    ahead.add(p);
    ahead.settle();  // the worker has read it
    if (change == QLatin1String("same")) {
        put(p, "Befor2");
    } else if (change == QLatin1String("longer")) {
        put(p, "Before and after");
    } else if (change == QLatin1String("removed")) {
        QFile::remove(p);
    } else if (change == QLatin1String("replaced")) {
        put(dir.filePath("other.mid"), "Other!");
        QVERIFY(::rename(QFile::encodeName(dir.filePath("other.mid")).constData(), QFile::encodeName(p).constData())
                == 0);
    } else if (change == QLatin1String("companion")) {
        putText(dir.filePath("song.TXT"), "words");
    } else if (change == QLatin1String("hard link") || change == QLatin1String("symbolic link")) {
        put(elsewhere, "Befor2");
    } else {
        put(p, "Appear");
    }
    const Counts before = watch().counts;
    const tv::FileFacts got = ahead.take(p);
    const tv::FileFacts now = tv::readFileFacts(p, true);
    QCOMPARE(watch().counts.reread - before.reread, 1);
    QCOMPARE(got.found, now.found);
    if (now.found) {
        QCOMPARE(got.facts->title, now.facts->title);
        QCOMPARE(got.head.bytes, now.head.bytes);
        QCOMPARE(got.lyrics, now.lyrics);
    }
}

void TestReadAhead::changeBesideTheFileServesIt()
{
    // Another file of the folder changes after the worker read the song: the song is looked at
    // and found as it was read.
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("song.mid"));
    put(p, "Before");
    put(dir.filePath(QStringLiteral("other.mid")), "Other!");
    tv::ReadAhead ahead(tv::ReadAhead::Scan);
    ahead.add(p);
    ahead.settle();
    put(dir.filePath(QStringLiteral("other.mid")), "Other2");
    const Counts before = watch().counts;
    const tv::FileFacts got = ahead.take(p);
    QCOMPARE(watch().counts.served - before.served, 1);
    QCOMPARE(watch().counts.reread - before.reread, 0);
    QCOMPARE(got.facts->title, QStringLiteral("Before"));
}

void TestReadAhead::noWorkerOutlivesItsRun()
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 200; ++i) {
        paths << dir.filePath(QStringLiteral("s%1.mid").arg(i));
        put(paths.last(), "T");
    }
    const int threads = threadCount();
    {
        // Left after one file, with the rest still queued or being read.
        tv::ReadAhead ahead(tv::ReadAhead::Scan);
        for (const QString &p : paths)
            ahead.add(p);
        QVERIFY(ahead.take(paths.at(0)).found);
    }
    QCOMPARE(threadCount(), threads);
    {
        // A scan window's walk cancelled in its first folder, then reset.
        RunsFixture f;
        RunsHost host(f.catalogue.path());
        for (int d = 0; d < 3; ++d)
            for (int i = 0; i < 40; ++i)
                f.song(QStringLiteral("F%1/s%2.mid").arg(d).arg(i));
        f.prompts.answerText(f.root());
        tv::test::FakeSequencer device;
        tv::frmWinSeek *w = tv::BrowseDialog(host, &device);
        QVERIFY(w);
        int maxThreads = 0;
        QObject::connect(w, &tv::frmWinSeek::fileHanded, w, [&](const QString &, int count) {
            maxThreads = qMax(maxThreads, threadCount());
            if (count == 2)
                w->cmdExit()->click();  // "&Cancel"
        });
        w->cmdSearch()->click();
        QCOMPARE(f.storedNames().size(), 40);  // the folder in hand finished, no other
        QCOMPARE(threadCount(), threads);
        // Workers did read ahead (on a fast disk a process that may run on one core only has
        // none: a worker could only take turns with the run there).
        if (tv::ReadAhead::usableCores() > 1)
            QVERIFY(maxThreads > threads);
        w->cmdSearch()->click();  // "&Reset"
        w->cmdExit()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCOMPARE(threadCount(), threads);
}

QTEST_MAIN(TestReadAhead)
void TestReadAhead::noThreadToBeHad()
{
    // A process that may start no more threads (its address space or its tasks at their limit)
    // reads the files on the run's thread instead.
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths << dir.filePath(QStringLiteral("s%1.mid").arg(i));
        put(paths.last(), QStringLiteral("T%1").arg(i));
    }
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        // Room for the reads, none for a thread's stack.
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (4 << 20);
        const struct rlimit limit {
            room, room
        };
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(10);
        int wrong = 0;
        try {
            tv::ReadAhead ahead(tv::ReadAhead::Scan);
            for (const QString &p : paths)
                ahead.add(p);
            for (int i = 0; i < paths.size(); ++i) {
                const tv::FileFacts f = ahead.take(paths.at(i));
                if (!f.found || !f.facts || f.facts->title != QStringLiteral("T%1").arg(i))
                    ++wrong;
            }
        } catch (...) {
            ::_exit(11);
        }
        ::_exit(wrong == 0 ? 0 : 12);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 0);
}

#include "tst_readahead.moc"
