// tunevault-cli backup DEST [--catalogue FILE]: a backup of the catalogue in the new file DEST,
// taken through the engine's backup interface while the window or a scan may go on writing to
// it: the catalogue as it stood when the backup began, what its journal held included. DEST
// appears only when the backup is complete and on the disk; an existing DEST is refused.
//
// Exit code 0 when DEST holds the backup, 1 when no backup was made, 130 after Ctrl+C (nothing
// is left behind then).

#include "clicommand.h"
#include "commandline.h"

#include "catalogue/engine.h"
#include "platform/tverror.h"

#include <QFileInfo>

namespace tv::cli {

namespace {

int runBackup(const QStringList &args);
const Registration kBackupCommand({"backup", "backup DEST [--catalogue FILE]", runBackup});

int runBackup(const QStringList &args)
{
    QCommandLineParser p;
    const QCommandLineOption catalogueOpt = catalogueOption();
    p.addOption(catalogueOpt);
    p.addPositionalArgument(QStringLiteral("DEST"), QStringLiteral("The new backup file."));
    if (const int rc = parseCommand(p, kBackupCommand.command, args); rc >= 0)
        return rc;
    if (p.positionalArguments().size() != 1)
        return usageError(kBackupCommand.command,
                          QStringLiteral("backup takes the new backup file as its one argument"));
    const QString dest = p.positionalArguments().first();
    if (!faithfulName(dest))
        return kExitFailed;
    QString catalogue;
    if (const int rc = catalogueToUse(givenCatalogue(p, catalogueOpt), &catalogue); rc >= 0)
        return rc;
    if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink()) {
        reportFailure(
            dest, QStringLiteral("file already exists; a backup never replaces a file: remove it or name a new one"));
        return kExitFailed;
    }
    // Ctrl+C stops the copy at its next step.
    catchInterrupt();
    bool done = false;
    try {
        done = backupDatabase(catalogue, dest, false, [](qint64, qint64) { return !interrupted(); });
    } catch (const TvError &e) {
        releaseInterrupt();
        // the catalogue's own failures name it; the rest concern the new file
        const int n = e.number();
        const bool ofCatalogue = n == err::kDatabaseNotFound || n == err::kNotADatabase || n == err::kDatabaseLocked
                                 || n == err::kDatabaseCorrupt;
        reportFailure(ofCatalogue ? catalogue : dest, e.description());
        return kExitFailed;
    }
    releaseInterrupt();
    if (!done) {
        reportFailure(dest, QStringLiteral("interrupted: no backup was written"));
        return kExitInterrupted;
    }
    return kExitOk;
}

}  // namespace

}  // namespace tv::cli
