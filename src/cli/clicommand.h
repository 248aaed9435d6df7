#pragma once
// The subcommands of tunevault-cli. Each one lives in its own file and registers itself:
//
//   static int runScan(const QStringList &args) { ... return 0; }
//   static const tv::cli::Registration scanCommand({"scan", "scan [--time] FOLDER CATALOGUE", runScan});
//
// main() looks the first argument up among the registered commands and runs it with the
// arguments after it; its result is the exit code.

#include "app/commandline.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tv {
class Database;
}

namespace tv::cli {

struct Command {
    const char *name;
    const char *usage;                    // the command line after the program's name
    int (*run)(const QStringList &args);  // the arguments after the command's name
};

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;              // the command ran, and some of its work failed
constexpr int kExitUsage = tv::kExitUsage;  // the command line was not understood
constexpr int kExitInterrupted = 130;       // stopped with Ctrl+C

struct Registration {
    explicit Registration(const Command &c);
    Command command;
};

// The registered commands, in name order.
QList<Command> commands();

// Writes text to standard output or standard error as UTF-8, as it stands.
void out(const QString &text);
void err(const QString &text);

// The program's arguments as the system passed them (set by main), and the bytes of the
// arguments after the command's name, parallel to the list the command is run with: a file
// name that is not valid UTF-8 has no faithful text.
void setNativeArguments(int argc, char **argv);
QList<QByteArray> nativeCommandArguments();

// True when value, a file or folder named on the command line, is text that names it: its
// argument's bytes are valid UTF-8. Else reports "NAME: file name is not valid UTF-8" (the
// name's bytes escaped) and returns false: the catalogue and the walk take paths as text, and
// the text Qt decoded (with U+FFFD) would name another file.
bool faithfulName(const QString &value);

// Text from a file name or a catalogue value for a terminal: every control character (C0, DEL,
// C1), lone surrogate and bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) is written as an escape (\n, \t, \u001b, \u202e ...), so that no name
// can drive the terminal or turn its line around. JSON output escapes the controls
// (export/recordwriter.h).
QString printable(const QString &text);

// Every failure the command line reports takes this one form (tv::failureText, app/commandline.h):
// "tunevault-cli: NAME: reason\n", or "tunevault-cli: reason\n" where no file or folder is
// concerned; name and reason are escaped (printable). reportFailure writes it to standard error.
QString failureLine(const QString &name, const QString &reason);
void reportFailure(const QString &name, const QString &reason);

// Database::open for a command, which says once on standard error when the catalogue is in
// this program's use alone (a network share, a file system without shared memory maps).
std::shared_ptr<Database> openCatalogue(const QString &path, bool readOnly);

// Ctrl+C (SIGINT) and SIGTERM while a long command runs: catchInterrupt clears the flag and
// catches both; the first sets the flag interrupted() reads and lets the system calls in hand
// carry on, a second ends the program at once. releaseInterrupt gives both their default back.
void catchInterrupt();
bool interrupted();
void releaseInterrupt();
// The catalogue a command works on: given (the value of --catalogue), else the catalogue the
// window uses (DatabaseName from its settings, else the default one in the program's data
// folder). One taken from the window's settings must be there as a regular file: else the
// failure says where it was looked for and how to make it. -1 when the command goes on with
// *path set; kExitFailed after the failure (or for a given name that is not valid UTF-8).
int catalogueToUse(const std::optional<QString> &given, QString *path);

// The failure line of a command line not understood and the command's usage on standard
// error; returns kExitUsage.
int usageError(const Command &command, const QString &message);

}  // namespace tv::cli
