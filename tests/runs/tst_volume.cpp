// The volume lookup and the volume check: mount table and udev names read correctly (each kind
// of file system's names: tst_disknames); the real lookup finds the mount of a real folder;
// CheckDiskVolume's three outcomes with a lookup double.

#include "app/scriptedprompts.h"
#include "app/sharedvalues.h"
#include "midi/volumecheck.h"
#include "platform/tverror.h"
#include "platform/volume.h"

#include "support/appsandbox.h"
#include "support/fakevolumelookup.h"
#include "support/mounttable.h"

#include <QtTest>

using tv::test::AppSandbox;
using tv::test::FakeVolumeLookup;

// The tests climb from pure parsing to the whole check. Mount lines, the choice of a mount and
// udev names are tested on fixed text; the lookup then runs against the machine's own mount table;
// last, CheckDiskVolume runs with a lookup double and scripted prompts. That function takes its
// path from shared().sSearchPath and leaves its result in bVolumeOK and sDiskVolume, so these
// tests set and read the shared values around each call.
class TestVolume : public QObject {
    Q_OBJECT
private slots:
    void mountInfoLines();
    void mountForPath_data();
    void mountForPath();
    void udevNames_data();
    void udevNames();
    void realLookupFindsTheMountOfAFolder();
    void realLookupOfMissingPathThrows();
    void checkDiskVolume_data();
    void checkDiskVolume();
    void failedCheckKeepsLastGoodLabel();
};

// The second line has two optional fields before the lone "-" and the others have none, so file
// system type and source must be found from the "-" and not by counting from the left.
void TestVolume::mountInfoLines()
{
    const QByteArray text =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 8:17 / /media/me/MY\\040SONGS rw,nosuid shared:7 master:1 - vfat /dev/sdb1 rw,uid=1000\n"
        "garbage line\n"
        "41 28 0:45 /sub /srv/share rw - nfs4 server:/music rw\n";
    const QList<tv::MountEntry> m = tv::parseMountInfo(text);
    // Four lines go in and three entries come out: a line that cannot be read is dropped without
    // ending the parse, and the entry after it moves up to index 2.
    QCOMPARE(m.size(), 3);
    QCOMPARE(m[0].major, 254u);
    QCOMPARE(m[0].mountPoint, QByteArray("/"));
    QCOMPARE(m[1].mountPoint, QByteArray("/media/me/MY SONGS"));  // octal escape undone
    QCOMPARE(m[1].fsType, QByteArray("vfat"));                    // after the optional fields
    QCOMPARE(m[1].source, QByteArray("/dev/sdb1"));
    // The device is written major:minor, so 8:17 gives major 8 and minor 17. The u suffix matches
    // the unsigned fields, since QCOMPARE wants the same type on both sides.
    QCOMPARE(m[1].minor, 17u);
    // The root field is the part of the file system that is mounted, which is not the mount point
    // beside it, /srv/share.
    QCOMPARE(m[2].root, QByteArray("/sub"));
    QCOMPARE(m[2].source, QByteArray("server:/music"));
}

// The index is the place of the expected line in the table that mountForPath() parses, counted
// from 0.
void TestVolume::mountForPath_data()
{
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("minor");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("index");
    QTest::newRow("root file system") << 254u << 0u << QByteArray("/home/me/a.mid") << 0;
    QTest::newRow("stick") << 8u << 17u << QByteArray("/media/usb/songs/a.mid") << 1;
    QTest::newRow("mount point itself") << 8u << 17u << QByteArray("/media/usb") << 1;
    // "/media/usb2" begins with the text "/media/usb", but the next character is "2" and not a
    // slash, so the path belongs to the root mount.
    QTest::newRow("name sharing the prefix is not below it") << 254u << 0u << QByteArray("/media/usb2/a.mid") << 0;
    // No line has device 9:9, so the path alone decides. Both "/" and "/media/usb" hold the file,
    // and the longer one wins.
    QTest::newRow("device unknown: longest mount point") << 9u << 9u << QByteArray("/media/usb/a.mid") << 1;
    QTest::newRow("stacked mount: the later one") << 8u << 33u << QByteArray("/media/cd/a.mid") << 3;
}

void TestVolume::mountForPath()
{
    // QFETCH needs the very type the column was declared with, so the device numbers stay quint32
    // here as in the data function.
    QFETCH(quint32, major);
    QFETCH(quint32, minor);
    QFETCH(QByteArray, path);
    QFETCH(int, index);
    const QList<tv::MountEntry> m = tv::parseMountInfo("1 0 254:0 / / rw - ext4 /dev/vda rw\n"
                                                       "2 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                                                       "3 1 8:32 / /media/cd rw - iso9660 /dev/sr0 ro\n"
                                                       "4 1 8:33 / /media/cd rw - iso9660 /dev/sr1 ro\n");
    QCOMPARE(tv::mountIndexFor(m, major, minor, path), index);
}

// The doubled backslashes are C++ spelling: the name under test holds one backslash, an x and two
// hex digits. \x20 is a blank and \x2f a slash.
void TestVolume::udevNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("MUSIC1") << QStringLiteral("MUSIC1");
    QTest::newRow("blank") << QByteArray("MY\\x20SONGS") << QStringLiteral("MY SONGS");
    QTest::newRow("slash") << QByteArray("A\\x2fB") << QStringLiteral("A/B");
    // Two escapes make one letter: the bytes c3 and bc have to be put back first and read as UTF-8
    // together, since neither is a character alone.
    QTest::newRow("umlaut bytes") << QByteArray("M\\xc3\\xbcsik") << QStringLiteral("Müsik");
    // No x follows this backslash, so it is no escape and stays in the name.
    QTest::newRow("lone backslash") << QByteArray("A\\B") << QStringLiteral("A\\B");
}

