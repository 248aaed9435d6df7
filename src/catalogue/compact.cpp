#include "compact.h"

#include "engine.h"

#include "platform/appname.h"
#include "platform/tverror.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace tv {

namespace {

const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

QString withExtension(const QString &path, const char *ext)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Only a dot inside the file name itself, after its first character (".name" is a hidden
    // file without an extension), starts the extension.
    const bool hasExt = dot > slash + 1;
    return (hasExt ? path.left(dot + 1) : path + QLatin1Char('.')) + QLatin1String(ext);
}

// Where a damaged catalogue's repaired copy is written: hidden, beside it.
QString repairedName(const QString &databasePath)
{
    const QFileInfo fi(databasePath);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".repaired");
}

// Where a damaged catalogue is kept before it is repaired: beside it, named by the moment,
// never over an existing file ("tuneVAULT.damaged-20240131-235959.mdb", then "…-2.mdb").
QString damagedName(const QString &databasePath, CompactFiles &files)
{
    const QFileInfo fi(databasePath);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExt = dot > 0;
    const QString stem = fi.absolutePath() + QLatin1Char('/') + (hasExt ? name.left(dot) : name)
                         + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString ext = hasExt ? name.mid(dot) : QString();
    QString candidate = stem + ext;
    for (int n = 2; files.exists(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n) + ext;
    return candidate;
}

// Inside a handler: the description of the exception being handled, a TvError's own, else
// what it says of itself.
QString handledDescription()
{
    try {
        throw;
    } catch (const TvError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
}

}  // namespace

QString compactWorkName(const QString &databasePath) { return withExtension(databasePath, "NEW"); }
QString compactBackupName(const QString &databasePath) { return withExtension(databasePath, "BAK"); }

DiskCompactFiles::DiskCompactFiles() = default;
DiskCompactFiles::~DiskCompactFiles() = default;

bool DiskCompactFiles::exists(const QString &path) { return !path.isEmpty() && QFileInfo::exists(path); }

void DiskCompactFiles::remove(const QString &path)
{
    if (::remove(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw errorFromErrno(errno);
    for (const char *companion : {"-wal", "-shm"})
        QFile::remove(path + QLatin1String(companion));
}

void DiskCompactFiles::rename(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw errorFromErrno(errno);
}

void DiskCompactFiles::hold(const QString &catalogue) { m_hold = std::make_unique<CatalogueHold>(catalogue); }
bool DiskCompactFiles::salvageHeld(const QString &repaired) { return held().salvageInto(repaired); }
void DiskCompactFiles::compactHeld(const QString &target, const QString &locale) { held().compactInto(target, locale); }
void DiskCompactFiles::copyHeld(const QString &target) { held().copyTo(target); }
void DiskCompactFiles::replaceHeld(const QString &source) { held().replaceWith(source); }
void DiskCompactFiles::release() { m_hold.reset(); }

void DiskCompactFiles::compact(const QString &source, const QString &target, const QString &locale)
{
    CompactDatabase(source, target, locale);
}

CatalogueHold &DiskCompactFiles::held()
{
    if (!m_hold)
        throw std::logic_error("DiskCompactFiles: no catalogue held");
    return *m_hold;
}

void CompactTuneVault(const QString &databasePath, Prompts &prompts, const CompactCalls &calls)
{
    DiskCompactFiles files;
    CompactTuneVault(databasePath, prompts, calls, files);
}

void CompactTuneVault(const QString &databasePath, Prompts &prompts, const CompactCalls &calls, CompactFiles &files)
{
    bool busy = false;
    bool sourcesClosed = false;
    bool refreshed = false;
    QString work, backup, repaired, damagedKept;
    bool exchanged = false;
    try {
        if (calls.setBusyPointer)
            calls.setBusyPointer(true);
        busy = true;

        // A catalogue named like its own work or backup file is refused before either name is
        // taken on: the cleanup after a failure removes the work file.
        const QString workName = compactWorkName(databasePath);
        const QString backupName = compactBackupName(databasePath);
        if (databasePath.isEmpty() || workName == databasePath || backupName == databasePath)
            throw TvError(err::kFileNotFound, QStringLiteral("File not found: '%1'.").arg(databasePath));
        backup = backupName;

        sourcesClosed = true;
        if (calls.closeDataSources)
            calls.closeDataSources();

        // Held from here to the end of the exchange; refused while another connection has
        // the catalogue open, whose changes the exchange could otherwise lose. The work file
        // is this command's only once it holds the catalogue: until then it may be another
        // compact's, still being written.
        files.hold(databasePath);
        work = workName;
        if (files.exists(work))
            files.remove(work);
        const QString salvage = repairedName(databasePath);
        if (files.exists(salvage))
            files.remove(salvage);
        if (files.salvageHeld(salvage))
            repaired = salvage;
        // A damaged catalogue is kept as it is, byte for byte, before anything replaces it:
        // what the repair could not read may still be got out of it by other means.
        if (!repaired.isEmpty()) {
            const QString kept = damagedName(databasePath, files);
            files.copyHeld(kept);
            damagedKept = kept;
        }

        if (repaired.isEmpty())
            files.compactHeld(work, kLocale);
        else
            files.compact(repaired, work, kLocale);

        if (files.exists(backup))
            files.remove(backup);

        // The backup is the catalogue as the repair left it: the repaired copy, else the file
        // itself, copied (the catalogue keeps its own file).
        if (repaired.isEmpty())
            files.copyHeld(backup);
        else
            files.rename(repaired, backup);
        repaired.clear();

        files.replaceHeld(work);
        exchanged = true;
        files.release();
        files.remove(work);

        if (calls.setBusyPointer)
            calls.setBusyPointer(false);
        busy = false;

        if (!damagedKept.isEmpty())
            prompts.message(QStringLiteral("The catalogue was damaged and has been repaired. The damaged file is kept "
                                           "unchanged as '%1'.")
                                .arg(damagedKept),
                            Buttons::OK, Icon::Information, QStringLiteral("tuneVAULT32 compact database"));
        prompts.message(QStringLiteral("Compacting done"), Buttons::OK, Icon::Information,
                        QStringLiteral("tuneVAULT32 compact database"));

        refreshed = true;
        if (calls.refreshData)
            calls.refreshData();
    } catch (const std::exception &) {
        const QString description = handledDescription();
        // The catalogue is still under its own name, as it was unless the exchange had been
        // committed; the work files go.
        files.release();
        // Until the exchange the catalogue itself is still the damaged file: its kept copy goes
        // with the work files.
        for (const QString &left : {work, repaired, exchanged ? QString() : damagedKept}) {
            if (!left.isEmpty() && files.exists(left)) {
                try {
                    files.remove(left);
                } catch (const TvError &) {
                }
            }
        }
        if (busy && calls.setBusyPointer)
            calls.setBusyPointer(false);
        if (sourcesClosed && !refreshed && calls.refreshData) {
            try {
                calls.refreshData();
            } catch (const std::exception &) {
                // p_RefreshData reports its own failures; the compacting error follows.
            }
        }
        prompts.message(description + QStringLiteral("( modTuneVault.CompactTuneVault)"), Buttons::OK, Icon::None,
                        kAppName);
    }
}

}  // namespace tv
