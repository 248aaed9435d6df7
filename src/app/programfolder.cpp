/*
 * Works out where the catalogue and the log live from two folders, the user's data folder and the
 * executable's, each of which a file-wide override can replace. Paths are computed afresh on each
 * call, so a changed override takes effect at once. Existing files are judged by stat, which
 * follows symbolic links, so a link to a regular file counts as one.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace tv {

namespace {
QString g_folderOverride;
QString g_exeOverride;
constexpr auto kCatalogueName = "tuneVAULT.mdb";
constexpr auto kLogName = "tuneVAULT.log";
}  // namespace

QString programFolder()
{
    // An override is cleaned but not created; only the real folder below is made on demand.
    if (!g_folderOverride.isEmpty())
        return QDir::cleanPath(g_folderOverride);
    // The per-user application data folder, named by the program whatever name the
    // application object was given (a test's executable has its own).
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString data = base + QStringLiteral("/tuneVAULT32");
    QDir().mkpath(data);
    return QDir::cleanPath(data);
}

QString defaultDatabasePath() { return programFolder() + QLatin1Char('/') + QLatin1String(kCatalogueName); }

QString executableFolder()
{
    if (!g_exeOverride.isEmpty())
        return QDir::cleanPath(g_exeOverride);
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString catalogueBesideExecutable()
{
    const QString exe = executableFolder();
    // Without a folder the path would become "/tuneVAULT.mdb", a file in the root folder.
    if (exe.isEmpty())
        return {};
    const QString path = exe + QLatin1Char('/') + QLatin1String(kCatalogueName);
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return path;
}

void takeOverLogBesideExecutable()
{
    const QString old = executableFolder() + QLatin1Char('/') + QLatin1String(kLogName);
    const QString log = programFolder() + QLatin1Char('/') + QLatin1String(kLogName);
    if (QFileInfo(old).absoluteFilePath() == QFileInfo(log).absoluteFilePath())
        return;
    struct stat st;
    if (::stat(QFile::encodeName(old).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A log already in the program's folder wins, so a later start does not replace its lines.
    if (QFileInfo::exists(log))
        return;
    QFile::copy(old, log);
}

bool isSpecialFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    // A path that stat cannot reach, such as a missing file, is not special: logRefused then lets
    // the first line create the log.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

void setProgramFolderOverride(const QString &folder) { g_folderOverride = folder; }

void setExecutableFolderOverride(const QString &folder) { g_exeOverride = folder; }

}  // namespace tv
