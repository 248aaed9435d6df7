// tunevault-cli scan as a real child process: the summary, the volume rule, the command line,
// Ctrl+C at a folder boundary, and a kill -9 in the middle of a scan leaving a whole catalogue
// that holds every file reported as stored exactly once.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "midi/volumecheck.h"
#include "platform/volume.h"

#include "support/engineconnection.h"
#include "support/longpath.h"
#include "support/midibuilder.h"
#include "support/readonlybind.h"
#include "support/scanvolume.h"
#include "support/tempcatalogue.h"
#include "support/tempfolder.h"
#include "support/testmounts.h"
#include "support/tmpfsmount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/ptrace.h>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString cli() { return qEnvironmentVariable("TV_BINARY_DIR") + QStringLiteral("/tunevault-cli"); }

QByteArray songBytes(const QByteArray &title, quint32 tempo = 500000)
{
    using namespace tv::test::midi;
    return smf(
        0, 96,
        {meta(0x03, title) + tv::test::midi::tempo(tempo) + noteOn(0, 60, 90) + noteOff(0, 60, 96) + endOfTrack()});
}

struct Result {
    // Stays -1 for a child ended by a signal, so a comparison with 0, 1 or 2 also proves that the
    // program ended by itself.
    int code = -1;
    QString out;
    QString err;
};

// fileSizeLimit > 0: the scan runs under that limit of the size of files it writes (ulimit -f),
// with the signal of a write beyond it at its default (which ends a program).
Result run(const QStringList &args, rlim_t fileSizeLimit = 0)
{
    QProcess p;
    if (fileSizeLimit > 0) {
        p.setChildProcessModifier([fileSizeLimit] {
            const struct rlimit limit {
                fileSizeLimit, fileSizeLimit
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
        });
    }
    p.start(cli(), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A scan on a terminal (a pseudo-terminal), so that it shows its progress line, which the test
// reads. A held scan is traced: holdWhenStored() stops it at its next system call once its
// line shows the files stored, so the scan cannot run on, or to its end, before the test's
// signal reaches it.
struct TerminalScan {
    // Greater than 0 only while there is a child still to be reaped. Whoever reaps it sets this
    // back to -1, because finish() and the destructor act on the number.
    pid_t pid = -1;
    int master = -1;
    QByteArray output;
    // The newest count read from the progress line, or -1 as long as none has been read.
    qint64 lastStored = -1;
    // The raw status from waitpid, to be taken apart with WIFEXITED, WEXITSTATUS and WIFSIGNALED.
    int status = 0;

    bool start(const QStringList &args, bool held = false)
    {
        QList<QByteArray> bytes{QFile::encodeName(cli())};
        for (const QString &a : args)
            bytes << QFile::encodeName(a);
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (held)
                ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid > 0 && held) {
            // stopped at its program's start
            if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
                return false;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        }
        return pid > 0;
    }
    // A held scan: runs it a system call at a time until its progress line shows at least
    // minStored files and leaves it stopped there; false when it ended first. Only the
    // scan's own thread is held, the one that stores.
    bool holdWhenStored(qint64 minStored)
    {
        int pass = 0;
        for (;;) {
            if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(intptr_t(pass))) != 0)
                return false;
            pass = 0;
            if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
                pid = -1;
                return false;
            }
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                pass = WSTOPSIG(status);  // a signal of its own, handed on
                continue;
            }
            while (read(0)) {
            }
            if (lastStored >= minStored)
                return true;
        }
    }
    // Lets a held scan go on with sig.
    void release(int sig) { ::ptrace(PTRACE_DETACH, pid, nullptr, reinterpret_cast<void *>(intptr_t(sig))); }
    // Reads for at most ms; true when the child wrote something.
    bool read(int ms)
    {
        struct pollfd p {
            master, POLLIN, 0
        };
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            return false;
        output.append(buf, n);
        static const QRegularExpression progress(QStringLiteral("(\\d+) files done"));
        auto it = progress.globalMatch(QString::fromUtf8(output));
        while (it.hasNext())
            lastStored = it.next().captured(1).toLongLong();
        return true;
    }
    void finish()
    {
        while (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0)
            read(50);
        while (read(50)) {
        }
        pid = -1;
    }
    ~TerminalScan()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            ::close(master);
    }
};

