/*
 * Turns the process's mount table into a lookup from volume name to mounted file systems, then
 * uses it to find files again. The table is parsed, reduced to one named entry per device number
 * and grouped by name, so file systems sharing a name end up in one list. Path searches go through
 * that list and test the real file system on each call, while the list itself stays as it was
 * built.
 */
#include "diskmap.h"

#include "platform/tverror.h"

#include <QFile>
#include <QFileInfo>

#include <sys/sysmacros.h>

namespace tv {

namespace {

bool isUnder(const QString &path, const QString &mountPoint)
{
    // "/" needs its own case because the boundary test below would look for a second slash at
    // index 1. That test keeps "/mnt/a" from claiming "/mnt/ab/x": the character at index 6 is
    // "b", not "/".
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path.startsWith(mountPoint) && (path.size() == mountPoint.size() || path.at(mountPoint.size()) == QLatin1Char('/'));
}

QString joined(const QString &mountPoint, const QString &tail)
{
    return mountPoint.endsWith(QLatin1Char('/')) ? mountPoint + tail : mountPoint + QLatin1Char('/') + tail;
}

}  // namespace

QList<MountedDisk> NamedDisks(const QList<MountEntry> &mounts, const VolumeLookup &lookup)
{
    // A file system mounted more than once (bind mounts) is one disk: its root's mount, else
    // its shortest mount point, stands for it.
    QList<MountedDisk> out;
    QHash<quint64, qsizetype> byDevice;
    QHash<quint64, bool> rootMount;
    for (const MountEntry &m : mounts) {
        const quint64 dev = quint64(makedev(m.major, m.minor));
        const QString point = QFile::decodeName(m.mountPoint);
        const bool isRoot = m.root == "/";
        const auto seen = byDevice.constFind(dev);
        if (seen != byDevice.constEnd()) {
            MountedDisk &d = out[*seen];
            // A mount of the file system's root beats a bind of a subfolder even when its path is
            // longer; between two of the same kind the shorter path wins, and a tie keeps the
            // earlier one.
            const bool better = (isRoot && !rootMount.value(dev)) || (isRoot == rootMount.value(dev) && point.size() < d.mountPoint.size());
            if (better) {
                d.mountPoint = point;
                rootMount[dev] = isRoot;
            }
            continue;
        }
        QString name;
        try {
            name = lookup.volumeLabel(point);
        } catch (const TvError &) {
            continue;   // a mount this process may not look at
        }
        if (name.isEmpty())
            continue;
        // Recorded only once a name was found, so a device whose first mount was unreadable or
        // unnamed gets another try at its next mount.
        byDevice.insert(dev, out.size());
        rootMount.insert(dev, isRoot);
        out.append(MountedDisk{name, point, dev});
    }
    return out;
}

DiskMap DiskMap::current()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    QByteArray text;
    if (f.open(QIODevice::ReadOnly))
        text = f.readAll();   // a /proc file: read to the end of what read gives
    return DiskMap(NamedDisks(ParseMountInfo(text), volumeLookup()));
}

DiskMap::DiskMap(const QList<MountedDisk> &disks)
{
    for (const MountedDisk &d : disks)
        m_byName[d.name].append(d);
}

QStringList DiskMap::mountPoints(const QString &name) const
{
    QStringList out;
    for (const MountedDisk &d : m_byName.value(name))
        out << d.mountPoint;
    return out;
}

QString DiskMap::currentPath(const QString &longName, const QString &diskVolume) const
{
    const auto disks = m_byName.constFind(diskVolume);
    if (disks == m_byName.constEnd() || longName.isEmpty())
        return QString();
    for (const MountedDisk &d : *disks)
        if (isUnder(longName, d.mountPoint) && QFileInfo(longName).isFile())
            return longName;
    const QStringList parts = longName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString tail;
    // Tails grow from the file name leftwards: "/media/old/Rock/a.mid" is tried as "a.mid", then
    // "Rock/a.mid", then "old/Rock/a.mid", each below every mount point of that name.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        tail = tail.isEmpty() ? parts[i] : parts[i] + QLatin1Char('/') + tail;
        for (const MountedDisk &d : *disks) {
            const QString candidate = joined(d.mountPoint, tail);
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return QString();
}

}  // namespace tv
