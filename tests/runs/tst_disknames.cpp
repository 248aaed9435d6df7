// The names of disks, one row per kind of file system: images made with the file systems' own
// mkfs tools, probed as files through libblkid, and mounted where the kernel or FUSE can mount
// them here (root and loop devices). Each row gives the name the program gave such a disk
// before libblkid read it ("before": exFAT and NTFS were named by their serial, btrfs, xfs and
// UDF images not at all) and the name it gives now ("after": the label its tools show, else
// its UUID). A disk catalogued under its old name keeps being found by it.

#include "catalogue/database.h"
#include "catalogue/recordset.h"
#include "catalogue/volumenames.h"
#include "export/diskmap.h"
#include "platform/volume.h"

#include "support/clirun.h"
#include "support/mounttable.h"
#include "support/tempcatalogue.h"
#include "support/testmounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QString kUuid = QStringLiteral("01234567-89ab-cdef-0123-456789abcdef");
// In a row: the UUID as the file system's tools show it (blkid), where mkfs cannot be told one.
const QString kShown = QStringLiteral("{shown}");

QString shownUuid(const QString &image)
{
    QProcess blkid;
    blkid.start(QStringLiteral("blkid"), {"-p", "-s", "UUID", "-o", "value", image});
    if (!blkid.waitForFinished(20000))
        return QString();
    return QString::fromUtf8(blkid.readAllStandardOutput()).trimmed();
}

QString filled(const QString &cell, const QString &uuid)
{
    QString out = cell;
    return out.replace(kShown, uuid);
}

// The image of a row in a folder of its own; the reason to skip where it cannot be made.
struct Image {
    QTemporaryDir dir;
    QString path;
    QString skip;
};

void make(Image &img, const QStringList &mkfs, int megabytes)
{
    img.path = img.dir.filePath(QStringLiteral("disk.img"));
    const QString program = mkfs.first();
    if (QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty()) {
        img.skip = program + QStringLiteral(" is missing (see build.sh's packages)");
        return;
    }
    QStringList args = mkfs.mid(1);
    if (megabytes > 0) {
        QFile f(img.path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(megabytes) << 20)) {
            img.skip = QStringLiteral("no room for a sparse image of %1 MiB").arg(megabytes);
            return;
        }
    } else {
        // An ISO 9660 image is made from a folder.
        QDir().mkpath(img.dir.filePath(QStringLiteral("files")));
        QFile song(img.dir.filePath(QStringLiteral("files/a.mid")));
        if (song.open(QIODevice::WriteOnly))
            song.write("MThd");
    }
    for (QString &a : args)
        a.replace(QStringLiteral("%IMG"), img.path)
            .replace(QStringLiteral("%FILES"), img.dir.filePath(QStringLiteral("files")));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        QFAIL(qPrintable(program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAll())));
}

// A catalogue with one song on the disk called name (none where name is empty).
struct Catalogue {
    tv::test::TempCatalogue file;
    tv::DatabasePtr db;
    explicit Catalogue(const QStringList &names)
    {
        db = file.open();
        QStringList seen;
        for (const QString &name : names) {
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen << name;
            tv::test::TempCatalogue::addRecord(
                *db->OpenRecordset(QStringLiteral("tabData")),
                tv::test::TempCatalogue::songRecord(QStringLiteral("song ") + name, name));
        }
    }
};

// Unmounts at. A FUSE disk refuses while its server still holds a file of it (a scan that
// just ended): asked again until it lets go, then detached, so that no mount outlives the test.
void unmount(const QString &at)
{
    for (int i = 0; i < 50; ++i) {
        if (QProcess::execute(QStringLiteral("umount"), {at}) == 0)
            return;
        QThread::msleep(20);
    }
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), at});
}

}  // namespace

class TestDiskNames : public QObject {
    Q_OBJECT
private slots:
    // The disks it mounts are its own: a mount left by an earlier run (a FUSE disk whose
    // unmount came back before its server let go) is not met by the next, and no other program
    // meets the test's labels.
    void initTestCase() { tv::test::privateMounts(); }
    void fileSystems_data();
    void imagesProbedAsFiles();
    void imagesProbedAsFiles_data() { fileSystems_data(); }
    void mountedDisks();
    void mountedDisks_data() { fileSystems_data(); }
    void serialOnlyWhereTheLabelIsNotCatalogued();
    void serialFromTheCacheForAnotherUser();
};

