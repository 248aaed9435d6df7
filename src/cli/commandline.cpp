#include "commandline.h"

namespace tv::cli {

int parseCommand(QCommandLineParser &parser, const Command &command, const QStringList &args)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QStringList line{QStringLiteral("tunevault-cli ") + QString::fromUtf8(command.name)};
    line += args;
    if (!parser.parse(line))
        return usageError(command, parser.errorText());
    return -1;
}

}  // namespace tv::cli
