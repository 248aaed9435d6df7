#include "commandline.h"

namespace tv::cli {

int parseCommand(QCommandLineParser &parser, const Command &command, const QStringList &args)
{
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QStringList line{QStringLiteral("tunevault-cli ") + QString::fromUtf8(command.name)};
    line += args;
    if (!parser.parse(line))
        return usageError(command, parser.errorText());
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The parser names the program by its own line; the usage line of the command says more.
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        text = QStringLiteral("Usage: tunevault-cli %1\n").arg(QString::fromUtf8(command.usage)) + text.mid(end + 1);
        out(text);
        return ExitOk;
    }
    return -1;
}

}  // namespace tv::cli