// Two parallel lists in the table's order: entry i of both comes from the same record.
struct Stored {
    QStringList names;
    QStringList disks;
};

// Opens the catalogue in the test's own process, so the callers use it after the scan has ended,
// to see what really reached the file.
Stored storedRecords(const QString &catalogue)
{
    Stored s;
    tv::DatabasePtr db = tv::Database::open(catalogue);
    tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    const int li = rs->fieldIndex(QStringLiteral("LongName"));
    const int di = rs->fieldIndex(QStringLiteral("DiskVolume"));
    for (int i = 0; i < rs->RecordCount(); ++i) {
        const QVector<QVariant> row = rs->rowValues(i);
        s.names << row.at(li).toString();
        s.disks << row.at(di).toString();
    }
    rs->Close();
    db->Close();
    return s;
}

// folders folders of perFolder songs each below root; returns every song path.
QStringList bigTree(const QString &root, int folders, int perFolder)
{
    QStringList all;
    const QByteArray song = songBytes("Song");
    for (int d = 0; d < folders; ++d) {
        const QString dir = root + QStringLiteral("/f%1").arg(d, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int f = 0; f < perFolder; ++f) {
            const QString path = dir + QStringLiteral("/s%1.mid").arg(f, 3, 10, QLatin1Char('0'));
            tv::test::midi::writeFile(path, song);
            all << path;
        }
    }
    return all;
}

// A scan of 15,000 songs in 150 folders on a terminal, held after its first stored batch.
struct BigScan {
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    QStringList all = bigTree(dir.path(), 150, 100);
    TerminalScan scan;
    // False when the scan could not be started or ended before it stored its first batch.
    bool startAndWait(const QStringList &more = {})
    {
        return scan.start(QStringList{"scan", dir.path(), "--catalogue", cat.path()}
                              + tv::test::volumeArgs(dir.path(), "TEST") + more,
                          true)
               && scan.holdWhenStored(1);
    }
};

QString folderOf(const QString &path) { return path.left(path.lastIndexOf(QLatin1Char('/'))); }

}  // namespace

class TestScanCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(QFileInfo(cli()).isExecutable(), qPrintable(cli())); }
    void summaryOfTwoScans_data();
    void summaryOfTwoScans();
    void volumeRuleWithoutOption();
    void commandLine_data();
    void commandLine();
    void ctrlCStopsAtAFolderBoundary();
    void killedMidScanLeavesAWholeCatalogue_data();
    void killedMidScanLeavesAWholeCatalogue();
    void catalogueFailureStopsTheScan_data();
    void catalogueFailureStopsTheScan();
    void fullDiskStoresWhatFits_data();
    void catalogueReplacedUnderTheScan();
    void fullDiskStoresWhatFits();
    void readOnlyCatalogueIsRefusedAtTheStart();
    void namesCannotDriveTheTerminal();
    void trueReasons_data();
    void trueReasons();
};

void TestScanCli::summaryOfTwoScans_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("read-ahead") << QStringList();
    // Both rows face the same expectations, down to the order of the records, so reading ahead
    // must not show in the result.
    QTest::newRow("serial") << QStringList{"--serial"};
}

