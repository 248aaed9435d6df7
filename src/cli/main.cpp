// tunevault-cli: the catalogue's tools for scripts. Each subcommand is a file of this folder
// that registers itself (clicommand.h); this file reads the program's own options (--help,
// --version), then finds the command and runs it.

#include "clicommand.h"

#include "app/commandline.h"
#include "app/prompts.h"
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
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The keys have to equal the names the commands register under: commandHelp looks them
    // up by c.name, and a name with no entry gives an empty text, which leaves that command's help
    // at its usage line.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("backup"),
         QStringLiteral("Writes a backup of the catalogue to the new file DEST: the catalogue as it stood when\n"
                        "the backup began, with what its journal (FILE-wal) holds, also while the window or\n"
                        "a scan stores records in it. DEST appears only once the backup is complete and on\n"
                        "the disk; an existing DEST is never replaced. Copying the catalogue file itself\n"
                        "while a program has it open is not safe: the newest records may be in the journal.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to back up (default: the window's catalogue)\n\n"
                        "Exit code 0 when DEST holds the backup, 1 when no backup was made, 130 after\n"
                        "Ctrl+C (nothing is left behind).\n")},
        {QStringLiteral("create"),
         QStringLiteral("Makes a new, empty catalogue at PATH. An existing file is never overwritten.\n"
                        "Without PATH it makes the catalogue the window uses (see 'tunevault-cli help'),\n"
                        "which the window then opens, and says where it is.\n")},
        {QStringLiteral("disks"),
         QStringLiteral("Lists every disk the catalogue FILE knows, with its songs, their total size and\n"
                        "the newest file date, and whether a disk of that name is mounted now and where.\n"
                        "A name that several mounted file systems carry is reported as ambiguous.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to read (none: the window's)\n"
                        "  --format FORMAT    json (the default, one object a line) or text\n")},
        {QStringLiteral("duplicates"),
         QStringLiteral("Lists groups of records that hold the same song in different places (equal size,\n"
                        "MIDI format, tracks, tempo, key, time signature, copyright and title). The files\n"
                        "of a group at hand are compared by content and a group whose files differ is\n"
                        "split: each set of equal files is a group, with the songs that could not be\n"
                        "compared (not at hand, or unreadable). Nothing is written to the catalogue.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to read (none: the window's)\n"
                        "  --format FORMAT    json (the default, one object a line) or text\n")},
        {QStringLiteral("find"),
         QStringLiteral("Prints the records find mode shows for CRITERIA (as \"[Title] Like 'Pop*'\"; none:\n"
                        "every record), in the order of --sort (as \"[Title] Asc\").\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to read (none: the window's)\n"
                        "  --sort SORT        the order of the records\n"
                        "  --format FORMAT    json (the default, one object a line), csv (RFC 4180),\n"
                        "                     m3u or m3u8 (a playlist of the songs whose disk is mounted\n"
                        "                     now; how many were left out is said on standard error), or\n"
                        "                     xlsx (a spreadsheet workbook: texts as text, numbers,\n"
                        "                     dates and times as such; to a file or a pipe, not a\n"
                        "                     terminal)\n\n"
                        "Exit code 0 (also when nothing is found), 1 when the catalogue cannot be read,\n"
                        "2 for criteria or a sort not understood.\n")},
        {QStringLiteral("help"),
         QStringLiteral("Describes COMMAND, or without one lists every command and what it does.\n")},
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
                        "  --catalogue FILE   the catalogue to repair (none: the window's)\n\n"
                        "Exit code 0 when the catalogue was repaired and compacted, 1 when it was not.\n")},
        {QStringLiteral("restore"),
         QStringLiteral("Puts the backup BACKUP (as \"Repair and compact\" leaves it) back in the place of\n"
                        "the catalogue FILE. Unlike copying the file over the catalogue, it never takes up\n"
                        "a journal (FILE-wal) left beside the catalogue by a crashed program or another\n"
                        "file: afterwards FILE holds exactly what BACKUP holds. BACKUP must be a sound\n"
                        "catalogue. Refused while a program has the catalogue open.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to restore (none: the window's)\n\n"
                        "Exit code 0 when FILE holds the backup, 1 when nothing was restored.\n")},
        {QStringLiteral("scan"),
         QStringLiteral("Catalogues the song files of FOLDER and its subfolders into the catalogue FILE,\n"
                        "as the scan window does, and prints how many files were added, already catalogued\n"
                        "and failed; each failure is a line on standard error.\n\n"
                        "Options:\n"
                        "  --catalogue FILE   the catalogue to add the songs to (none: the window's)\n"
                        "  --volume LABEL     the disk's name where it has none of its own\n"
                        "  --time             also measure the playing times\n"
                        "  --serial           read the files one after the other (no reading ahead)\n\n"
                        "Exit code 0 when nothing failed, 1 when something failed, 130 after Ctrl+C.\n")},
    };
    return texts;
}

