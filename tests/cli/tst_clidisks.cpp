// The disks mounted now as tunevault-cli works them out: beside a share whose server is gone
// every command ends, with the songs of the other disks; a label is found by a user who is not
// root; a name given with --volume to a disk without one is refused where the disk has a name
// of its own and recognises the disk when it is mounted again.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "catalogue/volumenames.h"

#include "support/engineconnection.h"
#include "support/clirun.h"
#include "support/labelleddisk.h"
#include "support/midibuilder.h"
#include "support/mounttable.h"
#include "support/tempcatalogue.h"
#include "support/testmounts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tv;
using namespace tv::test::midi;

namespace {

QByteArray song(const QByteArray &title, int key = 60)
{
    return smf(0, 96, {meta(0x03, title) + tempo(500000) + noteOn(0, key, 90) + noteOff(0, key, 96) + endOfTrack()});
}

bool write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QString pidName(const char *prefix)
{
    return QLatin1String(prefix) + QString::number(QCoreApplication::applicationPid());
}

struct Run {
    bool ended = false;  // within the bound
    qint64 ms = 0;
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the CLI (through prefix, e.g. setpriv, where given) and waits for it at most boundMs.
Run runBounded(const QStringList &args, int boundMs = 20000, const QStringList &prefix = {})
{
    // On the heap: a program held in the kernel by a share cannot be waited for, not even by
    // QProcess's destructor, so one that has not ended in time is killed and left (the test
    // fails, and the share's end lets it go).
    auto *p = new QProcess;
    QElapsedTimer t;
    t.start();
    if (prefix.isEmpty())
        p->start(test::cliPath(), args);
    else
        p->start(prefix.first(), prefix.mid(1) + QStringList{test::cliPath()} + args);
    Run r;
    r.ended = p->waitForFinished(boundMs);
    r.ms = t.elapsed();
    if (!r.ended) {
        p->kill();
        return r;
    }
    r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    r.out = p->readAllStandardOutput();
    r.err = p->readAllStandardError();
    delete p;
    return r;
}

}  // namespace

class TestCliDisks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandsEndBesideASilentShare();
    void labelFoundByAnotherUser_data();
    void labelFoundByAnotherUser();
    void volumeRefusedOnANamedDisk_data();
    void volumeRefusedOnANamedDisk();
    void givenNameKnownWhenMountedAgain();
    void givenNamesKeptByCompactAndRepair();

private:
    QString m_privateMounts;  // empty: the test's mounts are its own
};

void TestCliDisks::initTestCase()
{
    if (!QFileInfo(test::cliPath()).isExecutable())
        QSKIP("tunevault-cli is not built");
    // Every mount of this test, a share that never answers among them, stays out of the sight
    // of every other program on the machine.
    m_privateMounts = test::privateMounts();
}

