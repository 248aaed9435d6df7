#include "commandline.h"

#include "versioninfo.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdio_ext.h>

namespace tv {

namespace {

QString systemText(int errnum) { return QString::fromLocal8Bit(std::strerror(errnum)); }

QString g_outputFailure;  // the reason of the first failed write to standard output

void write(std::FILE *stream, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    errno = 0;
    const size_t written = std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
    if (stream == stdout && (written != size_t(utf8.size()) || std::ferror(stdout) != 0))
        standardOutputFailedWith(systemText(errno != 0 ? errno : EIO));
}

// text without the first occurrence of part; true when there was one.
bool cut(QString &text, const QString &part)
{
    const qsizetype at = text.indexOf(part);
    if (at < 0)
        return false;
    text.remove(at, part.size());
    return true;
}

}  // namespace

void writeOut(const QString &text) { write(stdout, text); }

void writeErr(const QString &text) { write(stderr, text); }

bool standardOutputFailed() { return !g_outputFailure.isEmpty() || std::ferror(stdout) != 0; }

void standardOutputFailedWith(const QString &reason)
{
    if (g_outputFailure.isEmpty())
        g_outputFailure = reason;
}

QString closeStandardOutput()
{
    // As the C library's own tools close it: buffered output that cannot be written, an
    // earlier failed write or a failing close is a failure; closing a standard output that was
    // never open is none when nothing was written to it.
    const bool pending = __fpending(stdout) != 0;
    errno = 0;
    if (std::fflush(stdout) != 0)
        standardOutputFailedWith(systemText(errno != 0 ? errno : EIO));
    if (std::ferror(stdout) != 0)
        standardOutputFailedWith(systemText(EIO));
    errno = 0;
    if (std::fclose(stdout) != 0 && (pending || errno != EBADF))
        standardOutputFailedWith(systemText(errno != 0 ? errno : EIO));
    return g_outputFailure;
}

QString failureText(const QString &program, const QString &name, const QString &reason)
{
    QString r = reason.trimmed();
    // A window's location ("text( modTuneVault.(Allgemein)_GetScanData)").
    if (r.endsWith(QLatin1Char(')'))) {
        const qsizetype at = r.lastIndexOf(QLatin1String("( "));
        if (at > 0)
            r.truncate(at);
    }
    if (!name.isEmpty()) {
        QStringList forms{name};
        const QString absolute = QFileInfo(name).absoluteFilePath();
        if (absolute != name)
            forms << absolute;
        for (const QString &n : forms) {
            const QString quoted = QLatin1Char('\'') + n + QLatin1Char('\'');
            if (r.startsWith(quoted + QLatin1String(" is ")))
                r.remove(0, quoted.size() + 4);
            if (r.startsWith(n + QLatin1String(": ")))
                r.remove(0, n.size() + 2);
            if (r.endsWith(QLatin1String(": ") + n))
                r.chop(n.size() + 2);
            // "reason (NAME: detail)": the detail without the name
            r.replace(QLatin1String(" (") + n + QLatin1String(": "), QLatin1String(" ("));
            cut(r, QLatin1String(" (") + n + QLatin1Char(')')) || cut(r, QLatin1String(": ") + quoted)
                || cut(r, QLatin1Char(' ') + quoted);
        }
    }
    r = r.trimmed();
    // A reason that names the file in quotes already says which: the name is not repeated.
    bool named = false;
    if (!name.isEmpty()) {
        for (const QString &n : {name, QFileInfo(name).absoluteFilePath()})
            named = named || r.contains(QLatin1Char('\'') + n + QLatin1Char('\''));
    }
    while (r.endsWith(QLatin1Char('.')) && !r.endsWith(QLatin1String("...")))
        r.chop(1);
    if (!r.isEmpty() && r.at(0).isUpper() && (r.size() == 1 || !r.at(1).isUpper()))
        r[0] = r.at(0).toLower();
    QString text = program + QLatin1String(": ");
    if (!name.isEmpty() && !named)
        text += name + QLatin1String(": ");
    return text + r + QLatin1Char('\n');
}

QString helpText(const QCommandLineParser &parser, const QStringList &args)
{
    // The usage line names the program as it is called, not by the path it was started by.
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    if (!args.isEmpty() && text.startsWith(usage + args.first()))
        text.replace(usage.size(), args.first().size(), QFileInfo(args.first()).fileName());
    return text;
}

int handleStandardOptions(QCommandLineParser &parser, const QStringList &args, const QString &extraHelp)
{
    const QString program = args.isEmpty() ? QString() : QFileInfo(args.first()).fileName();
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(args)) {
        writeErr(failureText(program, QString(), parser.errorText())
                 + QStringLiteral("Try '%1 --help' for more information.\n").arg(program));
        return kExitUsage;
    }
    if (parser.isSet(help)) {
        writeOut(helpText(parser, args) + extraHelp);
        return 0;
    }
    if (parser.isSet(version)) {
        writeOut(
            QStringLiteral("%1 (%2) %3\n%4").arg(program, kAppName, version::versionText(), version::kLicenceNotice));
        return 0;
    }
    return -1;
}

}  // namespace tv
