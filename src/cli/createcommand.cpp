// tunevault-cli create PATH: a new, empty catalogue from the schema.

#include "clicommand.h"

#include "catalogue/engine.h"
#include "platform/tverror.h"

namespace tv::cli {

namespace {

int runCreate(const QStringList &args);
const Registration createCommand({"create", "create PATH", runCreate});

int runCreate(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return usageError(createCommand.command, QStringLiteral("create takes the path of the new catalogue"));
    if (!faithfulName(args.first()))
        return ExitFailed;
    try {
        CreateDatabase(args.first());
    } catch (const TvError &e) {
        reportFailure(args.first(), e.description());
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace

}  // namespace tv::cli