// A share whose server is gone (it never answers, not even about its root) is mounted beside a
// disk that answers; copies of that disk's records lie on the silent share, and a second
// silent share holds none. Every command ends, and the songs of the answering share are in its output.
void TestCliDisks::commandsEndBesideASilentShare()
{
    if (!m_privateMounts.isEmpty())
        QSKIP(qPrintable(m_privateMounts));
    QTemporaryDir dir;
    if (!test::mountTableHolds(dir.path()))
        QSKIP(test::g_noMountHolds);
    const QString live = dir.filePath(QStringLiteral("live")), dead = dir.filePath(QStringLiteral("dead")),
                  quiet = dir.filePath(QStringLiteral("quiet")), files = dir.filePath(QStringLiteral("files"));
    for (const QString &d : {live, dead, quiet, files})
        QVERIFY(QDir().mkpath(d));
    // The disk that answers is a tmpfs (the kernel answers at once, however busy the machine),
    // named with --volume; two songs of the same content on it: duplicates compares them.
    test::TmpfsMount liveDisk(live);
    if (!liveDisk.mounted())
        QSKIP(qPrintable(liveDisk.skipReason()));
    QVERIFY(write(live + QStringLiteral("/one.mid"), song("Twin")));
    QVERIFY(write(live + QStringLiteral("/two.mid"), song("Twin")));
    QVERIFY(write(files + QStringLiteral("/one.mid"), song("Twin")));
    const QString liveName = pidName("LIVE");
    test::TempCatalogue catalogue;
    const Run scan = runBounded({"scan", live, "--catalogue", catalogue.path(), "--volume", liveName});
    QVERIFY2(scan.ended && scan.exitCode == 0, scan.err.constData());

    const QString deadName = QStringLiteral("nas:/") + pidName("dead");
    {
        // A copy of the songs on the silent share: the same facts, so duplicates looks there too.
        DatabasePtr db = Database::open(catalogue.path());
        const QString copy = QStringLiteral("CREATE TEMP TABLE t AS SELECT * FROM tabData;"
                                            " UPDATE t SET DiskVolume = '%1', LongName = replace(LongName, '%2', '%3');"
                                            " INSERT INTO tabData SELECT * FROM t;")
                                 .arg(deadName, live, dead);
        QCOMPARE(sqlite3_exec(tv::test::engineConnection(*db), copy.toUtf8().constData(), nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }
    test::FuseShare deadShare(files, dead, deadName, QStringLiteral("sshfs"), test::FuseShare::kSilent);
    test::FuseShare quietShare(files, quiet, pidName("quiet"), QStringLiteral("sharefs"), test::FuseShare::kSilent);
    if (!deadShare.mounted() || !quietShare.mounted())
        QSKIP(qPrintable(deadShare.skipReason() + quietShare.skipReason()));

    const QString one = live + QStringLiteral("/one.mid"), two = live + QStringLiteral("/two.mid");
    struct Case {
        QStringList args;
        QList<QByteArray> inOutput;
    };
    const QList<Case> cases = {
        {{"find", "--catalogue", catalogue.path(), "--format", "m3u"}, {one.toUtf8(), two.toUtf8()}},
        {{"find", "--catalogue", catalogue.path()}, {one.toUtf8(), two.toUtf8(), deadName.toUtf8()}},
        {{"disks", "--catalogue", catalogue.path(), "--format", "text"}, {liveName.toUtf8(), deadName.toUtf8()}},
        {{"duplicates", "--catalogue", catalogue.path()}, {one.toUtf8(), two.toUtf8()}},
    };
    for (const Case &c : cases) {
        const Run r = runBounded(c.args);
        const QByteArray what = c.args.join(QLatin1Char(' ')).toUtf8();
        QVERIFY2(r.ended, "did not end within 20 s: " + what);
        qInfo("%s: %lld ms", what.constData(), r.ms);
        QVERIFY2(r.exitCode == 0, what + ": " + r.err);
        for (const QByteArray &text : c.inOutput)
            QVERIFY2(r.out.contains(text), what + " lacks " + text + ":\n" + r.out);
        // A playlist holds no song of the silent share, and says that share did not answer.
        if (c.args.contains(QStringLiteral("m3u"))) {
            QVERIFY2(!r.out.contains(dead.toUtf8()), r.out.constData());
            QVERIFY2(r.err.contains(("'" + dead + "' does not answer").toUtf8()), r.err.constData());
        }
        QVERIFY2(!r.err.contains(quiet.toUtf8()), "a disk no record needs was waited for: " + r.err);
    }
}

// The label of a disk as a user who is not root sees it (no access to the device, only what
// udev, sysfs, libblkid's cache and the file system give any user).
void TestCliDisks::labelFoundByAnotherUser_data()
{
    QTest::addColumn<bool>("staleCache");
    QTest::newRow("what the tables say") << false;
    // libblkid's cache remembers what a device held when it was last probed: a loop device set
    // up anew, a stick formatted again, hold another file system now.
    QTest::newRow("a cache that remembers another disk on the device") << true;
}

void TestCliDisks::labelFoundByAnotherUser()
{
    QFETCH(bool, staleCache);
    if (::geteuid() != 0)
        QSKIP("switching to the user nobody needs root");
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        QSKIP("setpriv (util-linux) is missing: the test cannot run the command as the user nobody");
    const QString label = test::LabelledDisk::uniqueLabel(QStringLiteral("TVU"));
    test::LabelledDisk disk(label);
    const QString at = disk.mount(QStringLiteral("at"));
    if (at.isEmpty())
        QSKIP("the machine refuses loop mounts of a labelled image (needs root and mkfs.ext4)");
    if (!test::mountTableHolds(at))
        QSKIP(test::g_noMountHolds);
    QFile::setPermissions(disk.folder(), QFileDevice::Permissions(0x7755));
    QVERIFY(write(at + QStringLiteral("/song.mid"), song("Own")));
    QFile::setPermissions(at + QStringLiteral("/song.mid"), QFileDevice::Permissions(0x6644));

    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString catalogue = dir.filePath(QStringLiteral("shared.mdb"));
    QVERIFY(runBounded({"create", catalogue}).exitCode == 0);
    const Run scan = runBounded({"scan", at, "--catalogue", catalogue});
    QVERIFY2(scan.exitCode == 0, scan.err.constData());
    for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
        QFile::setPermissions(dir.filePath(f), QFileDevice::Permissions(0x6666));

    QStringList nobody{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    if (staleCache) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(at).constData(), &st), 0);
        QByteArray device;
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        for (const MountEntry &m : parseMountInfo(table.readAll()))
            if (m.mountPoint == QFile::encodeName(at))
                device = m.source;
        QVERIFY(device.startsWith("/dev/loop"));
        const QString cache = dir.filePath(QStringLiteral("blkid.tab"));
        QVERIFY(write(
            cache, QStringLiteral("<device DEVNO=\"0x%1\" TIME=\"1.1\" LABEL=\"OLDSTICK\" TYPE=\"vfat\">%2</device>\n")
                       .arg(quint64(st.st_dev), 4, 16, QLatin1Char('0'))
                       .arg(QString::fromUtf8(device))
                       .toUtf8()));
        QFile::setPermissions(cache, QFileDevice::Permissions(0x6644));
        nobody = QStringList{"/usr/bin/env", "BLKID_FILE=" + cache} + nobody;
    }
    const Run check = runBounded({"--version"}, 20000, nobody);
    if (!check.ended || check.exitCode != 0)
        QSKIP(qPrintable(QStringLiteral("the user nobody cannot run the built program here (%1)")
                             .arg(QString::fromUtf8(check.err))));
    const Run disks = runBounded({"disks", "--catalogue", catalogue, "--format", "text"}, 20000, nobody);
    QVERIFY(disks.ended);
    QVERIFY2(disks.out.contains((label + QStringLiteral("\t1 songs")).toUtf8()), disks.out + disks.err);
    QVERIFY2(disks.out.contains(("mounted at " + at).toUtf8()), disks.out + disks.err);
    const Run m3u = runBounded({"find", "--catalogue", catalogue, "--format", "m3u"}, 20000, nobody);
    QVERIFY2(m3u.out.contains((at + QStringLiteral("/song.mid")).toUtf8()), m3u.out + m3u.err);
}

