#pragma once
// The volume lookup: which disk holds a path, and the text that names that disk in the
// catalogue. A disk is a mounted file system, found from the path itself (the mount of the
// path's device, never the first character of the path). It is named by its file-system label;
// where the file system has none, by its UUID; a network share (NFS, SMB/CIFS, SSHFS) by its
// source, as "//nas/music" or "nas:/export/music"; where there is none of these (tmpfs,
// overlay and the like), the text is empty and the disk counts as unlabelled. Labels and UUIDs travel with a removable disk, so a USB stick keeps its
// name across mounts and mount points.
//
//   QString label = tv::volumeLookup().volumeLabel(path);   // throws TvError
//
// Tests install a double with setVolumeLookup.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace tv {

struct MountEntry;
struct FileSystemIds;

// Whether the catalogue holds songs of a disk of that name (see knownName).
using CataloguedName = std::function<bool(const QString &)>;

class VolumeLookup {
public:
    virtual ~VolumeLookup() = default;
    // The label of the disk that holds path, or its UUID, or a network share's source, or
    // empty when it has none of these.
    // Throws TvError (errorFromErrno) when the path cannot be examined: a disk that is gone or
    // not ready gives 68 or 71, no permission 70, a path that is not there 53 or 76.
    virtual QString volumeLabel(const QString &path) const = 0;
    // As volumeLabel, but a disk the catalogue knows by its serial keeps that name (knownName);
    // catalogued may be empty (then as volumeLabel).
    virtual QString volumeName(const QString &path, const CataloguedName &catalogued) const;
    // What identifies the file system that holds path where it has no name of its own (see
    // FileSystemIds::identity); empty when unknown. Throws TvError as volumeLabel does.
    virtual QString fileSystemIdentity(const QString &path) const;
    // What names the file system an entry of the mount table mounts, for the disks mounted now
    // (mounts is the whole table): the real lookup reads the tables only
    // (fileSystemIdsFromTables) and never touches the mount.
    virtual FileSystemIds mountedIds(const QList<MountEntry> &mounts, const MountEntry &entry) const;
};

// The real lookup unless a test installed another.
const VolumeLookup &volumeLookup();
// Installs l (not owned); nullptr goes back to the real lookup.
void setVolumeLookup(const VolumeLookup *l);

// What the real lookup finds out about the disk of a path.
struct VolumeInfo {
    QString mountPoint;  // where the file system is mounted
    QString fsType;      // "ext4", "vfat", ...
    QString source;      // the mounted device or share ("/dev/sdb1", "server:/music")
    quint64 device = 0;  // the file system's device number (st_dev)
    QString label;       // empty when it has none
    QString uuid;        // empty when it has none (and for a file system in memory)
    QString share;       // a network file system's source ("//nas/music"), else empty
    QString identity;    // as FileSystemIds::identity
    QString serial;      // as FileSystemIds::serial
    // label, else uuid, else share, else empty.
    QString name() const { return !label.isEmpty() ? label : !uuid.isEmpty() ? uuid : share; }
};

// The name of a disk for a catalogue: name, but the disk's serial where the catalogue holds
// songs under the serial and none under name (disks whose labels were not read when they were
// catalogued, see FileSystemIds::serial). catalogued empty: name.
QString knownName(const QString &name, const QString &serial, const CataloguedName &catalogued);

// The real lookup, with everything it found. Throws TvError as volumeLabel does.
VolumeInfo lookUpVolume(const QString &path);

// ---- Pieces of the real lookup, open to tests ----

// One line of /proc/self/mountinfo.
struct MountEntry {
    quint32 major = 0;
    quint32 minor = 0;
    QByteArray root;        // the file system's folder mounted there
    QByteArray mountPoint;  // octal escapes (\040 ...) undone
    QByteArray fsType;
    QByteArray source;
};

// The entries of a mountinfo text; malformed lines are left out.
QList<MountEntry> parseMountInfo(QByteArrayView text);

// The mount that holds a path: among the entries of device major:minor the one with the
// longest mount point that is a prefix of canonicalPath; when none of them is a prefix (a
// chroot, a mount namespace), an entry of that device (the one mounting its root where there is
// one); when no entry has that device, the longest such mount point of any entry. -1 when none
// fits.
int mountIndexFor(const QList<MountEntry> &mounts, quint32 major, quint32 minor, const QByteArray &canonicalPath);

