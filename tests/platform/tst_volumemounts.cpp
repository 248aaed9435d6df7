// Disks without a label of their own: a network share is named by its source, a file system
// in memory stays unnamed; the mount of a path is found by its device where no mount point
// holds the path. Real mounts (a tmpfs, a FUSE share presenting itself as SSHFS) where the
// machine lets the test mount.

#include "platform/volume.h"
#include "support/testmounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Five mounts in the kernel's mountinfo layout: the third field is the device, the fourth the
// folder of that file system which is mounted, the fifth the mount point. Device 8:17 appears
// twice, whole at /media/usb and as its folder /songs at /home/me/songs, so the device number
// alone does not settle which entry is meant.
const QByteArray kMounts = "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
                           "2 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                           "3 1 8:17 /songs /home/me/songs rw - vfat /dev/sdb1 rw\n"
                           "4 1 8:33 /export /srv/cd rw - iso9660 /dev/sr1 ro\n"
                           "5 1 0:51 / /mnt/nas rw - cifs //nas/music rw\n";

}  // namespace

// Qt Test calls a slot ending in _data first and then its namesake once per row, so a column's
// name and type must match the QFETCH that reads it.
class TestVolumeMounts : public QObject {
    Q_OBJECT
private slots:
    void mountByDevice_data();
    void mountByDevice();
    void fileSystemKinds_data();
    void fileSystemKinds();
    void tmpfsHasNoName();
    void fuseShareIsNamedBySource();
    void blkidCacheEntries();
    void namesFromTheTablesAlone_data();
    void namesFromTheTablesAlone();
};

// index is the position in the parsed list, counted from 0, not the mount ID that begins the line:
// mount 2 is index 1. Adding or reordering lines in kMounts shifts these numbers.
void TestVolumeMounts::mountByDevice_data()
{
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("minor");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("index");
    QTest::newRow("device and prefix") << 8u << 17u << QByteArray("/media/usb/a.mid") << 1;
    // Two entries share 8:17, and the mount point that begins the path decides between them:
    // /home/me/songs does, /media/usb does not.
    QTest::newRow("bind mount of the device") << 8u << 17u << QByteArray("/home/me/songs/a.mid") << 2;
    // Neither mount point of 8:17 begins /songs/a.mid, so the entry whose root is / wins over the
    // bind of /songs. The ext4 root at index 0 would match as a prefix but is another device, and
    // the device counts first.
    QTest::newRow("chroot: the device's entry, its point no prefix") << 8u << 17u << QByteArray("/songs/a.mid") << 1;
    // 8:33 is listed once, with root /export; that entry is taken all the same, rather than the
    // matching prefix / at index 0.
    QTest::newRow("chroot: a device mounted below its root only") << 8u << 33u << QByteArray("/a.mid") << 3;
    QTest::newRow("share seen from a chroot") << 0u << 51u << QByteArray("/music/a.mid") << 4;
    // No entry has 0:99, which leaves the mount points: / and /mnt/nas both hold the path, and the
    // longer one gives 4.
    QTest::newRow("device unlisted: the longest prefix") << 0u << 99u << QByteArray("/mnt/nas/a.mid") << 4;
    // /songs is the root field of entry 2, not a mount point, so it must not count as a prefix;
    // only / holds this path.
    QTest::newRow("device unlisted, path under root") << 0u << 99u << QByteArray("/songs/a.mid") << 0;
}

void TestVolumeMounts::mountByDevice()
{
    QFETCH(quint32, major);
    QFETCH(quint32, minor);
    QFETCH(QByteArray, path);
    QFETCH(int, index);
    QCOMPARE(tv::mountIndexFor(tv::parseMountInfo(kMounts), major, minor, path), index);
}