void TestCliDisks::volumeRefusedOnANamedDisk_data()
{
    QTest::addColumn<bool>("share");
    QTest::newRow("labelled disk") << false;
    QTest::newRow("network share (named by its source)") << true;
}

// --volume on a disk that has a name of its own is refused, naming that name, and nothing is
// stored under the other name.
void TestCliDisks::volumeRefusedOnANamedDisk()
{
    QFETCH(bool, share);
    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(files));
    std::unique_ptr<test::LabelledDisk> disk;
    std::unique_ptr<test::FuseShare> fuse;
    QString folder, name;
    if (share) {
        name = QStringLiteral("nas:/") + pidName("named");
        folder = dir.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(write(files + QStringLiteral("/a.mid"), song("A")));
        fuse = std::make_unique<test::FuseShare>(files, folder, name, QStringLiteral("sshfs"));
        if (!fuse->mounted())
            QSKIP(qPrintable(fuse->skipReason()));
    } else {
        name = test::LabelledDisk::uniqueLabel(QStringLiteral("TVN"));
        disk = std::make_unique<test::LabelledDisk>(name);
        folder = disk->mount(QStringLiteral("at"));
        if (folder.isEmpty())
            QSKIP("the machine refuses loop mounts of a labelled image (needs root and mkfs.ext4)");
        QVERIFY(write(folder + QStringLiteral("/a.mid"), song("A")));
    }
    if (!test::mountTableHolds(folder))
        QSKIP(test::g_noMountHolds);
    test::TempCatalogue catalogue;
    const Run r = runBounded({"scan", folder, "--catalogue", catalogue.path(), "--volume", "OTHER"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(("'" + name + "'").toUtf8()), r.err.constData());
    const Run found = runBounded({"find", "--catalogue", catalogue.path()});
    QVERIFY2(found.out.isEmpty(), found.out.constData());
}

