/*
 * Gives command-line programs shared help, version and usage-error handling, with output written
 * as UTF-8. The result tells the caller whether to exit or go on.
 */
#include "commandline.h"

#include "versioninfo.h"

#include <QFileInfo>

#include <cstdio>

namespace tv {

namespace {

void write(std::FILE *stream, const QString &text)
{
    // The length is that of the encoded bytes, not of the characters, which can be fewer.
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

}  // namespace

void writeOut(const QString &text) { write(stdout, text); }

void writeErr(const QString &text) { write(stderr, text); }

int handleStandardOptions(QCommandLineParser &parser, const QStringList &args, const QString &extraHelp)
{
    const QString program = args.isEmpty() ? QString() : QFileInfo(args.first()).fileName();
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // parse() reports failure by its return value, where process() would end the program itself;
    // the exit stays with the caller.
    if (!parser.parse(args)) {
        writeErr(QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, parser.errorText()));
        return ExitUsage;
    }
    // Help is tested first, so it wins when both options are given.
    if (parser.isSet(help)) {
        writeOut(parser.helpText() + extraHelp);
        return 0;
    }
    if (parser.isSet(version)) {
        writeOut(QStringLiteral("%1 (%2) %3\n").arg(program, kAppName, version::versionText()));
        return 0;
    }
    return -1;
}

}  // namespace tv