void TestDiskNames::fileSystems_data()
{
    QTest::addColumn<QStringList>("mkfs");  // program and its arguments (%IMG the image)
    QTest::addColumn<int>("megabytes");     // 0: made from a folder (%FILES)
    QTest::addColumn<QString>("fsType");    // as libblkid names it
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("before");  // the name before libblkid named it; empty: none
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("mount");  // mount's arguments (%IMG, %LOOP, %AT); empty: cannot here
    QTest::addColumn<QString>("noMount");    // why not

    const QStringList loop{"-o", "loop", "%IMG", "%AT"};
    const QString noKernel = QStringLiteral(
        "the kernel here has no %1 and its FUSE mount (%2) gives no block device to name it by");
    auto ext = [&](const char *row, const char *mkfs, const QString &label, const QString &before) {
        QStringList args{QString::fromLatin1(mkfs), "-q", "-F", "-U", kUuid};
        if (!label.isEmpty())
            args << "-L" << label;
        QTest::newRow(row) << (args << "%IMG") << 8 << QString::fromLatin1(mkfs).mid(5) << label << kUuid << before
                           << (label.isEmpty() ? kUuid : label) << loop << QString();
    };
    ext("ext2", "mkfs.ext2", "SONGS2", "SONGS2");
    ext("ext3", "mkfs.ext3", "SONGS3", "SONGS3");
    ext("ext4", "mkfs.ext4", "SONGS4", "SONGS4");
    ext("ext4 without label", "mkfs.ext4", QString(), kUuid);
    QTest::newRow("btrfs") << QStringList{"mkfs.btrfs", "-q", "-f", "-L", "BSONGS", "-U", kUuid, "%IMG"} << 128
                           << "btrfs"
                           << "BSONGS" << kUuid << ""
                           << "BSONGS" << loop << QString();
    QTest::newRow("xfs") << QStringList{"mkfs.xfs", "-q", "-f", "-L", "XSONGS", "-m", "uuid=" + kUuid, "%IMG"} << 320
                         << "xfs"
                         << "XSONGS" << kUuid << ""
                         << "XSONGS" << loop << QString();
    const QString fatNoMount = noKernel.arg("vfat", "fusefat");
    QTest::newRow("vfat") << QStringList{"mkfs.vfat", "-n", "STICK", "-i", "1A2B3C4D", "%IMG"} << 16 << "vfat"
                          << "STICK"
                          << "1A2B-3C4D"
                          << "STICK"
                          << "STICK" << QStringList() << fatNoMount;
    QTest::newRow("vfat without label") << QStringList{"mkfs.vfat", "-i", "1A2B3C4D", "%IMG"} << 16 << "vfat"
                                        << ""
                                        << "1A2B-3C4D"
                                        << "1A2B-3C4D"
                                        << "1A2B-3C4D" << QStringList() << fatNoMount;
    // A FUSE mount gets a loop device of its own (%LOOP, losetup): mount's "-o loop" would let
    // the device go while the FUSE server opens it, for another program to take.
    const QStringList exfatMount{"-t", "exfat-fuse", "%LOOP", "%AT"};
    QTest::newRow("exFAT: the serial before, the label now")
        << QStringList{"mkfs.exfat", "-L", "SDXC", "%IMG"} << 16 << "exfat"
        << "SDXC" << kShown << kShown << "SDXC" << exfatMount << QString();
    QTest::newRow("exFAT without label") << QStringList{"mkfs.exfat", "%IMG"} << 16 << "exfat"
                                         << "" << kShown << kShown << kShown << exfatMount << QString();
    const QStringList ntfsMount{"-t", "ntfs-3g", "%LOOP", "%AT"};
    QTest::newRow("NTFS: the serial before, the label now")
        << QStringList{"mkfs.ntfs", "-q", "-F", "-f", "-L", "MUSIK", "%IMG"} << 16 << "ntfs"
        << "MUSIK" << kShown << kShown << "MUSIK" << ntfsMount << QString();
    QTest::newRow("NTFS without label") << QStringList{"mkfs.ntfs", "-q", "-F", "-f", "%IMG"} << 16 << "ntfs"
                                        << "" << kShown << kShown << kShown << ntfsMount << QString();
    QTest::newRow("ISO 9660") << QStringList{"genisoimage", "-quiet", "-V", "MIDI_CD", "-o", "%IMG", "%FILES"} << 0
                              << "iso9660"
                              << "MIDI_CD" << kShown << "MIDI_CD"
                              << "MIDI_CD" << QStringList() << noKernel.arg("iso9660", "fuseiso");
    QTest::newRow("UDF") << QStringList{"mkudffs", "--label=UDFSONGS", "--uuid=0123456789abcdef", "%IMG"} << 16 << "udf"
                         << "UDFSONGS"
                         << "0123456789abcdef"
                         << ""
                         << "UDFSONGS" << QStringList()
                         << QStringLiteral("the kernel here has no udf, and there is no FUSE mount of it");
}

