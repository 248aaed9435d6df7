#pragma once
// The disks mounted now, by the names the catalogue knows them by: each mounted file system
// named by the same rule as a scan (label, else UUID, ...), so a record's DiskVolume says
// whether its disk is plugged in and where. A name that several mounted file systems carry is
// ambiguous: nobody can say which of them a record means.
//
// The map is made from the mount table and the block devices alone: no mount is touched to
// make it, so a mount that does not answer (a FUSE or network share whose server is gone)
// holds nobody up. Files are looked at only on the disks records name (currentPath), each
// disk's answer waited for at most kMountAnswerLimit; a disk that does not answer in time
// counts as not at hand from then on (notAnswering).

#include "platform/volume.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace tv {

class MountProbe;

struct MountedDisk {
    QString name;        // as the volume lookup names it; never empty
    QString mountPoint;  // where its file system's root (or the shortest bind of it) is mounted
    quint64 device = 0;  // major and minor as st_dev has them
};

// Names given to disks without a name of their own (kTabVolumeNames): file-system identity
// (FileSystemIds::identity) to name.
using GivenNames = QHash<QString, QString>;

// The name of the file system of a mount entry; empty: unnamed.
using MountNamer = std::function<QString(const MountEntry &)>;

// The named file systems among mounts, one entry a file system (its primary mount, see
// primaryMountOf), in mount order. A mount without a name is left out.
QList<MountedDisk> namedDisks(const QList<MountEntry> &mounts, const MountNamer &name);

class DiskMap {
public:
    // The file systems of this process's mount table, named from the tables (FileSystemIds),
    // else by the names given to them. A block device the tables say nothing of is asked
    // through its mount, all such at once and for at most kMountAnswerLimit. A disk the
    // catalogue knows by its serial keeps that name (knownName, catalogued as cataloguedIn
    // gives it).
    static DiskMap current(const GivenNames &given = {}, const CataloguedName &catalogued = {});
    explicit DiskMap(const QList<MountedDisk> &disks);

    bool connected(const QString &name) const { return m_byName.contains(name); }
    bool ambiguous(const QString &name) const { return m_byName.value(name).size() > 1; }
    // Mount points of the file systems carrying name (one unless ambiguous).
    QStringList mountPoints(const QString &name) const;

    // Where the song a record names is now: longName itself where it exists on a disk of that
    // name, else the shortest tail of longName that exists below one of its mount points (a
    // stick mounted elsewhere than when it was scanned). Empty when the disk is not mounted,
    // does not answer, or the file is not found on it.
    QString currentPath(const QString &longName, const QString &diskVolume) const;

    // currentPath of each (longName, diskVolume), the files of a disk asked about together.
    QStringList currentPaths(const QList<std::pair<QString, QString>> &songs) const;

    // Mount points of the disks that did not answer currentPath in time, in the order met.
    QStringList notAnswering() const;

private:
    struct Answers;
    // The probe of a disk's files, made at its first use.
    std::shared_ptr<MountProbe> probeOf(quint64 device) const;
    QHash<QString, QList<MountedDisk>> m_byName;
    std::shared_ptr<Answers> m_answers;
};

// The text that tells a user a disk did not answer (stderr, the window).
QString notAnsweringText(const QString &mountPoint);

}  // namespace tv