// What each command does, in one line, for the list of commands.
const QHash<QString, QString> &commandSummaries()
{
    // Keyed by command name as commandTexts is. A registered command with no entry here is still
    // listed by commandList, without the indented summary line.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("backup"), QStringLiteral("write a whole backup of a catalogue, also while it is in use")},
        {QStringLiteral("create"), QStringLiteral("make a new, empty catalogue")},
        {QStringLiteral("disks"), QStringLiteral("list the catalogue's disks and where they are mounted")},
        {QStringLiteral("duplicates"), QStringLiteral("list records that hold the same song")},
        {QStringLiteral("find"),
         QStringLiteral("print the records that match criteria, as JSON, CSV, a playlist or a workbook")},
        {QStringLiteral("help"), QStringLiteral("describe a command, or list them all")},
        {QStringLiteral("info"), QStringLiteral("print what a scan would store for song files")},
        {QStringLiteral("repair"), QStringLiteral("repair and compact a catalogue, keeping a backup")},
        {QStringLiteral("restore"), QStringLiteral("put a backup in place of a catalogue, safely")},
        {QStringLiteral("scan"), QStringLiteral("catalogue the song files of a folder tree")},
    };
    return texts;
}

// Walks the registered commands on each call, so a command that registers itself appears in the
// list with no change here. The same text serves the standard options, the program's help and the
// two command line errors of run().
QString commandList()
{
    // The leading line break sets the list apart, because callers append it straight after other
    // text.
    QString text = QStringLiteral("\nCommands:\n");
    // The order is that of commands(); the hash of summaries is only looked into, as a QHash has
    // no order to rely on.
    for (const Command &c : commands()) {
        text += QStringLiteral("  %1\n").arg(QString::fromUtf8(c.usage));
        // value() returns an empty string for a missing key and inserts nothing, which is what the
        // test below relies on.
        const QString summary = commandSummaries().value(QString::fromUtf8(c.name));
        if (!summary.isEmpty())
            text += QStringLiteral("      %1\n").arg(summary);
    }
    // The locations are fixed text, not looked up in the settings, so the list can be built before
    // a command has run. If the place of the window's catalogue changes, this wording has to
    // change with it.
    return text
           + QStringLiteral("\nWithout --catalogue a command works on the catalogue the window uses: the one\n"
                            "DatabaseName names in ~/.config/tuneVAULT32/tuneVAULT32.ini, else\n"
                            "~/.local/share/tuneVAULT32/tuneVAULT.mdb. 'tunevault-cli create' makes it.\n"
                            "\n'tunevault-cli help COMMAND' or 'tunevault-cli COMMAND --help' describes a command.\n");
}

// The usage text already begins with the command's name, so only the program's name goes before
// it: for create the first line is "Usage: tunevault-cli create [PATH | --catalogue FILE]",
// followed by its entry in commandTexts.
QString commandHelp(const Command &c)
{
    return QStringLiteral("Usage: tunevault-cli %1\n").arg(QString::fromUtf8(c.usage))
           + commandTexts().value(QString::fromUtf8(c.name));
}

// Declared ahead because runHelp calls it, while its definition stands further down beside the
// string it returns.
QString topHelp();

// What the shared code would show in a box (the settings store's word on a settings file that
// is no regular file) is said on standard error; nothing is asked: a question gets the answer
// that does least.
class TerminalMessages : public tv::Prompts {
public:
    // Of the arguments only the text and the buttons count: the text is reported without a path,
    // the buttons decide the answer. Nothing is read from standard input, so a script is not left
    // waiting for a reply.
    tv::Answer message(const QString &text, tv::Buttons buttons, tv::Icon, const QString &) override
    {
        reportFailure(QString(), text);
        return tv::leastAnswer(buttons);
    }
    // An empty optional says that no answer was given, which differs from an answer that is an
    // empty text. The two file and folder questions below do the same.
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> openFile(const tv::FileDialogRequest &) override { return std::nullopt; }
    std::optional<QString> folder(const QString &, const QString &) override { return std::nullopt; }
};

// tunevault-cli help [COMMAND]: the help of a command, or of the program.
int runHelp(const QStringList &args);
// The registration needs the address of runHelp, and runHelp needs kHelpCommand for its usage
// errors, hence the declaration before both. Being registered like the others, help is listed with
// them, and "help help" describes it.
const Registration kHelpCommand({"help", "help [COMMAND]", runHelp});

