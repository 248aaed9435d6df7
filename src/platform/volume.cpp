#include "volume.h"

#include "fd.h"
#include "fsioctl.h"
#include "tverror.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

#include <blkid/blkid.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tv {

namespace {

class RealVolumeLookup final : public VolumeLookup {
public:
    QString volumeLabel(const QString &path) const override { return lookUpVolume(path).name(); }
    QString volumeName(const QString &path, const CataloguedName &catalogued) const override
    {
        const VolumeInfo info = lookUpVolume(path);
        return knownName(info.name(), info.serial, catalogued);
    }
};

const RealVolumeLookup kReal;
const VolumeLookup *g_lookup = nullptr;

bool sameDevice(const QByteArray &linkPath, dev_t dev, const QByteArray &sourceReal)
{
    struct stat st;
    if (::stat(linkPath.constData(), &st) == 0 && S_ISBLK(st.st_mode) && major(dev) != 0 && st.st_rdev == dev)
        return true;
    if (sourceReal.isEmpty())
        return false;
    char buf[PATH_MAX];
    return ::realpath(linkPath.constData(), buf) && sourceReal == buf;
}

// The udev name in /dev/disk/<kind> that stands for the device, or empty.
QString udevName(const char *kind, dev_t dev, const QByteArray &sourceReal)
{
    const QByteArray folder = QByteArray("/dev/disk/") + kind;
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return QString();
    QString found;
    while (const struct dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        if (sameDevice(folder + '/' + e->d_name, dev, sourceReal)) {
            found = decodeUdevName(QByteArray(e->d_name));
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Label and UUID as the file system of an open file gives them (empty ones stay empty).
void idsThroughFd(int fd, QString *label, QString *uuid)
{
    char text[256] = {};
    if (label->isEmpty() && ::ioctl(fd, FS_IOC_GETFSLABEL, text) == 0) {
        text[255] = '\0';
        *label = QString::fromUtf8(text).trimmed();
    }
    FsUuid2 u{};
    u.len = 16;
    if (uuid->isEmpty() && ::ioctl(fd, FS_IOC_GETFSUUID, &u) == 0 && u.len == 16)
        *uuid = uuidText(QByteArrayView(reinterpret_cast<const char *>(u.uuid), 16));
}

// The kernel's name of a block device ("sdb1", "loop3") from sysfs; empty when unknown.
QByteArray kernelName(dev_t dev)
{
    const QByteArray link = "/sys/dev/block/" + QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0)
        return QByteArray();
    const QByteArray target(buf, n);
    return target.mid(target.lastIndexOf('/') + 1);
}

// The name in /dev/disk/<kind> whose link leads to the device called kernel (readlink only).
QByteArray udevLinkTo(const char *kind, const QByteArray &kernel)
{
    if (kernel.isEmpty())
        return QByteArray();
    const QByteArray folder = QByteArray("/dev/disk/") + kind;
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return QByteArray();
    QList<QByteArray> found;
    while (const struct dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        char buf[PATH_MAX];
        const QByteArray link = folder + '/' + e->d_name;
        const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
        if (n > 0 && QByteArray(buf, n).endsWith('/' + kernel))
            found << QByteArray(e->d_name);
    }
    ::closedir(d);
    // Several links of one kind (by-id: the bus's and the WWN's): the first in name order,
    // so every run picks the same.
    std::sort(found.begin(), found.end());
    return found.value(0);
}

QByteArray blkidCacheText()
{
    const char *env = ::getenv("BLKID_FILE");
    QFile f(QFile::decodeName(env && *env ? QByteArray(env) : QByteArray("/run/blkid/blkid.tab")));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(4 << 20);
}

// The type udev's database gives the file system of a device (readable by every user);
// empty when udev has no record of it.
QString udevFsType(dev_t dev)
{
    QFile f(QStringLiteral("/run/udev/data/b%1:%2").arg(major(dev)).arg(minor(dev)));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : f.read(1 << 20).split('\n'))
        if (line.startsWith("E:ID_FS_TYPE="))
            return QString::fromUtf8(line.mid(13)).trimmed();
    return QString();
}

// What udev tells of a block device, without touching any mount of it (what is known already
// stays).
void udevIds(dev_t dev, const QByteArray &kernel, QString *label, QString *uuid, QString *fsType)
{
    if (label->isEmpty())
        *label = decodeUdevName(udevLinkTo("by-label", kernel));
    if (uuid->isEmpty())
        *uuid = decodeUdevName(udevLinkTo("by-uuid", kernel));
    if (fsType->isEmpty())
        *fsType = udevFsType(dev);
}

// What libblkid's cache last found on a block device: where neither label nor UUID is known
// yet, those; a type where none is known. The cache may be older than what the device holds
// now (a loop device set up anew), so the device itself, where it can be read, goes first.
void cachedIds(dev_t dev, const QByteArray &kernel, QString *label, QString *uuid, QString *fsType)
{
    const QByteArray devPath = "/dev/" + kernel;
    for (const BlkidCacheEntry &e : parseBlkidCache(blkidCacheText())) {
        if (e.device == quint64(dev) || (!kernel.isEmpty() && e.devName == devPath)) {
            if (label->isEmpty() && uuid->isEmpty()) {
                *label = e.label;
                *uuid = e.uuid;
            }
            if (fsType->isEmpty())
                *fsType = e.fsType;
            return;
        }
    }
}

bool readable(const QByteArray &device) { return !device.isEmpty() && ::access(device.constData(), R_OK) == 0; }

// fuseblk (ntfs-3g, exfat-fuse) says nothing of what the device holds.
QString typeOfMount(const QString &mountType) { return mountType == QLatin1String("fuseblk") ? QString() : mountType; }

// The block device a mount entry stands on: its device number, or (btrfs and others whose
// st_dev is anonymous) the device its source names; 0 when there is none.
dev_t blockDeviceOf(const MountEntry &m)
{
    if (m.major != 0)
        return makedev(m.major, m.minor);
    struct stat st;
    if (m.source.startsWith("/dev/") && ::stat(m.source.constData(), &st) == 0 && S_ISBLK(st.st_mode))
        return st.st_rdev;
    return 0;
}

QString identityOf(const QList<MountEntry> &mounts, const MountEntry &m, dev_t block, const QByteArray &kernel)
{
    const QString fsType = QString::fromUtf8(m.fsType);
    if (block == 0 || isMemoryFileSystem(fsType) || isNetworkFileSystem(fsType)) {
        const int primary = primaryMountOf(mounts, m.major, m.minor);
        const QByteArray point = primary >= 0 ? mounts.at(primary).mountPoint : m.mountPoint;
        return fsType + QLatin1Char(' ') + QFile::decodeName(m.source) + QLatin1Char(' ') + QFile::decodeName(point);
    }
    if (const QByteArray id = udevLinkTo("by-id", kernel); !id.isEmpty())
        return QStringLiteral("id ") + decodeUdevName(id);
    if (!kernel.isEmpty()) {
        QFile backing(QStringLiteral("/sys/block/%1/loop/backing_file").arg(QString::fromUtf8(kernel)));
        if (backing.open(QIODevice::ReadOnly)) {
            const QByteArray file = backing.readAll().trimmed();
            if (!file.isEmpty())
                return QStringLiteral("loop ") + QFile::decodeName(file);
        }
    }
    if (const QByteArray path = udevLinkTo("by-path", kernel); !path.isEmpty())
        return QStringLiteral("path ") + decodeUdevName(path);
    return QStringLiteral("dev %1:%2").arg(major(block)).arg(minor(block));
}

QByteArray unescapeOctal(QByteArrayView f)
{
    QByteArray out;
    out.reserve(f.size());
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == '\\' && i + 3 < f.size()) {
            const char a = f[i + 1], b = f[i + 2], c = f[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.append(char(((a - '0') << 6) | ((b - '0') << 3) | (c - '0')));
                i += 3;
                continue;
            }
        }
        out.append(f[i]);
    }
    return out;
}