void TestScanCli::summaryOfTwoScans()
{
    QFETCH(QStringList, options);
    tv::test::TempFolder dir;  // holds a name that is not UTF-8
    tv::test::TempCatalogue cat;
    const QString r = dir.path();
    QDir().mkpath(r + "/A");
    QDir().mkpath(r + "/B");
    tv::test::midi::writeFile(r + "/A/a.mid", songBytes("A"));
    tv::test::midi::writeFile(r + "/A/b.RMI", tv::test::midi::rmid(songBytes("B")));
    tv::test::midi::writeFile(r + "/B/c.mid", songBytes("C"));
    tv::test::midi::writeFile(r + "/B/zero.mid", songBytes("Z", 0));  // a tempo of 0: refused by the rules
    const QByteArray bad = QFile::encodeName(r)
                           + "/B/M\xC4"
                             "DCHEN.MID";
    ::close(::open(bad.constData(), O_CREAT | O_WRONLY, 0644));

    Result first = run(QStringList{"scan", r, "--catalogue", cat.path()} + tv::test::volumeArgs(r, "TEST") + options);
    QCOMPARE(first.code, 1);
    QCOMPARE(first.out, QStringLiteral("added: 3\nalready catalogued: 0\nfailed: 2\n"));
    // The failures on standard error, each named once, without the window's location.
    QVERIFY2(first.err.contains("tunevault-cli: " + r + "/B/zero.mid: division by zero\n"), qPrintable(first.err));
    QVERIFY(!first.err.contains("modTuneVault"));
    QVERIFY2(first.err.contains("tunevault-cli: " + r + "/B/M\\xC4DCHEN.MID: file name is not valid UTF-8\n"),
             qPrintable(first.err));
    QVERIFY(!first.err.contains('\r'));  // no progress line when not on a terminal

    Result second = run(QStringList{"scan", r, "--catalogue", cat.path()} + tv::test::volumeArgs(r, "TEST") + options);
    QCOMPARE(second.code, 1);
    QVERIFY2(second.out.startsWith("added: 0\nalready catalogued: 3\nfailed: 2\n"), qPrintable(second.out));

    const Stored s = storedRecords(cat.path());
    QCOMPARE(s.names, QStringList({r + "/B/c.mid", r + "/A/a.mid", r + "/A/b.RMI"}));
    QCOMPARE(s.disks, QStringList(3, tv::test::scanDiskName(r, "TEST")));
}

void TestScanCli::volumeRuleWithoutOption()
{
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    tv::test::midi::writeFile(dir.filePath("a.mid"), songBytes("A"));
    const QString name = tv::lookUpVolume(dir.path()).name();
    Result r = run({"scan", dir.path(), "--catalogue", cat.path()});
    if (name.isEmpty()) {
        QCOMPARE(r.code, 1);
        // The window's message as a reason: its first letter lowered.
        QVERIFY2(r.err.contains("tunevault-cli: " + dir.path() + ": t" + tv::kNoVolumeMessage.mid(1) + "\n"),
                 qPrintable(r.err));
        QVERIFY(r.err.contains("--volume"));
        QVERIFY(storedRecords(cat.path()).names.isEmpty());
    } else {
        QCOMPARE(r.code, 0);
        QCOMPARE(storedRecords(cat.path()).disks, QStringList{name});
    }
}

void TestScanCli::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("nothing") << QStringList{"scan"} << 2;
    QTest::newRow("empty catalogue name") << QStringList{"scan", "FOLDER", "--catalogue", ""} << 2;
    QTest::newRow("catalogue without file") << QStringList{"scan", "FOLDER", "--catalogue"} << 2;
    QTest::newRow("unknown option") << QStringList{"scan", "FOLDER", "--catalogue", "CAT", "--fast"} << 2;
    QTest::newRow("two folders") << QStringList{"scan", "FOLDER", "FOLDER", "--catalogue", "CAT"} << 2;
    QTest::newRow("empty volume") << QStringList{"scan", "FOLDER", "--catalogue", "CAT", "--volume", " "} << 2;
    QTest::newRow("not a folder") << QStringList{"scan", "CAT", "--catalogue", "CAT", "--volume", "V"} << 1;
    QTest::newRow("no catalogue file") << QStringList{"scan", "FOLDER", "--catalogue", "MISSING", "--volume", "V"} << 1;
}

void TestScanCli::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    // Only an argument that equals a placeholder entirely is replaced. QFETCH made a copy, so the
    // rows of the table stay as they are.
    for (QString &a : args) {
        if (a == QLatin1String("FOLDER"))
            a = dir.path();
        else if (a == QLatin1String("CAT"))
            a = cat.path();
        else if (a == QLatin1String("MISSING"))
            a = dir.filePath("missing.mdb");
    }
    const Result r = run(args);
    QCOMPARE(r.code, code);
    // A refusal goes to standard error alone; standard output stays empty for whoever reads the
    // summary from it.
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.startsWith("tunevault-cli: "));
}

void TestScanCli::ctrlCStopsAtAFolderBoundary()
{
    BigScan big;
    TerminalScan &scan = big.scan;
    QVERIFY(big.startAndWait());
    const QStringList &all = big.all;
    tv::test::TempCatalogue &cat = big.cat;
    scan.release(SIGINT);
    scan.finish();
    QVERIFY(WIFEXITED(scan.status));
    QCOMPARE(WEXITSTATUS(scan.status), 130);
    const QString out = QString::fromUtf8(scan.output);
    QVERIFY2(out.contains("interrupted"), qPrintable(out.right(400)));
    const Stored s = storedRecords(cat.path());
    QVERIFY(s.names.size() < all.size());
    QVERIFY2(out.contains(QStringLiteral("added: %1\r\n").arg(s.names.size())), qPrintable(out.right(400)));
    // Every folder is stored whole or not at all.
    QHash<QString, int> perFolder;
    for (const QString &n : s.names)
        ++perFolder[folderOf(n)];
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it)
        QCOMPARE(it.value(), 100);
}

