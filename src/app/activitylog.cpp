#include "activitylog.h"

#include "errorbox.h"
#include "programfolder.h"
#include "prompts.h"
#include "processstart.h"
#include "settings.h"
#include "sharedvalues.h"

#include "platform/clock.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstdio>

namespace tv {

QString logFilePath() { return programFolder() + QStringLiteral("/tuneVAULT.log"); }

namespace {

bool g_logRefusalShown = false;

// A log path that is there but no regular file (a FIFO would hold the program until some
// other process read it) is neither read nor written; the user hears of it once a run of the
// program, and each time the log is asked for.
bool logRefused(bool tellAgain)
{
    const QString path = logFilePath();
    if (!isSpecialFile(path))
        return false;
    if (tellAgain || !g_logRefusalShown) {
        g_logRefusalShown = true;
        prompts().message(QStringLiteral("The activity log '%1' is not a regular file. tuneVAULT32 neither reads "
                                         "nor writes it.")
                              .arg(path),
                          Buttons::OK, Icon::Exclamation, kAppName);
    }
    return true;
}

}  // namespace

bool appendLogLine(const QString &line)
{
    if (logRefused(false))
        return false;
    const QByteArray path = QFile::encodeName(logFilePath());
    std::FILE *f = std::fopen(path.constData(), "ab");
    if (!f)
        throw errorFromErrno(errno);
    const QByteArray bytes = line.toUtf8() + "\r\n";
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size());
    const int writeErr = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
        throw errorFromErrno(written ? errno : writeErr);
    return true;
}

void resetLogRefusal() { g_logRefusalShown = false; }

QString logDateText(const QDate &date) { return QLocale().toString(date, QLocale::ShortFormat); }

QString logTimeText(const QTime &time)
{
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s'))) {
        // Put seconds after the minutes, with the separator that stands between hours and
        // minutes ("h:mm AP" -> "h:mm:ss AP", "HH.mm" -> "HH.mm.ss").
        const qsizetype m = format.lastIndexOf(QLatin1Char('m'));
        if (m >= 0) {
            QString separator = QStringLiteral(":");
            const qsizetype firstM = format.indexOf(QLatin1Char('m'));
            if (firstM > 0 && !format.at(firstM - 1).isLetter())
                separator = format.at(firstM - 1);
            format.insert(m + 1, separator + QStringLiteral("ss"));
        } else {
            format = QStringLiteral("HH:mm:ss");
        }
    }
    return locale.toString(time, format);
}

QString notFoundLine(const QString &prefix, const QString &path)
{
    const QDateTime now = clock().now();
    return prefix + logDateText(now.date()) + QStringLiteral(", ") + logTimeText(now.time()) + QStringLiteral(", ")
           + path;
}

void logFileNotFound(const QString &prefix, const QString &path)
{
    if (appendLogLine(notFoundLine(prefix, path)))
        shared().bLogWritten = true;
}

QString viewerProgram()
{
    const QString viewer = getSetting(key::Viewer).trimmed();
    // "Notepad.exe", the setting's old default, names no program here, so it means the same
    // as an empty setting.
    if (viewer.isEmpty() || viewer.compare(QLatin1String("Notepad.exe"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("xdg-open");
    return viewer;
}

bool startViewer(const QString &path)
{
    QString error;
    if (processStarter().startDetached(viewerProgram(), {path}, &error))
        return true;
    prompts().message(error.isEmpty() ? QStringLiteral("File not found") : error, Buttons::OK, Icon::None, kAppName);
    return false;
}

void ShowLogIfWritten()
{
    if (shared().bLogWritten) {
        try {
            appendLogLine(QString());
            startViewer(logFilePath());
        } catch (const TvError &e) {
            showPlainError(e, QStringLiteral("( modTuneVault.(Allgemein)_ShowLogIfWritten)"));
        }
    }
    shared().bLogWritten = false;
}

void ViewLogfile()
{
    const QString path = logFilePath();
    if (logRefused(true))
        return;
    if (FileExists(path))
        startViewer(path);
    else
        prompts().message(QStringLiteral("There's no logfile to view"), Buttons::OK, Icon::Exclamation,
                          QStringLiteral("tuneVAULT32 View logfile"));
}

}  // namespace tv