// The mount that stands for a file system mounted more than once (bind mounts): the one that
// mounts its root, else the shortest mount point; -1 when no entry has that device.
int primaryMountOf(const QList<MountEntry> &mounts, quint32 major, quint32 minor);

// What the mount table and the block devices say about the file system of a mount, read
// without touching any file of the mount itself (a mount whose server is gone would hold the
// reader in the kernel): the share of a network file system from its source; label and UUID
// of a block device from udev's /dev/disk/by-label and by-uuid links (readlink), its type from
// udev's database (/run/udev/data). What they do not tell is asked of the file system and the
// device (libblkid, where this user may read the device) through MountProbe
// (platform/mountprobe.h), with a time limit: even a device's first bytes may keep a reader
// waiting on a failing disk. libblkid's cache (BLKID_FILE, else /run/blkid/blkid.tab) stands
// for what those do not answer: it may tell of what a device held before (a loop device set
// up anew), so it comes last.
struct FileSystemIds {
    QString label;
    QString uuid;  // never for a file system in memory
    QString share;
    QString fsType;  // what the device holds, as libblkid names it ("exfat", "ntfs"); else the mount's type
    // exFAT and NTFS were catalogued by their serial (the UUID) before their labels were read:
    // for those with a label, the serial, by which a catalogue may still know them (knownName).
    QString serial;
    // What names the file system where it has none of these, for the names users give such
    // disks: a block device by its stable udev link ("id usb-Maker_Stick_0123-0:0-part1"), a
    // loop device by its backing file ("loop /srv/disk.img"), else by-path ("path pci-...")
    // or, last, its device number ("dev 8:17"); a file system without a block device (tmpfs,
    // FUSE, overlay) by type, source and its primary mount point ("tmpfs ram /mnt/ram").
    QString identity;
    // Whether udev could tell: false for a block device it does not describe, whose file
    // system itself must be asked (MountProbe::askIds, platform/mountprobe.h); label, uuid and
    // fsType then hold what the cache says, for where the answer says nothing.
    bool complete = true;
    QByteArray device;  // the block device ("/dev/sdb1"), empty where there is none
    QString name() const { return !label.isEmpty() ? label : !uuid.isEmpty() ? uuid : share; }
};
// mounts is the whole table (for the primary mount point); entry one of its entries.
FileSystemIds fileSystemIdsFromTables(const QList<MountEntry> &mounts, const MountEntry &entry);

// The entries of libblkid's cache text: device number, label and UUID.
struct BlkidCacheEntry {
    quint64 device = 0;
    QByteArray devName;
    QString label;
    QString uuid;
    QString fsType;
};
QList<BlkidCacheEntry> parseBlkidCache(QByteArrayView text);

// Network file systems, named by their source: nfs, nfs4, cifs, smb3, fuse.sshfs.
bool isNetworkFileSystem(const QString &fsType);
// File systems in memory (tmpfs, ramfs, devtmpfs), whose UUIDs are made anew at every mount.
bool isMemoryFileSystem(const QString &fsType);
// A share's source as its name: blanks around and slashes at the end dropped ("nas:/" stays).
QString shareName(const QString &source);

// A name of /dev/disk/by-label or by-uuid with udev's \xNN escapes undone.
QString decodeUdevName(const QByteArray &name);

// Label, UUID and type of the file system in an image file or a block device, as libblkid
// probes them (every file system it knows: ext2/3/4, btrfs, xfs, vfat, exFAT, NTFS, ISO 9660,
// UDF, ...). Empty texts where it finds none or the path cannot be read (a user may not read
// the disks' devices).
struct ProbedIds {
    QString label;
    QString uuid;
    QString fsType;
};
ProbedIds probeFileSystem(const QByteArray &path);
// The same into plain buffers (NUL-terminated, empty where none), without Qt: for a helper
// process forked from a program with threads. False when the path cannot be probed.
bool probeFileSystemInto(const char *path, char *label, size_t labelSize, char *uuid, size_t uuidSize, char *fsType,
                         size_t typeSize);

// The serial a file system of type fsType was catalogued by before its label was read (see
// FileSystemIds::serial); empty where there is none.
QString serialOf(const QString &fsType, const QString &label, const QString &uuid);

// A 16-byte UUID in its usual text form (lower-case, 8-4-4-4-12); empty for the nil UUID.
QString uuidText(QByteArrayView sixteenBytes);

}  // namespace tv