void TestScanCli::killedMidScanLeavesAWholeCatalogue_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("read-ahead") << QStringList();
    QTest::newRow("serial") << QStringList{"--serial"};
}

void TestScanCli::killedMidScanLeavesAWholeCatalogue()
{
    QFETCH(QStringList, options);
    BigScan big;
    TerminalScan &scan = big.scan;
    QVERIFY(big.startAndWait(options));
    const QStringList &all = big.all;
    tv::test::TempCatalogue &cat = big.cat;
    QTemporaryDir &dir = big.dir;
    ::kill(scan.pid, SIGKILL);
    ::waitpid(scan.pid, &scan.status, 0);
    scan.pid = -1;
    QVERIFY(WIFSIGNALED(scan.status));
    const qint64 reported = scan.lastStored;

    QString report;
    QVERIFY2(tv::checkIntegrity(cat.path(), &report), qPrintable(report));
    const Stored s = storedRecords(cat.path());
    QVERIFY2(s.names.size() >= reported, qPrintable(QStringLiteral("%1 < %2").arg(s.names.size()).arg(reported)));
    QVERIFY(s.names.size() < all.size());
    const QSet<QString> unique(s.names.cbegin(), s.names.cend());
    QCOMPARE(unique.size(), s.names.size());
    const QSet<QString> tree(all.cbegin(), all.cend());
    QVERIFY(tree.contains(unique));

    // The next scan adds exactly the rest.
    const Result again = run(QStringList{"scan", dir.path(), "--catalogue", cat.path()}
                             + tv::test::volumeArgs(dir.path(), "TEST"));
    QCOMPARE(again.code, 0);
    QVERIFY2(again.out.startsWith(QStringLiteral("added: %1\nalready catalogued: %2\nfailed: 0\n")
                                      .arg(all.size() - s.names.size())
                                      .arg(s.names.size())),
             qPrintable(again.out));
    QCOMPARE(storedRecords(cat.path()).names.size(), all.size());
}

void TestScanCli::catalogueFailureStopsTheScan_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    QTest::newRow("small file system full") << "tmpfs"
                                            << "Disk full";
    QTest::newRow("file size limit (ulimit -f)") << "ulimit"
                                                 << "File too large";
    QTest::newRow("locked by another process")
        << "locked"
        << "Couldn't use the catalogue; it is currently locked by another program or process";
}