// Receives what follows the word help, since run() has already taken the name off: "tunevault-cli
// help find" arrives as the single argument "find".
int runHelp(const QStringList &args)
{
    if (args.isEmpty()) {
        out(topHelp());
        return kExitOk;
    }
    if (args.size() > 1)
        return usageError(kHelpCommand.command, QStringLiteral("help takes one command"));
    // The match is exact and case-sensitive, so "Find" is unknown. Names are compared as Latin-1
    // here and in run(), but decoded as UTF-8 for the lookups of their texts; the two agree only
    // while command names are plain ASCII.
    for (const Command &c : commands()) {
        if (args.first() == QLatin1String(c.name)) {
            out(commandHelp(c));
            return kExitOk;
        }
    }
    return usageError(kHelpCommand.command, QStringLiteral("unknown command '%1'").arg(args.first()));
}

// --help or -h among a command's options (before a "--").
bool asksForHelp(const QStringList &args)
{
    // The first hit decides: "song.mid --help" asks for help, while "-- --help" does not and
    // leaves "--help" to the command as an ordinary argument, such as a file name for info. Only
    // whole arguments are compared, with no knowledge of which options take a value.
    for (const QString &a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
    }
    return false;
}

// The program's help, for "--help" and "help".
QString g_topHelp;
// Empty until run() has filled g_topHelp. It is kept outside run() because a command's function
// receives only its arguments, not the parser that the help is made from.
QString topHelp() { return g_topHelp; }

// The exit code of a run whose output went to standard output: a failure when any of it was
// not written (a full disk, a closed pipe), with its reason.
int finish(int rc)
{
    // This has to come after the last output of the run: buffered text may fail only when it is
    // flushed, so an earlier look could miss a full disk.
    const QString failure = tv::closeStandardOutput();
    if (failure.isEmpty())
        return rc;
    reportFailure(QStringLiteral("standard output"), failure);
    // A failure code the command already returned is kept, as it says more: a usage error stays a
    // usage error, and only a run that would have ended with kExitOk becomes kExitFailed.
    return rc == kExitOk ? kExitFailed : rc;
}

// Returns an exit code on each path instead of ending the process, so that finish() can still
// check the output. The application object is local and is gone by the time finish() runs.
int run(int argc, char *argv[])
{
    tv::ignoreFileSizeSignal();  // a catalogue at the size limit fails its write, reported as a full disk
    // Comes before QCoreApplication, which may remove arguments it recognises from argv. The raw
    // bytes are needed by info: a file name that is not valid UTF-8 does not survive decoding to a
    // QString.
    setNativeArguments(argc, argv);
    // Qt keeps a reference to argc and uses argv for as long as the object lives; both are
    // parameters of run() and so outlast it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(tv::kAppName);
    // Static because setDefaultPrompts is given its address, which would dangle after run()
    // returns if this were an ordinary local.
    static TerminalMessages messages;
    tv::setDefaultPrompts(&messages);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The tuneVAULT32 catalogue's tools for scripts."));
    // Everything after the command's name is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // This only describes the argument for the help text; the parser does not insist on it, so a
    // missing command is checked for below.
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("one of the commands below"),
                                 QStringLiteral("COMMAND [ARGUMENT...]"));
    // A result of zero or more is the exit code of a run that is already finished; a negative one
    // means carry on.
    if (const int rc = tv::handleStandardOptions(parser, QCoreApplication::arguments(), commandList()); rc >= 0)
        return rc;
    // Has to be set before any command is run, as runHelp prints it, and after the parser has been
    // fully described.
    g_topHelp = tv::helpText(parser, QCoreApplication::arguments()) + commandList();

    // For "find --format csv" this holds "find", "--format" and "csv", as the options after the
    // name are left unparsed. A "--" behind the name stays in the list too, and asksForHelp
    // depends on that.
    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        // The message and the list go to standard error, so a script that reads standard output
        // does not take them for results.
        err(failureLine(QString(), QStringLiteral("a command is needed"))
            + QStringLiteral("Usage: tunevault-cli [options] COMMAND [ARGUMENT...]\n") + commandList());
        return kExitUsage;
    }
    const QString name = args.takeFirst();
    for (const Command &c : commands()) {
        if (name != QLatin1String(c.name))
            continue;
        // Asked before the command is run, so "repair --help" touches no catalogue, and help is
        // given even when the other arguments would be refused.
        if (asksForHelp(args)) {
            out(commandHelp(c));
            return kExitOk;
        }
        return c.run(args);
    }
    err(failureLine(QString(), QStringLiteral("unknown command '%1'").arg(name)) + commandList());
    return kExitUsage;
}

}  // namespace

// Every return of run(), also those for help and usage errors, passes through finish(), so lost
// output is noticed whichever path was taken.
int main(int argc, char *argv[]) { return finish(run(argc, argv)); }