// libblkid reads each image as its tools show it; a catalogue that holds the disk under its old
// name goes on finding it by that name, one that holds neither or both by the new one.
void TestDiskNames::imagesProbedAsFiles()
{
    QFETCH(QStringList, mkfs);
    QFETCH(int, megabytes);
    QFETCH(QString, fsType);
    QFETCH(QString, label);
    QFETCH(QString, uuid);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Image img;
    make(img, mkfs, megabytes);
    if (!img.skip.isEmpty())
        QSKIP(qPrintable(img.skip));
    const QString shown = shownUuid(img.path);
    QVERIFY2(!shown.isEmpty(), "blkid shows no UUID");
    uuid = filled(uuid, shown);
    before = filled(before, shown);
    after = filled(after, shown);

    const tv::ProbedIds ids = tv::probeFileSystem(QFile::encodeName(img.path));
    QCOMPARE(ids.fsType, fsType);
    QCOMPARE(ids.label, label);
    QCOMPARE(ids.uuid, uuid);
    const QString name = !ids.label.isEmpty() ? ids.label : ids.uuid;
    QCOMPARE(name, after);
    const QString serial = tv::serialOf(ids.fsType, ids.label, ids.uuid);
    QCOMPARE(serial, before != after && before == uuid ? uuid : QString());

    const QString kept = before.isEmpty() ? after : before;
    QCOMPARE(tv::knownName(name, serial, tv::cataloguedIn(*Catalogue({before}).db)), kept);
    QCOMPARE(tv::knownName(name, serial, tv::cataloguedIn(*Catalogue({}).db)), after);
    QCOMPARE(tv::knownName(name, serial, tv::cataloguedIn(*Catalogue({before, after}).db)), after);
}