// The first failure of the catalogue itself stops the scan with one line that says how many
// files were not stored; the summary's failed count counts those files, every record it calls
// added is in the catalogue, and the catalogue stays whole.
void TestScanCli::catalogueFailureStopsTheScan()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    const bool locked = how == QLatin1String("locked");
    const QStringList all = bigTree(dir.path(), locked ? 1 : 6, locked ? 5 : 100);
    QString path = cat.path();
    QTemporaryDir mountPoint;
    std::unique_ptr<tv::test::TmpfsMount> disk;
    rlim_t limit = 0;
    tv::DatabasePtr holder;
    if (how == QLatin1String("tmpfs")) {
        const QString at = mountPoint.filePath("disk");
        const qint64 size = QFileInfo(path).size() + 96 * 1024;  // the file, its shared index, a few pages
        disk = std::make_unique<tv::test::TmpfsMount>(at, "size=" + QByteArray::number(size));
        if (!disk->mounted())
            QSKIP("this machine does not let the test mount a tmpfs");
        QVERIFY(QFile::copy(path, at + "/tuneVAULT.mdb"));
        path = at + "/tuneVAULT.mdb";
    } else if (how == QLatin1String("ulimit")) {
        limit = 64 * 1024;
    } else {
        holder = tv::Database::open(path);
        QCOMPARE(sqlite3_exec(tv::test::engineConnection(*holder), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }
    const Result r = run(
        QStringList{"scan", dir.path(), "--catalogue", path} + tv::test::volumeArgs(dir.path(), "TEST"), limit);
    holder.reset();
    QCOMPARE(r.code, 1);  // and not ended by a signal
    QString report;
    QVERIFY2(tv::checkIntegrity(path, &report), qPrintable(report));
    const int stored = int(storedRecords(path).names.size());
    const QString both = r.out + r.err;
    QCOMPARE(both.count(error, Qt::CaseInsensitive), 1);  // one failure, not one per file
    if (!r.out.isEmpty()) {
        static const QRegularExpression summary(
            QStringLiteral("^added: (\\d+)\nalready catalogued: 0\nfailed: (\\d+)\n$"));
        const QRegularExpressionMatch m = summary.match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        static const QRegularExpression failure(
            QStringLiteral("^tunevault-cli: (.*): (\\d+) files not stored: (.*)\n"
                           "tunevault-cli: stopped: the catalogue failed; no later file was walked\n$"));
        const QRegularExpressionMatch f = failure.match(r.err);
        QVERIFY2(f.hasMatch(), qPrintable(r.err));
        QCOMPARE(f.captured(1), path);
        QCOMPARE(m.captured(1).toInt(), stored);
        QCOMPARE(m.captured(2), f.captured(2));
        QVERIFY(f.captured(2).toInt() >= 1);
        QCOMPARE(f.captured(3), error);
        QVERIFY(stored + m.captured(3).toInt() <= all.size());
    } else {
        QVERIFY2(r.err.startsWith("tunevault-cli: "), qPrintable(r.err));  // refused at the start
    }
    if (locked)
        QCOMPARE(stored, 0);
    else
        QVERIFY(stored < all.size());
}

void TestScanCli::fullDiskStoresWhatFits_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    QTest::newRow("700 kB file system") << "tmpfs"
                                        << "Disk full";
    QTest::newRow("ulimit -f 400") << "ulimit"
                                   << "File too large";
}

// A batch refused for lack of space is stored again in smaller batches: of 5,000 files, those
// that fit are stored, and the summary counts as not stored exactly the others it walked.
void TestScanCli::fullDiskStoresWhatFits()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    const QStringList all = bigTree(dir.path(), 50, 100);
    QString path = cat.path();
    QTemporaryDir mountPoint;
    std::unique_ptr<tv::test::TmpfsMount> disk;
    rlim_t limit = 0;
    if (how == QLatin1String("tmpfs")) {
        const QString at = mountPoint.filePath("disk");
        disk = std::make_unique<tv::test::TmpfsMount>(at, "size=700k");
        if (!disk->mounted())
            QSKIP("this machine does not let the test mount a tmpfs");
        QVERIFY(QFile::copy(path, at + "/tuneVAULT.mdb"));
        path = at + "/tuneVAULT.mdb";
    } else {
        limit = 400 * 1024;
    }
    const Result r = run(
        QStringList{"scan", dir.path(), "--catalogue", path} + tv::test::volumeArgs(dir.path(), "TEST"), limit);
    QCOMPARE(r.code, 1);
    QString report;
    QVERIFY2(tv::checkIntegrity(path, &report), qPrintable(report));
    const int stored = int(storedRecords(path).names.size());
    static const QRegularExpression summary(QStringLiteral("^added: (\\d+)\nalready catalogued: 0\nfailed: (\\d+)\n$"));
    const QRegularExpressionMatch m = summary.match(r.out);
    QVERIFY2(m.hasMatch(), qPrintable(r.out + r.err));
    static const QRegularExpression failure(QStringLiteral("^tunevault-cli: (.*): (\\d+) files not stored: (.*)\n"));
    const QRegularExpressionMatch f = failure.match(r.err);
    QVERIFY2(f.hasMatch(), qPrintable(r.err));
    QCOMPARE(f.captured(3), error);
    QCOMPARE(m.captured(1).toInt(), stored);
    QVERIFY2(stored >= 100, qPrintable(r.out));
    QVERIFY(stored + f.captured(2).toInt() <= all.size());
}