bool isPrefixPath(const QByteArray &mountPoint, const QByteArray &path)
{
    if (mountPoint == "/")
        return path.startsWith('/');
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == '/');
}

}  // namespace

QString VolumeLookup::volumeName(const QString &path, const CataloguedName &) const { return volumeLabel(path); }

QString knownName(const QString &name, const QString &serial, const CataloguedName &catalogued)
{
    if (serial.isEmpty() || serial == name || !catalogued)
        return name;
    return !catalogued(name) && catalogued(serial) ? serial : name;
}

QString serialOf(const QString &fsType, const QString &label, const QString &uuid)
{
    static const QStringList types = {QStringLiteral("exfat"), QStringLiteral("ntfs"), QStringLiteral("ntfs3")};
    return !label.isEmpty() && types.contains(fsType) ? uuid : QString();
}

bool probeFileSystemInto(const char *path, char *label, size_t labelSize, char *uuid, size_t uuidSize, char *fsType,
                         size_t typeSize)
{
    label[0] = uuid[0] = fsType[0] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    blkid_probe probe = nullptr;
    if (::fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)))
        probe = blkid_new_probe();
    bool found = false;
    if (probe && blkid_probe_set_device(probe, fd, 0, 0) == 0) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
        blkid_probe_enable_partitions(probe, 0);
        found = blkid_do_safeprobe(probe) == 0;
        const struct {
            const char *name;
            char *out;
            size_t size;
        } values[] = {{"LABEL", label, labelSize}, {"UUID", uuid, uuidSize}, {"TYPE", fsType, typeSize}};
        for (const auto &v : values) {
            const char *data = nullptr;
            size_t len = 0;
            if (found && blkid_probe_lookup_value(probe, v.name, &data, &len) == 0 && data) {
                const size_t n = std::min(::strnlen(data, len), v.size - 1);
                std::memcpy(v.out, data, n);
                v.out[n] = '\0';
            }
        }
    }
    if (probe)
        blkid_free_probe(probe);
    ::close(fd);
    return found;
}