// Mounted from a loop device: the lookup of a path on it, the disks mounted now (through the
// helper that probes the device) and the volume check with a catalogue give the same names.
void TestDiskNames::mountedDisks()
{
    QFETCH(QStringList, mkfs);
    QFETCH(int, megabytes);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, mount);
    QFETCH(QString, noMount);
    if (mount.isEmpty())
        QSKIP(qPrintable(noMount));
    if (::geteuid() != 0)
        QSKIP("mounting an image on a loop device needs root");
    Image img;
    make(img, mkfs, megabytes);
    if (!img.skip.isEmpty())
        QSKIP(qPrintable(img.skip));
    const QString shown = shownUuid(img.path);
    before = filled(before, shown);
    after = filled(after, shown);
    const QString at = QFileInfo(img.dir.path()).canonicalFilePath() + QStringLiteral("/at");
    QVERIFY(QDir().mkpath(at));
    struct Loop {
        QString device;
        ~Loop()
        {
            if (!device.isEmpty())
                QProcess::execute(QStringLiteral("losetup"), {"-d", device});
        }
    } loop;
    if (mount.contains(QStringLiteral("%LOOP"))) {
        QProcess losetup;
        losetup.start(QStringLiteral("losetup"), {"-f", "--show", img.path});
        if (!losetup.waitForFinished(60000) || losetup.exitCode() != 0)
            QSKIP("the machine gives the test no loop device (losetup needs root and /dev/loop-control)");
        loop.device = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
    }
    for (QString &a : mount)
        a.replace(QStringLiteral("%IMG"), img.path)
            .replace(QStringLiteral("%LOOP"), loop.device)
            .replace(QStringLiteral("%AT"), at);
    QProcess m;
    m.setProcessChannelMode(QProcess::MergedChannels);
    m.start(QStringLiteral("mount"), mount);
    if (!m.waitForFinished(60000) || m.exitCode() != 0)
        QSKIP(
            qPrintable(QStringLiteral("the machine refuses this mount: ") + QString::fromUtf8(m.readAll()).trimmed()));
    struct Unmount {
        QString at;
        ~Unmount() { unmount(at); }
    } unmount{at};
    if (!tv::test::mountTableHolds(at))
        QSKIP(tv::test::g_noMountHolds);
    // libblkid's cache still tells of another image that the loop device held before: the
    // device itself, which root may read, goes first.
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(at).constData(), &st) == 0);
    QFile cache(img.dir.filePath(QStringLiteral("blkid.tab")));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write(
        QStringLiteral(
            "<device DEVNO=\"0x%1\" TIME=\"1\" LABEL=\"STALE\" UUID=\"%2\" TYPE=\"ext4\">/dev/loop%3</device>\n")
            .arg(quint64(st.st_dev), 0, 16)
            .arg(kUuid)
            .arg(minor(st.st_dev))
            .toUtf8());
    cache.close();
    const QByteArray oldCache = qgetenv("BLKID_FILE");
    struct RestoreCache {
        QByteArray value;
        ~RestoreCache() { value.isNull() ? qunsetenv("BLKID_FILE") : qputenv("BLKID_FILE", value); }
    } restoreCache{oldCache};
    qputenv("BLKID_FILE", QFile::encodeName(cache.fileName()));

    const tv::VolumeInfo info = tv::lookUpVolume(at);
    QCOMPARE(info.name(), after);
    QCOMPARE(info.mountPoint, at);
    const QString kept = before.isEmpty() ? after : before;
    const Catalogue old({before});
    QCOMPARE(tv::volumeLookup().volumeName(at, tv::cataloguedIn(*old.db)), kept);
    QCOMPARE(tv::volumeLookup().volumeName(at, tv::cataloguedIn(*Catalogue({}).db)), after);

    const tv::DiskMap now = tv::DiskMap::current();
    QVERIFY2(now.connected(after), qPrintable(after));
    QVERIFY(!now.connected(QStringLiteral("STALE")));
    QCOMPARE(now.mountPoints(after), QStringList{at});
    const tv::DiskMap forOld = tv::DiskMap::current({}, tv::cataloguedIn(*old.db));
    QVERIFY2(forOld.connected(kept), qPrintable(kept));
    QCOMPARE(forOld.mountPoints(kept), QStringList{at});

    // The command line's scan of a song catalogued under the old name finds it there.
    QFile song(at + QStringLiteral("/a.mid"));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.write(QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26));
    song.close();
    tv::test::TempCatalogue catalogue;
    tv::test::TempCatalogue::addRecord(
        *catalogue.open()->OpenRecordset(QStringLiteral("tabData")),
        {{QStringLiteral("LongName"), song.fileName()}, {QStringLiteral("DiskVolume"), kept}});
    const tv::test::CliRun scan = tv::test::runCli({"scan", at, "--catalogue", catalogue.path()});
    QVERIFY2(scan.exitCode == 0 && scan.stdOut.contains("already catalogued: 1") && scan.stdOut.contains("added: 0"),
             scan.stdOut + scan.stdErr);
}

// Only exFAT and NTFS were named by their serial while they had a label; another file system's
// UUID never takes the place of its label, and a serial never that of a label the catalogue
// holds.
void TestDiskNames::serialOnlyWhereTheLabelIsNotCatalogued()
{
    QCOMPARE(tv::serialOf(QStringLiteral("exfat"), QStringLiteral("SDXC"), QStringLiteral("7FB9-DAE5")),
             QStringLiteral("7FB9-DAE5"));
    QCOMPARE(tv::serialOf(QStringLiteral("ntfs3"), QStringLiteral("M"), QStringLiteral("0123456789ABCDEF")),
             QStringLiteral("0123456789ABCDEF"));
    QCOMPARE(tv::serialOf(QStringLiteral("exfat"), QString(), QStringLiteral("7FB9-DAE5")), QString());
    QCOMPARE(tv::serialOf(QStringLiteral("vfat"), QStringLiteral("STICK"), QStringLiteral("1A2B-3C4D")), QString());
    QCOMPARE(tv::serialOf(QStringLiteral("ext4"), QStringLiteral("SONGS"), kUuid), QString());
    auto holds = [](const QStringList &names) { return [names](const QString &n) { return names.contains(n); }; };
    QCOMPARE(tv::knownName(QStringLiteral("SDXC"), QStringLiteral("7FB9-DAE5"), holds({"7FB9-DAE5"})),
             QStringLiteral("7FB9-DAE5"));
    QCOMPARE(tv::knownName(QStringLiteral("SDXC"), QStringLiteral("7FB9-DAE5"), holds({"SDXC", "7FB9-DAE5"})),
             QStringLiteral("SDXC"));
    QCOMPARE(tv::knownName(QStringLiteral("SDXC"), QStringLiteral("7FB9-DAE5"), {}), QStringLiteral("SDXC"));
    QCOMPARE(tv::knownName(QStringLiteral("SDXC"), QString(), holds({"7FB9-DAE5"})), QStringLiteral("SDXC"));
}