// shareName gets the source alone, without the type, so share is filled for local file systems
// too. The tmpfs row expects "tmpfs" here, while tmpfsHasNoName expects an empty share for a
// mounted one.
void TestVolumeMounts::fileSystemKinds_data()
{
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("memory");
    QTest::addColumn<QString>("share");
    QTest::newRow("nfs") << "nfs"
                         << "nas:/export/music" << true << false << "nas:/export/music";
    // The slash at the end is dropped, so an export written with or without it gets one name.
    QTest::newRow("nfs4, slash at the end") << "nfs4"
                                            << "nas:/export/music/" << true << false << "nas:/export/music";
    // Here the slash is the whole path on the server, so it stays.
    QTest::newRow("nfs4, the server's root") << "nfs4"
                                             << "nas:/" << true << false << "nas:/";
    QTest::newRow("cifs") << "cifs"
                          << "//nas/music" << true << false << "//nas/music";
    QTest::newRow("smb3") << "smb3"
                          << "//nas/Music Box/" << true << false << "//nas/Music Box";
    // The part after the dot tells FUSE types apart: fuse.sshfs is a network type, fuse.bindfs
    // further down is not.
    QTest::newRow("sshfs") << "fuse.sshfs"
                           << "me@nas:/music" << true << false << "me@nas:/music";
    QTest::newRow("tmpfs") << "tmpfs"
                           << "tmpfs" << false << true << "tmpfs";
    QTest::newRow("overlay") << "overlay"
                             << "overlay" << false << false << "overlay";
    QTest::newRow("other FUSE") << "fuse.bindfs"
                                << "/srv/songs" << false << false << "/srv/songs";
    QTest::newRow("ext4") << "ext4"
                          << "/dev/sda1" << false << false << "/dev/sda1";
}

void TestVolumeMounts::fileSystemKinds()
{
    QFETCH(QString, fsType);
    QFETCH(QString, source);
    QFETCH(bool, network);
    QFETCH(bool, memory);
    QFETCH(QString, share);
    QCOMPARE(tv::isNetworkFileSystem(fsType), network);
    QCOMPARE(tv::isMemoryFileSystem(fsType), memory);
    QCOMPARE(tv::shareName(source), share);
}

// A tmpfs has neither label nor a lasting UUID (the kernel makes one up at every mount): the
// disk is unnamed, and the volume check refuses it.
void TestVolumeMounts::tmpfsHasNoName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString at = dir.filePath(QStringLiteral("ram"));
    // Declared after dir and so destroyed before it: the mount object is gone when QTemporaryDir
    // removes the folder around it.
    tv::test::TmpfsMount ram(at);
    if (!ram.mounted())
        QSKIP(qPrintable(ram.skipReason()));
    QFile song(at + QStringLiteral("/a.mid"));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.close();

    const tv::VolumeInfo info = tv::lookUpVolume(song.fileName());
    QCOMPARE(info.fsType, QStringLiteral("tmpfs"));
    // The temporary folder may be reached through a symbolic link, while the kernel lists mount
    // points by their resolved path; hence the canonical form.
    QCOMPARE(info.mountPoint, QFileInfo(at).canonicalFilePath());
    QCOMPARE(info.source, tv::test::TmpfsMount::source());
    QCOMPARE(info.label, QString());
    QCOMPARE(info.uuid, QString());
    QCOMPARE(info.share, QString());
    QCOMPARE(tv::volumeLookup().volumeLabel(song.fileName()), QString());
}

// A real FUSE mount of type fuse.sshfs with source "nas:/music": its folders and files are on
// the disk "nas:/music".
void TestVolumeMounts::fuseShareIsNamedBySource()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("export"));
    // Made canonical because mountPoint is compared with this very string below; folder is never
    // compared and can stay as it is.
    const QString at = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/share");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Rock")));
    QVERIFY(QDir().mkpath(at));
    // Written to the exported folder before the share is set up, then looked up through the mount
    // as Rock/a.mid below at.
    QFile song(folder + QStringLiteral("/Rock/a.mid"));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.write("MThd");
    song.close();
    tv::test::FuseShare share(folder, at, QStringLiteral("nas:/music"), QStringLiteral("sshfs"));
    if (!share.mounted())
        QSKIP(qPrintable(share.skipReason()));

    for (const QString &path : {at, at + QStringLiteral("/Rock"), at + QStringLiteral("/Rock/a.mid")}) {
        const tv::VolumeInfo info = tv::lookUpVolume(path);
        QCOMPARE(info.fsType, QStringLiteral("fuse.sshfs"));
        QCOMPARE(info.mountPoint, at);
        QCOMPARE(info.source, QStringLiteral("nas:/music"));
        QCOMPARE(info.share, QStringLiteral("nas:/music"));
        QCOMPARE(info.name(), QStringLiteral("nas:/music"));
        QCOMPARE(tv::volumeLookup().volumeLabel(path), QStringLiteral("nas:/music"));
    }
}