ProbedIds probeFileSystem(const QByteArray &path)
{
    char label[256], uuid[64], fsType[32];
    ProbedIds ids;
    if (!probeFileSystemInto(path.constData(), label, sizeof label, uuid, sizeof uuid, fsType, sizeof fsType))
        return ids;
    ids.label = QString::fromUtf8(label).trimmed();
    ids.uuid = QString::fromUtf8(uuid);
    ids.fsType = QString::fromUtf8(fsType);
    return ids;
}

QString VolumeLookup::fileSystemIdentity(const QString &path) const { return lookUpVolume(path).identity; }

FileSystemIds VolumeLookup::mountedIds(const QList<MountEntry> &mounts, const MountEntry &entry) const
{
    return fileSystemIdsFromTables(mounts, entry);
}

const VolumeLookup &volumeLookup() { return g_lookup ? *g_lookup : kReal; }

void setVolumeLookup(const VolumeLookup *l) { g_lookup = l; }

QList<MountEntry> parseMountInfo(QByteArrayView text)
{
    QList<MountEntry> out;
    const QByteArray all = text.toByteArray();
    for (const QByteArray &line : all.split('\n')) {
        // id parent major:minor root mountpoint options [optional fields...] - fstype source ...
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf(QByteArray("-"));
        if (f.size() < 5 || dash < 6 || dash + 2 >= f.size())
            continue;
        const QList<QByteArray> mm = f.at(2).split(':');
        bool ok1 = false, ok2 = false;
        MountEntry e;
        if (mm.size() == 2) {
            e.major = mm.at(0).toUInt(&ok1);
            e.minor = mm.at(1).toUInt(&ok2);
        }
        if (!ok1 || !ok2)
            continue;
        e.root = unescapeOctal(f.at(3));
        e.mountPoint = unescapeOctal(f.at(4));
        e.fsType = unescapeOctal(f.at(dash + 1));
        e.source = unescapeOctal(f.at(dash + 2));
        out.append(e);
    }
    return out;
}

int mountIndexFor(const QList<MountEntry> &mounts, quint32 maj, quint32 min, const QByteArray &canonicalPath)
{
    // Best first: the device's entry whose mount point holds the path; any entry of the device
    // (a chroot or a namespace hides the mount point that would hold it); the longest mount
    // point that holds the path (a file system whose st_dev is not the one its entry lists).
    int onDevice = -1, deviceOnly = -1, bestAny = -1;
    for (int i = 0; i < mounts.size(); ++i) {
        const MountEntry &m = mounts.at(i);
        const bool sameDevice = m.major == maj && m.minor == min;
        if (sameDevice && (deviceOnly < 0 || (m.root == "/" && mounts.at(deviceOnly).root != "/")))
            deviceOnly = i;
        if (!isPrefixPath(m.mountPoint, canonicalPath))
            continue;
        // Later entries mounted over earlier ones at the same point win (>=).
        if (bestAny < 0 || m.mountPoint.size() >= mounts.at(bestAny).mountPoint.size())
            bestAny = i;
        if (sameDevice && (onDevice < 0 || m.mountPoint.size() >= mounts.at(onDevice).mountPoint.size()))
            onDevice = i;
    }
    return onDevice >= 0 ? onDevice : deviceOnly >= 0 ? deviceOnly : bestAny;
}