// A user who may not read the device (nor ask a FUSE file system for its label) learns label,
// serial and type from libblkid's cache: an exFAT card labelled SDXC, catalogued under its
// serial, is found by that serial.
void TestDiskNames::serialFromTheCacheForAnotherUser()
{
    if (::geteuid() != 0)
        QSKIP("mounting the card and switching to the user nobody need root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv (util-linux) is missing: the test cannot run the command as the user nobody");
    Image img;
    make(img, {"mkfs.exfat", "-L", "SDXC", "%IMG"}, 16);
    if (!img.skip.isEmpty())
        QSKIP(qPrintable(img.skip));
    const QString serial = shownUuid(img.path);
    QFile::setPermissions(img.dir.path(), QFileDevice::Permissions(0x7755));
    const QString at = QFileInfo(img.dir.path()).canonicalFilePath() + QStringLiteral("/at");
    QVERIFY(QDir().mkpath(at));
    QProcess losetup;
    losetup.start(QStringLiteral("losetup"), {"-f", "--show", img.path});
    if (!losetup.waitForFinished(60000) || losetup.exitCode() != 0)
        QSKIP("the machine gives the test no loop device (losetup needs root and /dev/loop-control)");
    const QString device = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
    struct Release {
        QString device, at;
        bool mounted = false;
        ~Release()
        {
            if (mounted)
                unmount(at);
            QProcess::execute(QStringLiteral("losetup"), {"-d", device});
        }
    } release{device, at};
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "exfat-fuse", "-o", "allow_other,umask=0", device, at}) != 0)
        QSKIP("the machine refuses the FUSE mount of the card");
    release.mounted = true;
    if (!tv::test::mountTableHolds(at))
        QSKIP(tv::test::g_noMountHolds);
    const QString song = at + QStringLiteral("/a.mid");
    QFile f(song);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26));
    f.close();

    // The cache as blkid(8) run by root writes it.
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(device).constData(), &st) == 0);
    const QString cache = img.dir.filePath(QStringLiteral("blkid.tab"));
    QFile c(cache);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(QStringLiteral("<device DEVNO=\"0x%1\" TIME=\"1\" LABEL=\"SDXC\" UUID=\"%2\" TYPE=\"exfat\">%3</device>\n")
                .arg(quint64(st.st_rdev), 4, 16, QLatin1Char('0'))
                .arg(serial, device)
                .toUtf8());
    c.close();
    QFile::setPermissions(cache, QFileDevice::Permissions(0x6644));

    tv::test::TempCatalogue catalogue;
    tv::test::TempCatalogue::addRecord(*catalogue.open()->OpenRecordset(QStringLiteral("tabData")),
                                       {{QStringLiteral("LongName"), song}, {QStringLiteral("DiskVolume"), serial}});
    QFile::setPermissions(catalogue.folder(), QFileDevice::Permissions(0x7777));
    for (const QString &name : QDir(catalogue.folder()).entryList(QDir::Files))
        QFile::setPermissions(catalogue.folder() + QLatin1Char('/') + name, QFileDevice::Permissions(0x6666));

    auto asNobody = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BLKID_FILE"), cache);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"),
                QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", tv::test::cliPath()} + args);
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), p.readAllStandardOutput() + p.readAllStandardError());
    };
    const auto version = asNobody({"--version"});
    if (version.first != 0)
        QSKIP(qPrintable(QStringLiteral("the user nobody cannot run the built program here (%1)")
                             .arg(QString::fromUtf8(version.second))));
    const auto disks = asNobody({"disks", "--catalogue", catalogue.path(), "--format", "text"});
    QVERIFY2(disks.second.contains((serial + QStringLiteral("\t1 songs")).toUtf8()), disks.second);
    QVERIFY2(disks.second.contains(("mounted at " + at).toUtf8()), disks.second);
}

QTEST_GUILESS_MAIN(TestDiskNames)
#include "tst_disknames.moc"
