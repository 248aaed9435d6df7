#pragma once
// The name a test's scan gives the disk of its folder. A disk without a name of its own (a
// tmpfs, the root of many containers) is named on the command line (--volume); one that has a
// name (the usual ext4 with its UUID) refuses --volume, and its own name is what the records
// carry.
//
//   run(QStringList{"scan", dir, "--catalogue", cat} + tv::test::volumeArgs(dir, "TEST"));
//   QCOMPARE(diskOfRecord, tv::test::scanDiskName(dir, "TEST"));

#include "platform/tverror.h"
#include "platform/volume.h"

#include <QString>
#include <QStringList>

namespace tv::test {

inline QString ownDiskName(const QString &folder)
{
    try {
        return lookUpVolume(folder).name();
    } catch (const TvError &) {
        return QString();
    }
}

inline QString scanDiskName(const QString &folder, const QString &wanted)
{
    const QString own = ownDiskName(folder);
    return own.isEmpty() ? wanted : own;
}

inline QStringList volumeArgs(const QString &folder, const QString &wanted)
{
    return ownDiskName(folder).isEmpty() ? QStringList{QStringLiteral("--volume"), wanted} : QStringList();
}

}  // namespace tv::test
