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
constexpr int kExitUsage = 2;

// Adds -h/--help and --version to parser (with whatever options and arguments the caller added
// before) and parses args. Returns 0 after printing the help (the parser's text, then
// extraHelp) or the version, kExitUsage after printing the parser's error, and -1 when the
// program goes on; the caller then reads the parser's positional arguments.
int handleStandardOptions(QCommandLineParser &parser, const QStringList &args, const QString &extraHelp = QString());

// The parser's help, its usage line naming the program by the file name of args.first().
QString helpText(const QCommandLineParser &parser, const QStringList &args);

// Writes text to standard output or standard error as UTF-8, as it stands.
void writeOut(const QString &text);
void writeErr(const QString &text);

// True once a write to standard output failed (a full disk, a closed pipe): a long output
// stops there.
bool standardOutputFailed();
// For output written past writeOut (a QFile on stdout): its first failure, kept as the reason.
void standardOutputFailedWith(const QString &reason);

// A program's last act: flushes and closes standard output. Empty when everything written to
// it reached the file; else the reason, as the system words it ("No space left on device").
// A short output that meets a full disk shows its failure only here.
QString closeStandardOutput();

// The one form of every failure the programs report on standard error, as command-line tools
// write them: "PROGRAM: NAME: reason\n", or "PROGRAM: reason\n" without a name. The reason is
// fitted to it: where it repeats the name (as given or as an absolute path: "File already
// exists: 'c.mdb'.", "'c.mdb' is not a catalogue file.", "... (c.mdb)") that is taken out, a
// window's location suffix ("( module.procedure)") and a final full stop are dropped, and its
// first letter is lowered unless it begins an abbreviation ("MIDI"). Name and reason are shown
// as given: the caller escapes what came from outside.
QString failureText(const QString &program, const QString &name, const QString &reason);

}  // namespace tv
