#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tv {

namespace {
QString g_folderOverride;
QString g_templateOverride;
constexpr auto kCatalogueName = "tuneVAULT.mdb";
constexpr auto kShareFolder = "tunevault32";
}  // namespace

QString ProgramFolder()
{
    if (!g_folderOverride.isEmpty())
        return QDir::cleanPath(g_folderOverride);
    return ProgramFolderFor(QCoreApplication::applicationDirPath());
}

QString ProgramFolderFor(const QString &exeDir)
{
    const QFileInfo info(exeDir);
    if (!exeDir.isEmpty() && info.isDir() && info.isWritable())
        return QDir::cleanPath(exeDir);
    // The user's data folder of the program, named by the program whatever name the
    // application object was given.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString data = base + QStringLiteral("/tuneVAULT32");
    QDir().mkpath(data);
    return QDir::cleanPath(data);
}

QString DefaultDatabasePath() { return ProgramFolder() + QLatin1Char('/') + QLatin1String(kCatalogueName); }

QString DefaultCatalogueTemplate()
{
    if (!g_templateOverride.isEmpty())
        return QFileInfo(g_templateOverride).isFile() ? g_templateOverride : QString();
    const QString rel = QLatin1String(kShareFolder) + QLatin1Char('/') + QLatin1String(kCatalogueName);
    // <prefix>/bin/tunevault32 -> <prefix>/share/tunevault32/tuneVAULT.mdb
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + rel);
    if (QFileInfo(beside).isFile())
        return beside;
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, rel);
}

bool ProvideCatalogueFromTemplate(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path))
        return QFileInfo(path).isFile();
    const QString source = DefaultCatalogueTemplate();
    if (source.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::copy(source, path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

void setProgramFolderOverride(const QString &folder) { g_folderOverride = folder; }

void setCatalogueTemplateOverride(const QString &templatePath) { g_templateOverride = templatePath; }

}  // namespace tv