// libblkid's cache as it writes it: the label, UUID and type of a device any user may read there.
void TestVolumeMounts::blkidCacheEntries()
{
    // DEVNO packs the device number: 0x0811 is major 8 (0x08) and minor 17 (0x11), the 8:17 of a
    // mountinfo line. The second entry has no LABEL, and the last line is no entry.
    const QByteArray text = "<device DEVNO=\"0x0811\" TIME=\"1735689600.123456\" LABEL=\"MUSIC STICK\" "
                            "UUID=\"1A2B-3C4D\" BLOCK_SIZE=\"512\""
                            " TYPE=\"vfat\" PARTUUID=\"0a1b2c3d-01\">/dev/sdb1</device>\n"
                            "<device DEVNO=\"0xfe00\" TIME=\"1735689600.1\" "
                            "UUID=\"0f4c5a6e-1b2c-4d5e-8f90-a1b2c3d4e5f6\" TYPE=\"ext4\">/dev/vda</device>\n"
                            "not a device line\n";
    const QList<tv::BlkidCacheEntry> entries = tv::parseBlkidCache(text);
    // The line that is no device element is skipped and does not spoil the two before it.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].device, quint64(0x0811));
    QCOMPARE(entries[0].devName, QByteArray("/dev/sdb1"));
    QCOMPARE(entries[0].label, QStringLiteral("MUSIC STICK"));
    // Taken from UUID, not from PARTUUID, whose name ends in the same letters.
    QCOMPARE(entries[0].uuid, QStringLiteral("1A2B-3C4D"));
    QCOMPARE(entries[0].fsType, QStringLiteral("vfat"));
    QCOMPARE(entries[1].label, QString());
    QCOMPARE(entries[1].uuid, QStringLiteral("0f4c5a6e-1b2c-4d5e-8f90-a1b2c3d4e5f6"));
}

void TestVolumeMounts::namesFromTheTablesAlone_data()
{
    // entry is a position in the mount list of namesFromTheTablesAlone, counted from 0: 1 is the
    // cifs mount, 2 and 3 are the two mounts of device 0:60.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("identity");
    // A share is named by its source; a file system without a device by type, source and its
    // root's mount point, whichever of its mounts is asked.
    QTest::newRow("network share") << 1 << QStringLiteral("//nas/music")
                                   << QStringLiteral("cifs //nas/music/ /mnt/nas");
    QTest::newRow("tmpfs") << 2 << QString() << QStringLiteral("tmpfs ram /mnt/ram");
    // Entry 3 is mounted at /srv/songs with root /songs. Its identity still ends in /mnt/ram, the
    // mount point of entry 2, which has the same device and root /.
    QTest::newRow("a bind of the tmpfs's folder") << 3 << QString() << QStringLiteral("tmpfs ram /mnt/ram");
}

void TestVolumeMounts::namesFromTheTablesAlone()
{
    QFETCH(int, entry);
    QFETCH(QString, share);
    QFETCH(QString, identity);
    // The cifs source ends in a slash: share drops it, identity keeps the source as listed.
    const QList<tv::MountEntry> mounts = tv::parseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                            "5 1 0:51 / /mnt/nas rw - cifs //nas/music/ rw\n"
                                                            "6 1 0:60 / /mnt/ram rw - tmpfs ram rw\n"
                                                            "7 1 0:60 /songs /srv/songs rw - tmpfs ram rw\n");
    // The whole list goes in along with the entry, since a bind mount's identity comes from
    // another entry of the same device.
    const tv::FileSystemIds ids = tv::fileSystemIdsFromTables(mounts, mounts.at(entry));
    QCOMPARE(ids.share, share);
    QCOMPARE(ids.label, QString());
    QCOMPARE(ids.uuid, QString());
    QCOMPARE(ids.identity, identity);
    // complete holds in all three rows although label and uuid are empty, so empty fields alone do
    // not make the result incomplete.
    QVERIFY(ids.complete);
}

// No window is needed, so the tests run on a QCoreApplication, without a display.
QTEST_GUILESS_MAIN(TestVolumeMounts)
#include "tst_volumemounts.moc"
