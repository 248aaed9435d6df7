#pragma once
// The options every program of the package understands, --help and --version, read as
// command-line tools do: help and version on standard output with exit code 0, a command line
// not understood on standard error with exit code 2.
//
//   QCommandLineParser parser;
//   if (const int rc = tv::handleStandardOptions(parser, args, extraHelp); rc >= 0)
//       return rc;   // printed help, version or an error
//
// The program's name in the texts is the file name of args.first().

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace tv {

// Exit code of a command line that was not understood.
constexpr int ExitUsage = 2;

// Adds -h/--help and --version to parser (with whatever options and arguments the caller added
// before) and parses args. Returns 0 after printing the help (the parser's text, then
// extraHelp) or the version, ExitUsage after printing the parser's error, and -1 when the
// program goes on; the caller then reads the parser's positional arguments.
int handleStandardOptions(QCommandLineParser &parser, const QStringList &args, const QString &extraHelp = QString());

// Writes text to standard output or standard error as UTF-8, as it stands.
void writeOut(const QString &text);
void writeErr(const QString &text);

}  // namespace tv
