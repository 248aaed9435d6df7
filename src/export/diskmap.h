#pragma once
// The disks mounted now, by the names the catalogue knows them by: each mounted file system
// named by the same volume lookup as a scan (label, else UUID, ...), so a record's DiskVolume
// says whether its disk is plugged in and where. A name that several mounted file systems
// carry is ambiguous: nobody can say which of them a record means.

#include "platform/volume.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tv {

struct MountedDisk {
    QString name;         // as the volume lookup names it; never empty
    QString mountPoint;   // where its file system's root (or the shortest bind of it) is mounted
    quint64 device = 0;   // major and minor as st_dev has them
};

// The named file systems among mounts, one entry a file system, in mount order. A mount that
// the lookup cannot examine or that has no name is left out.
QList<MountedDisk> NamedDisks(const QList<MountEntry> &mounts, const VolumeLookup &lookup);

class DiskMap {
public:
    // The file systems of this process's mount table, named by volumeLookup().
    static DiskMap current();
    explicit DiskMap(const QList<MountedDisk> &disks);

    bool connected(const QString &name) const { return m_byName.contains(name); }
    bool ambiguous(const QString &name) const { return m_byName.value(name).size() > 1; }
    // Mount points of the file systems carrying name (one unless ambiguous).
    QStringList mountPoints(const QString &name) const;

    // Where the song a record names is now: longName itself where it exists on a disk of that
    // name, else the shortest tail of longName that exists below one of its mount points (a
    // stick mounted elsewhere than when it was scanned). Empty when the disk is not mounted or
    // the file is not found on it.
    QString currentPath(const QString &longName, const QString &diskVolume) const;

private:
    QHash<QString, QList<MountedDisk>> m_byName;
};

}  // namespace tv
