#pragma once
// Whether this process's mount table shows a mount that holds a folder. Inside a chroot whose
// root is no mount of its own it shows none, and nothing can tell which disk holds the folder;
// tests of the real disk lookup skip there.

#include "platform/volume.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace tv::test {

inline bool mountTableHolds(const QString &folder)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString path = QFileInfo(folder).canonicalFilePath();
    for (const MountEntry &m : parseMountInfo(f.readAll())) {
        const QString point = QFile::decodeName(m.mountPoint);
        if (point == QLatin1String("/") || path == point || path.startsWith(point + QLatin1Char('/')))
            return true;
    }
    return false;
}

inline const char *g_noMountHolds =
    "no mount of this process's mount table holds the test's folder (a chroot without its own root mount)";

}  // namespace tv::test
