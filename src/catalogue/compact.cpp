#include "compact.h"

#include "engine.h"

#include "platform/appname.h"
#include "platform/tverror.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <optional>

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

bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo::exists(path); }

void removeFile(const QString &path)
{
    if (::remove(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw errorFromErrno(errno);
    for (const char *companion : {"-wal", "-shm"})
        QFile::remove(path + QLatin1String(companion));
}

void renameFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw errorFromErrno(errno);
}

// Where a damaged catalogue's repaired copy is written: hidden, beside it.
QString repairedName(const QString &databasePath)
{
    const QFileInfo fi(databasePath);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".repaired");
}

}  // namespace

QString compactWorkName(const QString &databasePath) { return withExtension(databasePath, "NEW"); }
QString compactBackupName(const QString &databasePath) { return withExtension(databasePath, "BAK"); }

void CompactTuneVault(const QString &databasePath, Prompts &prompts, const CompactCalls &calls)
{
    auto step = [&](CompactStep s) {
        if (calls.beforeStep)
            calls.beforeStep(s);
    };
    bool busy = false;
    bool sourcesClosed = false;
    bool refreshed = false;
    QString work, backup, repaired;
    std::optional<CatalogueHold> hold;
    try {
        step(CompactStep::BusyPointer);
        if (calls.setBusyPointer)
            calls.setBusyPointer(true);
        busy = true;

        step(CompactStep::FormNames);
        work = compactWorkName(databasePath);
        backup = compactBackupName(databasePath);
        if (databasePath.isEmpty() || work == databasePath || backup == databasePath)
            throw TvError(err::FileNotFound, QStringLiteral("File not found: '%1'.").arg(databasePath));

        step(CompactStep::CloseSources);
        sourcesClosed = true;
        if (calls.closeDataSources)
            calls.closeDataSources();

        step(CompactStep::DeleteWork);
        if (fileExists(work))
            removeFile(work);

        step(CompactStep::Repair);
        // Held from here to the end of the exchange; refused while another connection has
        // the catalogue open, whose changes the exchange could otherwise lose.
        hold.emplace(databasePath);
        const QString salvage = repairedName(databasePath);
        if (fileExists(salvage))
            removeFile(salvage);
        if (hold->salvageInto(salvage))
            repaired = salvage;

        step(CompactStep::Compact);
        if (repaired.isEmpty())
            hold->compactInto(work, kLocale);
        else
            CompactDatabase(repaired, work, kLocale);

        step(CompactStep::DeleteBackup);
        if (fileExists(backup))
            removeFile(backup);

        step(CompactStep::RenameToBackup);
        // The backup is the catalogue as the repair left it: the repaired copy, else the file
        // itself, copied (the catalogue keeps its own file).
        if (repaired.isEmpty())
            hold->copyTo(backup);
        else
            renameFile(repaired, backup);
        repaired.clear();

        step(CompactStep::RenameWork);
        hold->replaceWith(work);
        hold.reset();
        removeFile(work);

        step(CompactStep::NormalPointer);
        if (calls.setBusyPointer)
            calls.setBusyPointer(false);
        busy = false;

        step(CompactStep::Message);
        prompts.message(QStringLiteral("Compacting done"), Buttons::OK, Icon::Information,
                        QStringLiteral("tuneVAULT32 compact database"));

        step(CompactStep::Refresh);
        refreshed = true;
        if (calls.refreshData)
            calls.refreshData();
    } catch (const std::exception &e) {
        const auto *tvErr = dynamic_cast<const TvError *>(&e);
        const QString description = tvErr ? tvErr->description() : QString::fromLocal8Bit(e.what());
        // The catalogue is still under its own name, as it was unless the exchange had been
        // committed; the work files go.
        hold.reset();
        for (const QString &left : {work, repaired}) {
            if (!left.isEmpty() && fileExists(left)) {
                try {
                    removeFile(left);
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
        prompts.message(description + QStringLiteral("( modTuneVault.CompactTuneVault)"), Buttons::OK, Icon::None, kAppName);
    }
}

}  // namespace tv