int primaryMountOf(const QList<MountEntry> &mounts, quint32 maj, quint32 min)
{
    int best = -1;
    for (int i = 0; i < mounts.size(); ++i) {
        const MountEntry &m = mounts.at(i);
        if (m.major != maj || m.minor != min)
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const MountEntry &b = mounts.at(best);
        const bool root = m.root == "/", bestRoot = b.root == "/";
        if ((root && !bestRoot) || (root == bestRoot && m.mountPoint.size() < b.mountPoint.size()))
            best = i;
    }
    return best;
}

FileSystemIds fileSystemIdsFromTables(const QList<MountEntry> &mounts, const MountEntry &m)
{
    FileSystemIds ids;
    const QString fsType = QString::fromUtf8(m.fsType);
    const dev_t block = blockDeviceOf(m);
    const QByteArray kernel = block ? kernelName(block) : QByteArray();
    ids.identity = identityOf(mounts, m, block, kernel);
    if (isNetworkFileSystem(fsType)) {
        ids.share = shareName(QFile::decodeName(m.source));
        return ids;
    }
    if (block == 0 || isMemoryFileSystem(fsType))
        return ids;  // a file system in memory or without a device of its own has no name
    udevIds(block, kernel, &ids.label, &ids.uuid, &ids.fsType);
    if (!kernel.isEmpty())
        ids.device = "/dev/" + kernel;
    // What udev does not tell is asked of the file system and probed on its device where this
    // user may read it (MountProbe); libblkid's cache stands only for what they do not answer,
    // for it may be older than what the device holds now (a loop device set up anew). A device
    // whose type nobody told (a fuseblk mount) is asked too: its serial may name it.
    ids.complete = (!ids.label.isEmpty() || !ids.uuid.isEmpty())
                   && !(ids.fsType.isEmpty() && typeOfMount(fsType).isEmpty());
    cachedIds(block, kernel, &ids.label, &ids.uuid, &ids.fsType);
    if (ids.fsType.isEmpty())
        ids.fsType = typeOfMount(fsType);
    ids.serial = serialOf(ids.fsType, ids.label, ids.uuid);
    return ids;
}

QList<BlkidCacheEntry> parseBlkidCache(QByteArrayView text)
{
    // <device DEVNO="0x0811" TIME="..." LABEL="STICK" UUID="..." TYPE="vfat">/dev/sdb1</device>
    QList<BlkidCacheEntry> out;
    const QByteArray all = text.toByteArray();
    for (const QByteArray &raw : all.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("<device ") || !line.endsWith("</device>"))
            continue;
        const qsizetype close = line.indexOf('>');
        if (close < 0)
            continue;
        BlkidCacheEntry e;
        e.devName = line.mid(close + 1, line.size() - close - 1 - int(qstrlen("</device>")));
        const QByteArray attrs = line.mid(8, close - 8);
        for (qsizetype at = 0; at < attrs.size();) {
            const qsizetype eq = attrs.indexOf("=\"", at);
            if (eq < 0)
                break;
            const qsizetype end = attrs.indexOf('"', eq + 2);
            if (end < 0)
                break;
            const QByteArray key = attrs.mid(at, eq - at).trimmed();
            const QByteArray value = attrs.mid(eq + 2, end - eq - 2);
            if (key == "DEVNO")
                e.device = value.toULongLong(nullptr, 0);
            else if (key == "LABEL")
                e.label = QString::fromUtf8(value);
            else if (key == "UUID")
                e.uuid = QString::fromUtf8(value);
            else if (key == "TYPE")
                e.fsType = QString::fromUtf8(value);
            at = end + 1;
        }
        out.append(e);
    }
    return out;
}

bool isMemoryFileSystem(const QString &fsType)
{
    static const QStringList types = {QStringLiteral("tmpfs"), QStringLiteral("ramfs"), QStringLiteral("devtmpfs")};
    return types.contains(fsType);
}

bool isNetworkFileSystem(const QString &fsType)
{
    static const QStringList types = {QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
                                      QStringLiteral("smb3"), QStringLiteral("fuse.sshfs")};
    return types.contains(fsType);
}

