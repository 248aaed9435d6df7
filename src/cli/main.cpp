// tunevault-cli: the catalogue's tools for scripts. Each subcommand is a file of this folder
// that registers itself (clicommand.h); this file only finds and runs it.

#include "clicommand.h"

#include "platform/filesystem.h"

#include <QCoreApplication>

using namespace tv::cli;

namespace {

void printUsage()
{
    QString text = QStringLiteral("usage:\n");
    for (const Command &c : commands())
        text += QStringLiteral("  tunevault-cli %1\n").arg(QString::fromUtf8(c.usage));
    err(text);
}

}  // namespace

int main(int argc, char *argv[])
{
    tv::IgnoreFileSizeSignal();   // a catalogue at the size limit fails its write, reported as a full disk
    setNativeArguments(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tuneVAULT32"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printUsage();
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    const QString name = args.takeFirst();
    for (const Command &c : commands()) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    err(QStringLiteral("tunevault-cli: unknown command \"%1\"\n").arg(printable(name)));
    printUsage();
    return ExitUsage;
}
