/*
 * Works out where the catalogue and the log live and looks for copies left beside the executable.
 * Both folders come from one function each, which checks its override first, so redirecting a
 * folder also moves every path built from it here. Nothing is cached: each call works the folder
 * out again.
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

QString ProgramFolder()
{
    if (!g_folderOverride.isEmpty())
        return QDir::cleanPath(g_folderOverride);
    // The per-user application data folder, named by the program whatever name the
    // application object was given (a test's executable has its own).
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty base would otherwise put the data folder directly under the root, as
    // "/tuneVAULT32".
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString data = base + QStringLiteral("/tuneVAULT32");
    // Creates missing parents too and does nothing when the folder is already there. An override
    // folder returns earlier and is not created.
    QDir().mkpath(data);
    return QDir::cleanPath(data);
}

QString DefaultDatabasePath() { return ProgramFolder() + QLatin1Char('/') + QLatin1String(kCatalogueName); }

QString ExecutableFolder()
{
    if (!g_exeOverride.isEmpty())
        return QDir::cleanPath(g_exeOverride);
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString CatalogueBesideExecutable()
{
    const QString exe = ExecutableFolder();
    if (exe.isEmpty())
        return {};
    const QString path = exe + QLatin1Char('/') + QLatin1String(kCatalogueName);
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts, while a dangling link or a
    // folder of that name does not.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return path;
}

void TakeOverLogBesideExecutable()
{
    const QString old = ExecutableFolder() + QLatin1Char('/') + QLatin1String(kLogName);
    const QString log = ProgramFolder() + QLatin1Char('/') + QLatin1String(kLogName);
    // With both folders the same, the old log already is the current one.
    if (QFileInfo(old).absoluteFilePath() == QFileInfo(log).absoluteFilePath())
        return;
    struct stat st;
    if (::stat(QFile::encodeName(old).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // An existing log is kept, so repeated calls copy at most until the first success.
    if (QFileInfo::exists(log))
        return;
    QFile::copy(old, log);
}

bool IsSpecialFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    // A path that cannot be examined, such as a file yet to be created, is not special.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

void setProgramFolderOverride(const QString &folder) { g_folderOverride = folder; }

void setExecutableFolderOverride(const QString &folder) { g_exeOverride = folder; }

}  // namespace tv
