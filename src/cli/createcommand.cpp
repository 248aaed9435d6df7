// tunevault-cli create [PATH]: a new, empty catalogue from the schema; without PATH (or
// --catalogue FILE) the catalogue the window uses, which it then finds at its next start.

#include "clicommand.h"
#include "commandline.h"

#include "app/programfolder.h"
#include "app/settings.h"
#include "catalogue/engine.h"
#include "platform/tverror.h"

namespace tv::cli {

namespace {

int runCreate(const QStringList &args);
const Registration kCreateCommand({"create", "create [PATH | --catalogue FILE]", runCreate});

int runCreate(const QStringList &args)
{
    QCommandLineParser p;
    const QCommandLineOption catalogueOpt = catalogueOption();
    p.addOption(catalogueOpt);
    p.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("The new catalogue."));
    if (const int rc = parseCommand(p, kCreateCommand.command, args); rc >= 0)
        return rc;
    const QStringList positional = p.positionalArguments();
    if (positional.size() > 1 || (positional.size() == 1 && p.isSet(catalogueOpt)))
        return usageError(kCreateCommand.command, QStringLiteral("create takes the path of the new catalogue once"));
    const bool named = !positional.isEmpty() || p.isSet(catalogueOpt);
    // The window's catalogue: the one it would open, where it will find it.
    const QString path = !positional.isEmpty() ? positional.first()
                         : named               ? p.value(catalogueOpt)
                                               : storedDatabaseName(defaultDatabasePath());
    if (!faithfulName(path))
        return kExitFailed;
    try {
        createDatabase(path);
    } catch (const TvError &e) {
        reportFailure(path, e.description());
        return kExitFailed;
    }
    if (!named)
        out(QStringLiteral("created: %1\n").arg(printable(path)));
    return kExitOk;
}

}  // namespace

}  // namespace tv::cli