// cp other new; mv new cat while a scan runs: the scan's songs are served through a FUSE
// share that holds the scan's reader at one file until the catalogue was replaced, so that the
// scan has files left to store. The scan stores nothing in the file now under the name, which
// stays as it was put there, and ends with the replaced-catalogue failure, every file it
// walked counted as not stored (none is in the catalogue under its name), exit 1.
void TestScanCli::catalogueReplacedUnderTheScan()
{
    QTemporaryDir dir;
    const QString songs = dir.filePath(QStringLiteral("songs"));
    const QStringList all = bigTree(songs, 10, 100);
    tv::test::midi::writeFile(songs + QStringLiteral("/f005/zhold.mid"), songBytes("Song"));
    const QString control = dir.filePath(QStringLiteral("control"));
    QVERIFY(QDir().mkpath(control));
    const QString at = dir.filePath(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(at));
    tv::test::FuseShare share(songs, at, QStringLiteral("nas:/music"), QStringLiteral("sshfs"),
                              {QStringLiteral("--hold"), QStringLiteral("zhold.mid"), control});
    if (!share.mounted())
        QSKIP(qPrintable(share.skipReason()));
    tv::test::TempCatalogue cat;
    tv::test::TempCatalogue other(QStringLiteral("other.mdb"));
    {
        tv::RecordsetPtr rs = other.open()->OpenRecordset(QStringLiteral("tabData"));
        for (int i = 0; i < 3; ++i)
            tv::test::TempCatalogue::addSong(*rs, QStringLiteral("Other %1").arg(i));
    }
    QProcess scan;
    // The share is named by its source. Read one file after the other: with read-ahead a
    // worker could reach the held file while the walk is still folders before it, and how many
    // files the walk had taken when the catalogue was replaced would be a matter of timing.
    scan.start(cli(), {"scan", at, "--catalogue", cat.path(), "--serial"});
    QVERIFY(scan.waitForStarted());
    // Held at zhold.mid; the replacement is what the scan meets next. The records are written
    // beside the walk: the test waits until those of the files before the held one are in the
    // catalogue (committed at the latest one progress interval after the walk was held).
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(control + QStringLiteral("/reached")), 30000);
    auto committed = [&cat] {
        sqlite3 *db = nullptr;
        int n = -1;
        if (sqlite3_open_v2(QFile::encodeName(cat.path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec(
                db, "SELECT count(*) FROM tabData",
                [](void *out, int, char **values, char **) {
                    *static_cast<int *>(out) = values[0] ? std::atoi(values[0]) : 0;
                    return 0;
                },
                &n, nullptr);
        sqlite3_close(db);
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(committed() >= 500, 30000);
    const QString copy = cat.folder() + QStringLiteral("/new.mdb");
    QVERIFY(QFile::copy(other.path(), copy));
    QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(cat.path()).constData()), 0);
    QFile go(control + QStringLiteral("/go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    QVERIFY(scan.waitForFinished(60000));
    const QString out = QString::fromUtf8(scan.readAllStandardOutput());
    const QString errors = QString::fromUtf8(scan.readAllStandardError());
    QCOMPARE(scan.exitStatus(), QProcess::NormalExit);
    QVERIFY2(scan.exitCode() == 1, qPrintable(out + errors));
    static const QRegularExpression summary(QStringLiteral("^added: 0\nalready catalogued: 0\nfailed: (\\d+)\n$"));
    const QRegularExpressionMatch m = summary.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    static const QRegularExpression failure(
        QStringLiteral("^tunevault-cli: (.*): (\\d+) files not stored: The catalogue file "
                       "was moved, replaced or deleted while it was open; nothing more is stored in it\\. Open the "
                       "catalogue again\n"));
    const QRegularExpressionMatch f = failure.match(errors);
    QVERIFY2(f.hasMatch(), qPrintable(errors));
    QCOMPARE(m.captured(1), f.captured(2));
    QVERIFY(f.captured(2).toInt() >= 500);  // the files walked before the one held, at least
    QCOMPARE(f.captured(1), cat.path());    // named once
    QString report;
    QVERIFY2(tv::checkIntegrity(cat.path(), &report), qPrintable(report));
    const Stored s = storedRecords(cat.path());
    QCOMPARE(s.names.size(), 3);
    for (const QString &name : s.names)
        QVERIFY2(name.startsWith(QStringLiteral("/music/Other ")), qPrintable(name));
}

void TestScanCli::readOnlyCatalogueIsRefusedAtTheStart()
{
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    bigTree(dir.path(), 2, 5);
    QTemporaryDir mountPoint;
    const tv::test::ReadOnlyBind view(cat.folder(), mountPoint.filePath("ro"));
    if (!view.mounted())
        QSKIP("this machine does not let the test mount a read-only view");
    const QString path = mountPoint.filePath("ro/tuneVAULT.mdb");
    const Result r = run(QStringList{"scan", dir.path(), "--catalogue", path}
                         + tv::test::volumeArgs(dir.path(), "TEST"));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));  // no walk, no summary
    QCOMPARE(r.err, "tunevault-cli: " + path + ": cannot update. Database or object is read-only\n");
}

// A failing file whose name holds escape sequences: the summary writes them as escapes.
void TestScanCli::namesCannotDriveTheTerminal()
{
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    const QString name = QString::fromUtf8("x\x1b]0;TITLE\x07\x1b[2J\xc2\x9b.mid");
    tv::test::midi::writeFile(dir.filePath(name), songBytes("Z", 0));  // a tempo of 0 fails
    const Result r = run(QStringList{"scan", dir.path(), "--catalogue", cat.path()}
                         + tv::test::volumeArgs(dir.path(), "TEST"));
    QCOMPARE(r.code, 1);
    QVERIFY2(!r.err.contains(QChar(0x1b)) && !r.err.contains(QChar(0x07)) && !r.err.contains(QChar(0x9b)),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(dir.path() + "/x\\u001b]0;TITLE\\u0007\\u001b[2J\\u009b.mid: division by zero"),
             qPrintable(r.err));
}

void TestScanCli::trueReasons_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reason");
    QTest::newRow("scan: a path of 4096 bytes") << "scan"
                                                << "File name too long";
    QTest::newRow("info: a path of 4096 bytes") << "info"
                                                << "File name too long";
    QTest::newRow("info: a name not UTF-8") << "info-latin1"
                                            << "File name is not valid UTF-8";
}

