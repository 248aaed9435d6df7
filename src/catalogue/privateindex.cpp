/*
 * Decides whether a catalogue needs its index in private memory and words the messages about it.
 * The answer comes from folders remembered while the program runs, or else from the mount table,
 * matched by device number and path.
 */
#include "privateindex.h"

#include "platform/volume.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tv {

namespace {

QSet<QString> &remembered()
{
    // Nothing here removes an entry, so a remembered folder stays remembered until the program
    // ends.
    static QSet<QString> paths;
    return paths;
}

// The catalogue's folder: the program's work files beside it lie on the same file system.
QString key(const QString &path) { return QFileInfo(path).absolutePath(); }

}  // namespace

bool onNetworkFileSystem(const QString &path)
{
    struct stat st {};
    // A file that cannot be examined, or a mount table that cannot be read, counts as not on a
    // network.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<MountEntry> mounts = parseMountInfo(f.readAll());
    // Mount points are listed with links resolved, hence the canonical path; it is empty if the
    // file has vanished since stat, and the given path then serves.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const int i = mountIndexFor(mounts, major(st.st_dev), minor(st.st_dev),
                                QFile::encodeName(canonical.isEmpty() ? path : canonical));
    return i >= 0 && isNetworkFileSystem(QString::fromUtf8(mounts.at(i).fsType));
}

void rememberPrivateIndex(const QString &path) { remembered().insert(key(path)); }

bool needsPrivateIndex(const QString &path)
{
    return remembered().contains(key(path)) || onNetworkFileSystem(QFileInfo(path).absoluteFilePath());
}

bool sharedMemoryFailed(int extendedCode)
{
    // Needs the extended code: plain SQLITE_IOERR matches none of these.
    return extendedCode == SQLITE_IOERR_SHMMAP || extendedCode == SQLITE_IOERR_SHMOPEN
           || extendedCode == SQLITE_IOERR_SHMSIZE || extendedCode == SQLITE_IOERR_SHMLOCK;
}

QString privateIndexNotice(const QString &path)
{
    return QStringLiteral("The catalogue '%1' lies on a network share or a file system without shared memory: "
                          "only this program can use it while it is open.")
        .arg(path);
}

QString inUseText(const QString &path)
{
    return QStringLiteral("The catalogue '%1' is in use by another program.").arg(path);
}

}  // namespace tv