// A tmpfs has neither label nor UUID: named with --volume, it is that disk for disks and
// playlists, also once it has been unmounted and mounted again; a later scan needs no
// --volume, and another name for it is refused.
void TestCliDisks::givenNameKnownWhenMountedAgain()
{
    QTemporaryDir dir;
    const QString at = dir.filePath(QStringLiteral("ram"));
    const QString name = pidName("TVRAM");
    test::TempCatalogue catalogue;
    {
        test::TmpfsMount ram(at);
        if (!ram.mounted())
            QSKIP(qPrintable(ram.skipReason()));
        if (!test::mountTableHolds(at))
            QSKIP(test::g_noMountHolds);
        QVERIFY(write(at + QStringLiteral("/a.mid"), song("A")));
        const Run scan = runBounded({"scan", at, "--catalogue", catalogue.path(), "--volume", name});
        QVERIFY2(scan.exitCode == 0, scan.err.constData());
    }
    const Run gone = runBounded({"disks", "--catalogue", catalogue.path(), "--format", "text"});
    QVERIFY2(gone.out.contains("not connected"), gone.out.constData());

    test::TmpfsMount again(at);
    QVERIFY(again.mounted());
    QVERIFY(write(at + QStringLiteral("/a.mid"), song("A")));
    const Run disks = runBounded({"disks", "--catalogue", catalogue.path(), "--format", "text"});
    QVERIFY2(disks.out.contains((name + QStringLiteral("\t1 songs")).toUtf8()), disks.out.constData());
    QVERIFY2(disks.out.contains(("mounted at " + at).toUtf8()), disks.out + disks.err);
    const Run m3u = runBounded({"find", "--catalogue", catalogue.path(), "--format", "m3u"});
    QVERIFY2(m3u.out.contains((at + QStringLiteral("/a.mid")).toUtf8()), m3u.out + m3u.err);

    const Run other = runBounded({"scan", at, "--catalogue", catalogue.path(), "--volume", "OTHER"});
    QCOMPARE(other.exitCode, 2);
    QVERIFY2(other.err.contains(("'" + name + "'").toUtf8()), other.err.constData());
    const Run plain = runBounded({"scan", at, "--catalogue", catalogue.path()});
    QVERIFY2(plain.exitCode == 0 && plain.out.contains("already catalogued: 1"), plain.out + plain.err);
}

// The names given to disks stay with the records through compact and through a repair of a
// damaged file.
void TestCliDisks::givenNamesKeptByCompactAndRepair()
{
    test::TempCatalogue catalogue;
    const QHash<QString, QString> given{{QStringLiteral("tmpfs ram /mnt/ram"), QStringLiteral("RAMDISK")}};
    {
        DatabasePtr db = Database::open(catalogue.path());
        QCOMPARE(db->giveVolumeName(given.begin().key(), given.begin().value()), given.begin().value());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        db->BeginTrans();
        for (int i = 0; i < 2000; ++i)
            test::TempCatalogue::addRecord(
                *rs, {{"Title", QStringLiteral("Song %1 ").arg(i) + QString(100, QLatin1Char('t'))},
                      {"LongName", QStringLiteral("/mnt/ram/%1.mid").arg(i)},
                      {"DiskVolume", QStringLiteral("RAMDISK")}});
        db->CommitTrans();
    }
    const QString compacted = catalogue.folder() + QStringLiteral("/compacted.mdb");
    CompactDatabase(catalogue.path(), compacted, QString());
    QCOMPARE(Database::open(compacted, true)->givenVolumeNames(), given);

    {
        QFile f(catalogue.path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() / 2));
        f.write(QByteArray(8192, '\xA5'));
    }
    const test::CliRun repair = test::runCli(
        {QStringLiteral("repair"), QStringLiteral("--catalogue"), catalogue.path()});
    QVERIFY2(repair.exitCode == 0, repair.stdOut + repair.stdErr);
    QVERIFY(checkIntegrity(catalogue.path()));
    QCOMPARE(Database::open(catalogue.path(), true)->givenVolumeNames(), given);
}

QTEST_GUILESS_MAIN(TestCliDisks)
#include "tst_clidisks.moc"
