#pragma once
// The command line of one subcommand, read by QCommandLineParser: options of the command, its
// positional arguments, --help; an option not known or a missing value is a usage error.
//
//   QCommandLineParser p;
//   p.addOption({"catalogue", "The catalogue file.", "FILE"});
//   if (const int rc = parseCommand(p, findCommand.command, args); rc >= 0)
//       return rc;   // --help was asked for, or the line was not understood

#include "clicommand.h"

#include <QCommandLineParser>

namespace tv::cli {

// -1 when the command goes on; ExitOk after printing the help; ExitUsage after an error.
int parseCommand(QCommandLineParser &parser, const Command &command, const QStringList &args);

}  // namespace tv::cli