void TestVolume::udevNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QCOMPARE(tv::decodeUdevName(name), text);
}

void TestVolume::realLookupFindsTheMountOfAFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // In some environments the mount table does not list what holds the temporary folder; the test
    // is then skipped, not failed.
    if (!tv::test::mountTableHolds(dir.path()))
        QSKIP(tv::test::g_noMountHolds);
    const tv::VolumeInfo info = tv::lookUpVolume(dir.path());
    QVERIFY(!info.mountPoint.isEmpty());
    // The mount table holds resolved paths, while the temporary folder may be reached through a
    // symbolic link, so the real path is compared.
    const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
    // The root mount is a case of its own: "/" with a slash added would be "//", which no
    // canonical path begins with. The added slash keeps /media/usb from matching /media/usb2.
    QVERIFY2(info.mountPoint == QLatin1String("/") || canonical.startsWith(info.mountPoint + QLatin1Char('/')),
             qPrintable(info.mountPoint));
    QVERIFY(!info.fsType.isEmpty());
    // The same answer through the interface, for a file as for its folder.
    QFile f(dir.filePath(QStringLiteral("a.mid")));
    // The file must exist before it is looked up, because a missing path throws, as the next test
    // shows.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(tv::volumeLookup().volumeLabel(f.fileName()), info.name());
}

void TestVolume::realLookupOfMissingPathThrows()
{
    QTemporaryDir dir;
    try {
        // Neither the file nor its folder "gone" was ever made, so the lookup cannot fall back on
        // a parent one level up.
        tv::lookUpVolume(dir.filePath(QStringLiteral("gone/a.mid")));
        QFAIL("no error");
    } catch (const tv::TvError &e) {
        QCOMPARE(e.number(), tv::err::kFileNotFound);
    }
}

// Error 0 means that the lookup answers with the label; any other number is the error it raises.
// In the first row message and icon are fillers, because checkDiskVolume() returns before it reads
// them.
void TestVolume::checkDiskVolume_data()
{
    QTest::addColumn<int>("error");  // 0: the label below
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::newRow("label") << 0 << "MUSIC1" << true << "" << 0;
    // An empty label is not a lookup error, yet the check fails, with a message and an icon of its
    // own.
    QTest::newRow("no label") << 0 << "" << false << tv::kNoVolumeMessage << int(tv::Icon::Exclamation);
    QTest::newRow("device gone (68)") << 68 << "" << false << "Drive not ready" << int(tv::Icon::Critical);
    QTest::newRow("no permission (70)") << 70 << "" << false << "Drive not ready" << int(tv::Icon::Critical);
    QTest::newRow("not ready (71)") << 71 << "" << false << "Drive not ready" << int(tv::Icon::Critical);
    // A number outside 68, 70 and 71 gets the general form: the error text with the place in
    // brackets, and no icon.
    QTest::newRow("other error") << 53 << "" << false
                                 << "Volume lookup failed( modTuneVault.(Allgemein)_CheckDiskVolume)"
                                 << int(tv::Icon::None);
}

void TestVolume::checkDiskVolume()
{
    QFETCH(int, error);
    QFETCH(QString, label);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(int, icon);
    // The sandbox and both doubles must stand before the call, since CheckDiskVolume takes no
    // arguments and finds them by itself.
    AppSandbox sandbox;
    tv::ScriptedPrompts prompts;
    FakeVolumeLookup vols;
    if (error)
        vols.setError(QStringLiteral("/disk"), error);
    else
        vols.setLabel(QStringLiteral("/disk"), label);
    tv::shared().sSearchPath = QStringLiteral("/disk/songs");
    tv::CheckDiskVolume();
    // The double was set up for "/disk" and answers for folders below it. The whole search path is
    // passed on, and it is asked about once.
    QCOMPARE(vols.asked(), QStringList{QStringLiteral("/disk/songs")});
    QCOMPARE(tv::shared().bVolumeOK, ok);
    if (ok) {
        QCOMPARE(tv::shared().sDiskVolume, label);
        QCOMPARE(prompts.count(), 0);
        return;
    }
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().text, message);
    // Compared as int because the data column is declared as int.
    QCOMPARE(int(prompts.last().icon), icon);
    QCOMPARE(prompts.last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(prompts.last().buttons, tv::Buttons::OK);
}

// The first check succeeds with GOOD and the second finds no label. Only bVolumeOK tells them
// apart afterwards, so code must look at it before it uses sDiskVolume.
void TestVolume::failedCheckKeepsLastGoodLabel()
{
    AppSandbox sandbox;
    tv::ScriptedPrompts prompts;
    FakeVolumeLookup vols;
    vols.setLabel(QStringLiteral("/a"), QStringLiteral("GOOD"));
    vols.setLabel(QStringLiteral("/b"), QString());
    tv::shared().sSearchPath = QStringLiteral("/a/x.mid");
    tv::CheckDiskVolume();
    QVERIFY(tv::shared().bVolumeOK);
    tv::shared().sSearchPath = QStringLiteral("/b/y.mid");
    tv::CheckDiskVolume();
    QVERIFY(!tv::shared().bVolumeOK);
    QCOMPARE(tv::shared().sDiskVolume, QStringLiteral("GOOD"));
}

// No widget is made here and the prompts are scripted, so a core application without a display is
// enough.
QTEST_GUILESS_MAIN(TestVolume)
#include "tst_volume.moc"
