// tunevault-cli scan as a real child process: the summary, the volume rule, the command line,
// Ctrl+C at a folder boundary, and a kill -9 in the middle of a scan leaving a whole catalogue
// that holds every file reported as stored exactly once.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "midi/volumecheck.h"
#include "platform/volume.h"

#include "support/midibuilder.h"
#include "support/tempcatalogue.h"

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
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString cli()
{
    return qEnvironmentVariable("TV_BINARY_DIR") + QStringLiteral("/tunevault-cli");
}

QByteArray songBytes(const QByteArray &title, quint32 tempo = 500000)
{
    using namespace tv::midi;
    return smf(0, 96, {meta(0x03, title) + tv::midi::tempo(tempo) + noteOn(0, 60, 90) + noteOff(0, 60, 96) + endOfTrack()});
}

struct Result {
    int code = -1;
    QString out;
    QString err;
};

Result run(const QStringList &args)
{
    QProcess p;
    p.start(cli(), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A scan on a terminal (a pseudo-terminal), so that it shows its progress line. The test reads
// the line until the scan has stored at least minStored files, then sends sig.
struct TerminalScan {
    pid_t pid = -1;
    int master = -1;
    QByteArray output;
    qint64 lastStored = -1;
    int status = 0;

    bool start(const QStringList &args)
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
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid > 0;
    }
    // Reads for at most ms; true when the child wrote something.
    bool read(int ms)
    {
        struct pollfd p {master, POLLIN, 0};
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
    // Waits until the progress line shows at least minStored files; false when the scan ended
    // first.
    bool waitForStored(qint64 minStored)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            read(50);
            if (lastStored >= minStored)
                return true;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
        }
        return false;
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

struct Stored {
    QStringList names;
    QStringList disks;
};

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
            tv::midi::writeFile(path, song);
            all << path;
        }
    }
    return all;
}

// A scan of 15,000 songs in 150 folders on a terminal, caught after its first stored batch.
struct BigScan {
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    QStringList all = bigTree(dir.path(), 150, 100);
    TerminalScan scan;
    // False when the scan could not be started or ended before it stored its first batch.
    bool startAndWait()
    {
        return scan.start({"scan", dir.path(), "--catalogue", cat.path(), "--volume", "TEST"}) && scan.waitForStored(1);
    }
};

QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

}  // namespace

class TestScanCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(QFileInfo(cli()).isExecutable(), qPrintable(cli())); }
    void summaryOfTwoScans();
    void volumeRuleWithoutOption();
    void commandLine_data();
    void commandLine();
    void ctrlCStopsAtAFolderBoundary();
    void killedMidScanLeavesAWholeCatalogue();
};

void TestScanCli::summaryOfTwoScans()
{
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    const QString r = dir.path();
    QDir().mkpath(r + "/A");
    QDir().mkpath(r + "/B");
    tv::midi::writeFile(r + "/A/a.mid", songBytes("A"));
    tv::midi::writeFile(r + "/A/b.RMI", tv::midi::rmid(songBytes("B")));
    tv::midi::writeFile(r + "/B/c.mid", songBytes("C"));
    tv::midi::writeFile(r + "/B/zero.mid", songBytes("Z", 0));   // a tempo of 0: refused by the rules
    const QByteArray bad = QFile::encodeName(r) + "/B/M\xC4" "DCHEN.MID";
    ::close(::open(bad.constData(), O_CREAT | O_WRONLY, 0644));

    Result first = run({"scan", r, "--catalogue", cat.path(), "--volume", "TEST"});
    QCOMPARE(first.code, 1);
    QVERIFY2(first.out.startsWith("added: 3\nalready catalogued: 0\nfailed: 2\n"), qPrintable(first.out));
    QVERIFY2(first.out.contains(r + "/B/zero.mid: "), qPrintable(first.out));
    QVERIFY(first.out.contains("( modTuneVault.(Allgemein)_GetScanData)"));
    QVERIFY2(first.out.contains(r + "/B/M\\xC4DCHEN.MID"), qPrintable(first.out));
    QVERIFY(first.err.isEmpty());   // no progress line when not on a terminal

    Result second = run({"scan", r, "--catalogue", cat.path(), "--volume", "TEST"});
    QCOMPARE(second.code, 1);
    QVERIFY2(second.out.startsWith("added: 0\nalready catalogued: 3\nfailed: 2\n"), qPrintable(second.out));

    const Stored s = storedRecords(cat.path());
    QCOMPARE(s.names, QStringList({r + "/B/c.mid", r + "/A/a.mid", r + "/A/b.RMI"}));
    QCOMPARE(s.disks, QStringList({"TEST", "TEST", "TEST"}));
}

void TestScanCli::volumeRuleWithoutOption()
{
    QTemporaryDir dir;
    tv::test::TempCatalogue cat;
    tv::midi::writeFile(dir.filePath("a.mid"), songBytes("A"));
    const QString name = tv::LookUpVolume(dir.path()).name();
    Result r = run({"scan", dir.path(), "--catalogue", cat.path()});
    if (name.isEmpty()) {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(tv::kNoVolumeMessage), qPrintable(r.err));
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
    QTest::newRow("no catalogue") << QStringList{"scan", "FOLDER"} << 2;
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
    ::kill(scan.pid, SIGINT);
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

void TestScanCli::killedMidScanLeavesAWholeCatalogue()
{
    BigScan big;
    TerminalScan &scan = big.scan;
    QVERIFY(big.startAndWait());
    const QStringList &all = big.all;
    tv::test::TempCatalogue &cat = big.cat;
    QTemporaryDir &dir = big.dir;
    ::kill(scan.pid, SIGKILL);
    ::waitpid(scan.pid, &scan.status, 0);
    scan.pid = -1;
    QVERIFY(WIFSIGNALED(scan.status));
    const qint64 reported = scan.lastStored;

    QString report;
    QVERIFY2(tv::CheckIntegrity(cat.path(), &report), qPrintable(report));
    const Stored s = storedRecords(cat.path());
    QVERIFY2(s.names.size() >= reported, qPrintable(QStringLiteral("%1 < %2").arg(s.names.size()).arg(reported)));
    QVERIFY(s.names.size() < all.size());
    const QSet<QString> unique(s.names.cbegin(), s.names.cend());
    QCOMPARE(unique.size(), s.names.size());
    const QSet<QString> tree(all.cbegin(), all.cend());
    QVERIFY(tree.contains(unique));

    // The next scan adds exactly the rest.
    const Result again = run({"scan", dir.path(), "--catalogue", cat.path(), "--volume", "TEST"});
    QCOMPARE(again.code, 0);
    QVERIFY2(again.out.startsWith(QStringLiteral("added: %1\nalready catalogued: %2\nfailed: 0\n")
                                      .arg(all.size() - s.names.size())
                                      .arg(s.names.size())),
             qPrintable(again.out));
    QCOMPARE(storedRecords(cat.path()).names.size(), all.size());
}

QTEST_GUILESS_MAIN(TestScanCli)
#include "tst_scancli.moc"
