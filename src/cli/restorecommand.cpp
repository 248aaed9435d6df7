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
const Registration restoreCommand({"restore", "restore BACKUP [--catalogue FILE]", runRestore});

int runRestore(const QStringList &args)
{
    QCommandLineParser p;
    const QCommandLineOption catalogueOpt = catalogueOption();
    p.addOption(catalogueOpt);
    p.addPositionalArgument(QStringLiteral("BACKUP"), QStringLiteral("The backup to restore."));
    if (const int rc = parseCommand(p, restoreCommand.command, args); rc >= 0)
        return rc;
    if (p.positionalArguments().size() != 1)
        return usageError(restoreCommand.command, QStringLiteral("restore takes the backup as its one argument"));
    const QString backup = p.positionalArguments().first();
    if (!faithfulName(backup))
        return ExitFailed;
    QString catalogue;
    if (const int rc = catalogueToUse(givenCatalogue(p, catalogueOpt), &catalogue); rc >= 0)
        return rc;
    try {
        RestoreDatabase(backup, catalogue);
    } catch (const TvError &e) {
        reportFailure(catalogue, e.description());
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace

}  // namespace tv::cli
