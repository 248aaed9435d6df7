/*
 * Turns a subcommand's arguments into checked options. The functions returning int give -1 to go
 * on, or an exit code the caller returns unchanged, hence the tests for rc >= 0.
 * parseCatalogueReport settles the catalogue last, so a mistake in the command line is reported
 * before a missing catalogue.
 */
#include "commandline.h"

namespace tv::cli {

int parseCommand(QCommandLineParser &parser, const Command &command, const QStringList &args)
{
    // Reads -format as --format, not as a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The parser takes the first entry as the program's name and skips it, so args must follow
    // one.
    QStringList line{QStringLiteral("tunevault-cli ") + QString::fromUtf8(command.name)};
    line += args;
    if (!parser.parse(line))
        return usageError(command, parser.errorText());
    return -1;
}

QCommandLineOption catalogueOption()
{
    return QCommandLineOption(QStringLiteral("catalogue"), QStringLiteral("The catalogue file."),
                              QStringLiteral("FILE"));
}

std::optional<QString> givenCatalogue(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    // An option given with an empty value still counts as given, so catalogueToUse does not fall
    // back to the window's catalogue.
    return parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
}

int parseCatalogueReport(const Command &command, const QStringList &args, CatalogueReport *report)
{
    QCommandLineParser p;
    const QCommandLineOption catalogueOpt = catalogueOption();
    const QCommandLineOption formatOpt(QStringLiteral("format"), QStringLiteral("json (the default) or text."),
                                       QStringLiteral("FORMAT"), QStringLiteral("json"));
    p.addOptions({catalogueOpt, formatOpt});
    if (const int rc = parseCommand(p, command, args); rc >= 0)
        return rc;
    const QString name = QString::fromUtf8(command.name);
    if (!p.positionalArguments().isEmpty())
        return usageError(command, QStringLiteral("%1 takes no arguments").arg(name));
    // Case is ignored, so JSON is accepted; the error message quotes the value as typed.
    const QString format = p.value(formatOpt).toLower();
    if (format != QLatin1String("json") && format != QLatin1String("text"))
        return usageError(command, QStringLiteral("unknown format '%1'").arg(p.value(formatOpt)));
    if (const int rc = catalogueToUse(givenCatalogue(p, catalogueOpt), &report->catalogue); rc >= 0)
        return rc;
    report->json = format == QLatin1String("json");
    return -1;
}

}  // namespace tv::cli