QString shareName(const QString &source)
{
    QString s = source.trimmed();
    // "//nas/music/" and "//nas/music" are one share; "nas:/" keeps its slash.
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')) && s.at(s.size() - 2) != QLatin1Char(':'))
        s.chop(1);
    return s;
}

QString decodeUdevName(const QByteArray &name)
{
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == '\\' && i + 3 < name.size() && name.at(i + 1) == 'x') {
            bool ok = false;
            const int v = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(name.at(i));
    }
    return QString::fromUtf8(out);
}

QString uuidText(QByteArrayView b)
{
    if (b.size() != 16)
        return QString();
    bool nil = true;
    for (char c : b)
        nil = nil && c == 0;
    if (nil)
        return QString();
    const QByteArray hex = QByteArray(b.data(), 16).toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20));
}

VolumeInfo lookUpVolume(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        throw errorFromErrno(ENOENT);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        throw errorFromErrno(errno);
    char real[PATH_MAX];
    const QByteArray canonical = ::realpath(native.constData(), real) ? QByteArray(real) : native;

    VolumeInfo info;
    info.device = quint64(st.st_dev);

    QFile mi(QStringLiteral("/proc/self/mountinfo"));
    QList<MountEntry> mounts;
    if (mi.open(QIODevice::ReadOnly))
        mounts = parseMountInfo(mi.readAll());
    const int m = mountIndexFor(mounts, major(st.st_dev), minor(st.st_dev), canonical);
    QByteArray sourceReal;
    dev_t block = 0;
    QByteArray kernel;
    if (m >= 0) {
        const MountEntry &e = mounts.at(m);
        block = blockDeviceOf(e);
        kernel = block ? kernelName(block) : QByteArray();
        info.identity = identityOf(mounts, e, block, kernel);
        info.mountPoint = QFile::decodeName(e.mountPoint);
        info.fsType = QString::fromUtf8(e.fsType);
        info.source = QFile::decodeName(e.source);
        if (e.source.startsWith('/') && ::realpath(e.source.constData(), real))
            sourceReal = real;
    }

    // The file system itself, through the path (works without access to the device).
    {
        const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
        Fd fd(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) ? ::open(native.constData(), flags) : -1);
        if (fd.get() >= 0) {
            idsThroughFd(fd.get(), &info.label, &info.uuid);
        } else if (errno == EIO || errno == ENOMEDIUM || errno == ENXIO || errno == ENODEV) {
            throw errorFromErrno(errno);
        }
    }
    // A file system in memory is made anew at every mount, and so is the UUID the kernel
    // gives it: it names no disk.
    if (isMemoryFileSystem(info.fsType))
        info.uuid.clear();
    // A network share is named by where it comes from, as the server and its export or share.
    if (isNetworkFileSystem(info.fsType)) {
        info.share = shareName(info.source);
        return info;
    }
    // udev's names of the device.
    if (info.label.isEmpty())
        info.label = udevName("by-label", st.st_dev, sourceReal);
    if (info.uuid.isEmpty() && !isMemoryFileSystem(info.fsType))
        info.uuid = udevName("by-uuid", st.st_dev, sourceReal);
    QString contents;  // what the device holds, as libblkid names it
    const bool onDevice = block != 0 && !isMemoryFileSystem(info.fsType);
    if (onDevice)
        udevIds(block, kernel, &info.label, &info.uuid, &contents);
    // The device itself, where the user may read it (a disk image, or root); else libblkid's
    // cache.
    const QByteArray device = !sourceReal.isEmpty() ? sourceReal : !kernel.isEmpty() ? "/dev/" + kernel : QByteArray();
    if (onDevice && ((info.label.isEmpty() && info.uuid.isEmpty()) || contents.isEmpty()) && readable(device)) {
        const ProbedIds probed = probeFileSystem(device);
        if (info.label.isEmpty() && info.uuid.isEmpty()) {
            info.label = probed.label;
            info.uuid = probed.uuid;
        }
        if (contents.isEmpty())
            contents = probed.fsType;
    }
    if (onDevice)
        cachedIds(block, kernel, &info.label, &info.uuid, &contents);
    if (contents.isEmpty())
        contents = typeOfMount(info.fsType);
    info.serial = serialOf(contents, info.label, info.uuid);
    return info;
}

}  // namespace tv