// A file that is there but cannot be read by its name is not reported as gone.
void TestScanCli::trueReasons()
{
    QFETCH(QString, command);
    QFETCH(QString, reason);
    tv::test::TempFolder dir;  // a name that is not UTF-8, or a path too long to name whole
    tv::test::TempCatalogue cat;
    if (command == QLatin1String("info-latin1")) {
        const QByteArray native = QFile::encodeName(dir.path())
                                  + "/M\xC4"
                                    "DCHEN.MID";
        const int fd = ::open(native.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The name's own bytes as the argument: no text can carry them.
        const QByteArray cliPath = QFile::encodeName(cli());
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(QFile::encodeName(dir.filePath("out.json")).constData(),
                                   O_CREAT | O_WRONLY | O_TRUNC, 0644);
            ::dup2(out, 1);
            char *argv[] = {const_cast<char *>(cliPath.constData()), const_cast<char *>("info"),
                            const_cast<char *>(native.constData()), nullptr};
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
        QFile f(dir.filePath("out.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(f.readAll());
        QCOMPARE(
            line,
            QStringLiteral("{\"LongName\": \"%1/M\\\\xC4DCHEN.MID\", \"error\": \"%2\"}\n").arg(dir.path(), reason));
        return;
    }
    // Folders nested until the song's full path is exactly 4096 bytes long (one more than a
    // path may have).
    const QString song = tv::test::makeFileAtPathLimit(dir.path(), QStringLiteral("s.mid"), songBytes("Long"));
    QCOMPARE(QFile::encodeName(song).size(), 4096);
    if (command == QLatin1String("scan")) {
        QFile log(QFileInfo(cli()).path() + QStringLiteral("/tuneVAULT.log"));
        const auto logLines = [&log] {
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count("FILE NOT FOUND") : 0;
        };
        const int logged = logLines();
        log.close();
        const Result r = run(QStringList{"scan", dir.path(), "--catalogue", cat.path()}
                             + tv::test::volumeArgs(dir.path(), "TEST"));
        QCOMPARE(logLines(), logged);  // not logged as a file that went
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.startsWith("added: 0\nalready catalogued: 0\nfailed: 1\n"), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral(": ") + reason.at(0).toLower() + reason.mid(1) + "\n"),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains("ile not found"));
    } else {
        const Result r = run({"info", song});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("\"error\": \"" + reason + "\""), qPrintable(r.out));
    }
}

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestScanCli)
#include "tst_scancli.moc"
