// tunevault-cli restore BACKUP [--catalogue FILE]: puts a backup of the catalogue (as "Repair and
// compact" leaves it) back in the catalogue's place. Unlike a copy of the file, it never takes
// up a journal left beside the catalogue, and it is refused while a program has the catalogue
// open.
//
// Exit code 0 when the catalogue holds the backup, 1 when nothing was restored.

#include "clicommand.h"
#include "commandline.h"

#include "catalogue/engine.h"
#include "platform/tverror.h"

namespace tv::cli {

namespace {

int runRestore(const QStringList &args);
const Registration kRestoreCommand({"restore", "restore BACKUP [--catalogue FILE]", runRestore});

int runRestore(const QStringList &args)
{
    QCommandLineParser p;
    const QCommandLineOption catalogueOpt = catalogueOption();
    p.addOption(catalogueOpt);
    p.addPositionalArgument(QStringLiteral("BACKUP"), QStringLiteral("The backup to restore."));
    if (const int rc = parseCommand(p, kRestoreCommand.command, args); rc >= 0)
        return rc;
    if (p.positionalArguments().size() != 1)
        return usageError(kRestoreCommand.command, QStringLiteral("restore takes the backup as its one argument"));
    const QString backup = p.positionalArguments().first();
    if (!faithfulName(backup))
        return kExitFailed;
    QString catalogue;
    if (const int rc = catalogueToUse(givenCatalogue(p, catalogueOpt), &catalogue); rc >= 0)
        return rc;
    try {
        restoreDatabase(backup, catalogue);
    } catch (const TvError &e) {
        reportFailure(catalogue, e.description());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

}  // namespace tv::cli
