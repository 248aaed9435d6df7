#pragma once
// The command line of one subcommand, read by QCommandLineParser: options of the command and
// its positional arguments; an option not known or a missing value is a usage error. (main
// answers "COMMAND --help" before the command runs.)
//
//   QCommandLineParser p;
//   p.addOption({"catalogue", "The catalogue file.", "FILE"});
//   if (const int rc = parseCommand(p, findCommand.command, args); rc >= 0)
//       return rc;   // the line was not understood

#include "clicommand.h"

#include <QCommandLineParser>

namespace tv::cli {

// -1 when the command goes on; kExitUsage after an error message.
int parseCommand(QCommandLineParser &parser, const Command &command, const QStringList &args);

// --catalogue FILE, the option of every command that works on a catalogue.
QCommandLineOption catalogueOption();

// The value of option (--catalogue) where it was given, for catalogueToUse.
std::optional<QString> givenCatalogue(const QCommandLineParser &parser, const QCommandLineOption &option);

// The command line of a command that reads a catalogue and takes no arguments of its own:
// --catalogue FILE (else the window's catalogue, catalogueToUse) and --format json|text (json when not given).
struct CatalogueReport {
    QString catalogue;
    bool json = true;
};
// -1 when the command goes on with report filled in; kExitUsage after an error message, kExitFailed
// for a catalogue name that is not UTF-8 or a window's catalogue that is not there.
int parseCatalogueReport(const Command &command, const QStringList &args, CatalogueReport *report);

}  // namespace tv::cli
