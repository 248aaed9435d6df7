/*
 * Holds what the subcommands share: the list they register in, the interrupt flag, the choice of
 * catalogue and the wording of failures. Registration objects fill the list as they are
 * constructed, and commands() hands out a sorted copy. setNativeArguments has to run before
 * faithfulName can tell a badly decoded name from a genuine one, since that check goes back to the
 * raw bytes. Failure lines pass through failureLine, which escapes both name and reason.
 */
#include "clicommand.h"

#include "app/programfolder.h"
#include "app/settings.h"
#include "midi/folderwalk.h"
#include "catalogue/database.h"
#include "catalogue/privateindex.h"

#include <QFileInfo>

#include <algorithm>
#include <csignal>

namespace tv::cli {

namespace {

// Written inside a signal handler, where little more than a plain store to this type is allowed;
// the command polls it through interrupted().
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int) { g_interrupted = 1; }

QList<Command> &registry()
{
    // Made on first use, because Registration statics in other source files may be constructed
    // before the statics of this one.
    static QList<Command> list;
    return list;
}

}  // namespace

Registration::Registration(const Command &c) : command(c) { registry().append(c); }

QList<Command> commands()
{
    QList<Command> list = registry();
    std::sort(list.begin(), list.end(), [](const Command &a, const Command &b) { return qstrcmp(a.name, b.name) < 0; });
    return list;
}

void catchInterrupt()
{
    // Cleared before the handlers are installed, so that a signal arriving just after them is not
    // lost.
    g_interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND puts the default action back after the first delivery, so a second signal of
    // the same number ends the program. SA_RESTART resumes interrupted system calls that support
    // it, instead of failing them with EINTR.
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool interrupted() { return g_interrupted != 0; }

void releaseInterrupt()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void out(const QString &text) { writeOut(text); }

void err(const QString &text) { writeErr(text); }

QString failureLine(const QString &name, const QString &reason)
{
    return failureText(QStringLiteral("tunevault-cli"), printable(name), printable(reason));
}

void reportFailure(const QString &name, const QString &reason) { err(failureLine(name, reason)); }

std::shared_ptr<Database> openCatalogue(const QString &path, bool readOnly)
{
    std::shared_ptr<Database> db = Database::open(path, readOnly);
    if (db->exclusiveUse())
        reportFailure(QString(), privateIndexNotice(path));
    return db;
}

int catalogueToUse(const std::optional<QString> &given, QString *path)
{
    if (given) {
        *path = *given;
        // A name from the command line is checked for its encoding only; unlike the window's
        // catalogue below, it need not exist yet.
        return faithfulName(*given) ? -1 : kExitFailed;
    }
    const bool stored = hasSetting(key::DatabaseName);
    *path = storedDatabaseName(defaultDatabasePath());
    const QString where =
        stored ? QStringLiteral("the window's catalogue, named by DatabaseName in %1").arg(settingsFilePath())
               : QStringLiteral("the window's catalogue in the data folder; %1 names no other").arg(settingsFilePath());
    // Tested before existence, since a path that is no regular file can still exist and would pass
    // the next check.
    if (isSpecialFile(*path)) {
        reportFailure(*path, QStringLiteral("not a regular file, so no catalogue (%1)").arg(where));
        return kExitFailed;
    }
    if (path->isEmpty() || !QFileInfo::exists(*path)) {
        reportFailure(*path, QStringLiteral("%1 (%2)").arg(path->isEmpty() ? QStringLiteral("no catalogue named")
                                                                           : QStringLiteral("no catalogue there"),
                                                           where));
        reportFailure(QString(),
                      QStringLiteral("make it with 'tunevault-cli create' or by starting tunevault32, or name "
                                     "another catalogue with --catalogue FILE"));
        return kExitFailed;
    }
    return -1;
}

int usageError(const Command &command, const QString &message)
{
    // The usage is added after failureLine has done its escaping; inside the reason its line
    // breaks would be printed as \n.
    err(failureLine(QString(), message)
        + QStringLiteral("Usage: tunevault-cli %1\nTry 'tunevault-cli help %2' for more information.\n")
              .arg(QString::fromUtf8(command.usage), QString::fromUtf8(command.name)));
    return kExitUsage;
}

namespace {

// The marks and embeddings that change the direction of the text after them: a name holding
// one would turn the rest of the terminal's line around.
bool isBidiControl(char16_t u)
{
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

// Every control character (C0, DEL, C1), every bidirectional control and every surrogate that
// is not half of a pair as an escape.
void escapeInto(QString &s, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A valid pair is copied whole and ++i steps over its low half: D83D DE00 stays one
        // character. A high surrogate at the end of the text, or before anything but a low one,
        // goes on to be escaped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            s += c;
            s += text.at(++i);
            continue;
        }
        if (!(u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSurrogate() || isBidiControl(u))) {
            s += c;
            continue;
        }
        switch (u) {
        case '\b': s += QLatin1String("\\b"); break;
        case '\f': s += QLatin1String("\\f"); break;
        case '\n': s += QLatin1String("\\n"); break;
        case '\r': s += QLatin1String("\\r"); break;
        case '\t': s += QLatin1String("\\t"); break;
        default: s += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        }
    }
}

QList<QByteArray> &nativeArguments()
{
    static QList<QByteArray> list;
    return list;
}

}  // namespace

void setNativeArguments(int argc, char **argv)
{
    nativeArguments().clear();
    for (int i = 0; i < argc; ++i)
        nativeArguments().append(QByteArray(argv[i]));
}

// Skips the program's and the command's names: "tunevault-cli scan A B" gives A and B. With fewer
// than three arguments the list is empty.
QList<QByteArray> nativeCommandArguments() { return nativeArguments().mid(2); }

bool faithfulName(const QString &value)
{
    // Decoding invalid UTF-8 leaves U+FFFD in the text, so a value without it lost nothing and the
    // raw arguments need no search.
    if (!value.contains(QChar::ReplacementCharacter))
        return true;  // decoded without loss
    // The first argument that decodes to value decides. The bytes 61 EF BF BD are valid and really
    // spell "a" and U+FFFD; the bytes 61 FF decode to the same text but are refused.
    for (const QByteArray &n : nativeArguments()) {
        // The argument itself, or the value of an option given as "--catalogue=FILE".
        const qsizetype eq = n.startsWith("--") ? n.indexOf('=') : -1;
        for (const QByteArray &bytes : {n, eq >= 0 ? n.mid(eq + 1) : QByteArray()}) {
            if (bytes.isEmpty() || QString::fromUtf8(bytes) != value)
                continue;
            if (QByteArrayView(bytes).isValidUtf8())
                return true;  // the replacement character is the name's own
            reportFailure(displayPath(bytes), QStringLiteral("file name is not valid UTF-8"));
            return false;
        }
    }
    // No argument decodes to this value, so its raw bytes are unknown and the decoded text is
    // reported instead.
    reportFailure(value, QStringLiteral("file name is not valid UTF-8"));
    return false;
}

QString printable(const QString &text)
{
    QString s;
    s.reserve(text.size());
    escapeInto(s, text);
    return s;
}

}  // namespace tv::cli
