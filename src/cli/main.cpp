// tunevault-cli: the catalogue's tools for scripts. Each subcommand is a file of this folder
// that registers itself (clicommand.h); this file reads the program's own options (--help,
// --version), then finds the command and runs it.

#include "clicommand.h"

#include "app/commandline.h"
#include "platform/appname.h"
#include "platform/filesystem.h"

#include <QCoreApplication>
#include <QHash>

using namespace tv::cli;

namespace {

// What each command does, for "tunevault-cli COMMAND --help". The manual page tunevault-cli(1)
// says the same at more length.
const QHash<QString, QString> &commandTexts()
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("create"),
         QStringLiteral("Makes a new, empty catalogue at PATH. An existing file is never overwritten.\n")},
        {QStringLiteral("disks"),
         QStringLiteral("Lists every disk the catalogue FILE knows, with its songs, their total size and\n"
                        "the newest file date, and whether a disk of that name is mounted now and where.\n"
                        "A name that several mounted file systems carry is reported as ambiguous.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to read\n"
                        "  --format FORMAT    json (the default, one object a line) or text\n")},
        {QStringLiteral("duplicates"),
         QStringLiteral("Lists groups of records that hold the same song in different places (equal size,\n"
                        "MIDI format, tracks, tempo, key, time signature, copyright and title). Where two\n"
                        "or more files of a group are at hand, their contents are compared and a group\n"
                        "whose files differ is split. Nothing is written to the catalogue.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to read\n"
                        "  --format FORMAT    json (the default, one object a line) or text\n")},
        {QStringLiteral("find"),
         QStringLiteral("Prints the records find mode shows for CRITERIA (as \"[Title] Like 'Pop*'\"; none:\n"
                        "every record), in the order of --sort (as \"[Title] Asc\").\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to read\n"
                        "  --sort SORT        the order of the records\n"
                        "  --format FORMAT    json (the default, one object a line), csv (RFC 4180) or\n"
                        "                     m3u (a playlist of the songs whose disk is mounted now)\n\n"
                        "Exit code 0 (also when nothing is found), 1 when the catalogue cannot be read,\n"
                        "2 for criteria or a sort not understood.\n")},
        {QStringLiteral("info"),
         QStringLiteral("Prints for each FILE one line of JSON with the values a scan would store for it,\n"
                        "or the file's name and the error. It only reads: no catalogue, no log.\n\n"
                        "Options:\n"
                        "  --time    also measure the playing time (Length, LengthTime)\n\n"
                        "Exit code 0 when every file was read, 1 when one was not.\n")},
        {QStringLiteral("repair"),
         QStringLiteral("Repairs and compacts the catalogue FILE as the window's \"Repair and compact\"\n"
                        "(Ctrl+R) does, also one the window refuses to open: what can be read of a damaged\n"
                        "file is kept, and the previous file stays as the backup beside it (its extension\n"
                        "replaced by BAK). Refused while a program has the catalogue open.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to repair\n\n"
                        "Exit code 0 when the catalogue was repaired and compacted, 1 when it was not.\n")},
        {QStringLiteral("restore"),
         QStringLiteral("Puts the backup BACKUP (as \"Repair and compact\" leaves it) back in the place of\n"
                        "the catalogue FILE. Unlike copying the file over the catalogue, it never takes up\n"
                        "a journal (FILE-wal) left beside the catalogue by a crashed program or another\n"
                        "file: afterwards FILE holds exactly what BACKUP holds. BACKUP must be a sound\n"
                        "catalogue. Refused while a program has the catalogue open.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to restore\n\n"
                        "Exit code 0 when FILE holds the backup, 1 when nothing was restored.\n")},
        {QStringLiteral("scan"),
         QStringLiteral("Catalogues the song files of FOLDER and its subfolders into the catalogue FILE,\n"
                        "as the scan window does, and prints what was added, already catalogued and failed.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to add the songs to\n"
                        "  --volume LABEL     the disk's name where it has none of its own\n"
                        "  --time             also measure the playing times\n"
                        "  --serial           read the files one after the other (no reading ahead)\n\n"
                        "Exit code 0 when nothing failed, 1 when something failed, 130 after Ctrl+C.\n")},
    };
    return texts;
}

QString commandList()
{
    QString text = QStringLiteral("\nCommands:\n");
    for (const Command &c : commands())
        text += QStringLiteral("  %1\n").arg(QString::fromUtf8(c.usage));
    return text + QStringLiteral("\n'tunevault-cli COMMAND --help' describes a command.\n");
}

QString commandHelp(const Command &c)
{
    return QStringLiteral("Usage: tunevault-cli %1\n").arg(QString::fromUtf8(c.usage))
           + commandTexts().value(QString::fromUtf8(c.name));
}

// --help or -h among a command's options (before a "--").
bool asksForHelp(const QStringList &args)
{
    for (const QString &a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char *argv[])
{
    tv::IgnoreFileSizeSignal();   // a catalogue at the size limit fails its write, reported as a full disk
    setNativeArguments(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(tv::kAppName);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The tuneVAULT32 catalogue's tools for scripts."));
    // Everything after the command's name is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("one of the commands below"),
                                 QStringLiteral("COMMAND [ARGUMENT...]"));
    if (const int rc = tv::handleStandardOptions(parser, QCoreApplication::arguments(), commandList()); rc >= 0)
        return rc;

    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        err(QStringLiteral("tunevault-cli: a command is needed\nUsage: tunevault-cli [options] COMMAND [ARGUMENT...]\n")
            + commandList());
        return ExitUsage;
    }
    const QString name = args.takeFirst();
    for (const Command &c : commands()) {
        if (name != QLatin1String(c.name))
            continue;
        if (asksForHelp(args)) {
            out(commandHelp(c));
            return ExitOk;
        }
        return c.run(args);
    }
    err(QStringLiteral("tunevault-cli: unknown command \"%1\"\n").arg(printable(name)) + commandList());
    return ExitUsage;
}
