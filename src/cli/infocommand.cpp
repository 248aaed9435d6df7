// tunevault-cli info [--time] FILE...: for each file one line of JSON with the values a scan in
// add mode would store, read by the scan's own code. It only reads: no catalogue, no log.

#include "clicommand.h"

#include "export/recordwriter.h"
#include "midi/folderwalk.h"
#include "midi/scandata.h"
#include "platform/midimeasure.h"
#include "platform/tverror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <memory>
#include <new>

namespace tv::cli {

namespace {

int runInfo(const QStringList &args);
const Registration kInfoCommand({"info", "info [--time] FILE...", runInfo});

QString valuesLine(const ScanValues &v)
{
    JsonLine j;
    j.text("LongName", v.longName)
        .number("FileSize", v.fileSize)
        .text("LastDate", v.lastDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
        .number("Tempo", v.facts.tempo)
        .text("CopyrightNotice", v.facts.copyrightNotice)
        .text("KeySign", v.facts.keySign)
        .number("MidiFormat", v.facts.midiFormat)
        .text("Title", v.facts.title)
        .text("TimeSign", v.facts.timeSign)
        .number("NumberOfTracks", v.facts.numberOfTracks)
        .boolean("Lyrics", v.lyrics);
    if (v.length)
        j.number("Length", v.length->length).text("LengthTime", v.length->text());
    return QString::fromUtf8(j.line());
}

QString errorLine(const QString &path, const QString &error)
{
    return QString::fromUtf8(JsonLine().text("LongName", path).text("error", error).line());
}

int runInfo(const QStringList &args)
{
    bool measure = false;
    QStringList files;
    QList<QByteArray> nativeFiles;  // the same names as the system passed them
    const QList<QByteArray> native = nativeCommandArguments();
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--time")) {
            measure = true;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usageError(kInfoCommand.command, QStringLiteral("unknown option '%1'").arg(a));
        } else {
            files << a;
            nativeFiles << (i < native.size() ? native.at(i) : QFile::encodeName(a));
        }
    }
    if (files.isEmpty())
        return usageError(kInfoCommand.command, QStringLiteral("info needs at least one file"));

    // Measuring needs no sound: the device is opened and closed, never played.
    std::unique_ptr<MeasuringSequencer> device;
    if (measure)
        device = std::make_unique<MeasuringSequencer>();
    int result = kExitOk;
    for (qsizetype i = 0; i < files.size() && !standardOutputFailed(); ++i) {
        // The scan hands GetScanData full paths; so does this.
        const QString path = QFileInfo(files.at(i)).absoluteFilePath();
        QString line;
        // A name that is not valid UTF-8 has no text that names the file: the scan cannot
        // catalogue it, and reading by the decoded text would find nothing.
        const QByteArray &name = nativeFiles.at(i);
        if (!name.isValidUtf8()) {
            struct stat st;
            const bool exists = ::stat(name.constData(), &st) == 0;
            const QByteArray full = name.startsWith('/') ? name : QFile::encodeName(QDir::currentPath()) + '/' + name;
            out(errorLine(displayPath(full),
                          exists ? QStringLiteral("File name is not valid UTF-8") : QStringLiteral("File not found")));
            result = kExitFailed;
            continue;
        }
        try {
            const std::optional<ScanValues> v = readScanValues(path, true, device.get());
            line = v ? valuesLine(*v) : errorLine(path, QStringLiteral("File not found"));
            if (!v)
                result = kExitFailed;
        } catch (const TvError &e) {
            line = errorLine(path, isDriveError(e.number()) ? QStringLiteral("Drive not ready") : e.description());
            result = kExitFailed;
        } catch (const std::bad_alloc &) {
            line = errorLine(path, QStringLiteral("Out of memory"));
            result = kExitFailed;
        }
        out(line);
    }
    return result;
}

}  // namespace

}  // namespace tv::cli
