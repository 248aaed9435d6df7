// tunevault-cli info [--time] FILE...: for each file one line of JSON with the values a scan in
// add mode would store, read by the scan's own code. It only reads: no catalogue, no log.

#include "clicommand.h"

#include "midi/scandata.h"
#include "platform/fluidsequencer.h"
#include "platform/tverror.h"

#include <QFileInfo>

#include <memory>
#include <new>

namespace tv::cli {

namespace {

int runInfo(const QStringList &args);
const Registration infoCommand({"info", "info [--time] FILE...", runInfo});

QString valuesLine(const ScanValues &v)
{
    QJsonObject o{{QStringLiteral("LongName"), v.longName},
                  {QStringLiteral("FileSize"), v.fileSize},
                  {QStringLiteral("LastDate"), v.lastDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
                  {QStringLiteral("Tempo"), v.facts.tempo},
                  {QStringLiteral("CopyrightNotice"), v.facts.copyrightNotice},
                  {QStringLiteral("KeySign"), v.facts.keySign},
                  {QStringLiteral("MidiFormat"), v.facts.midiFormat},
                  {QStringLiteral("Title"), v.facts.title},
                  {QStringLiteral("TimeSign"), v.facts.timeSign},
                  {QStringLiteral("NumberOfTracks"), v.facts.numberOfTracks},
                  {QStringLiteral("Lyrics"), v.lyrics}};
    if (v.length) {
        o.insert(QStringLiteral("Length"), v.length->length);
        o.insert(QStringLiteral("LengthTime"), v.length->text());
    }
    return jsonLine(o);
}

QString errorLine(const QString &path, const QString &error)
{
    return jsonLine({{QStringLiteral("LongName"), path}, {QStringLiteral("error"), error}});
}

int runInfo(const QStringList &args)
{
    bool measure = false;
    QStringList files;
    bool options = true;
    for (const QString &a : args) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--time")) {
            measure = true;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usageError(infoCommand.command, QStringLiteral("unknown option \"%1\"").arg(a));
        } else {
            files << a;
        }
    }
    if (files.isEmpty())
        return usageError(infoCommand.command, QStringLiteral("info needs at least one file"));

    // Measuring needs no sound: the device is opened and closed, never played.
    std::unique_ptr<FluidSequencer> device;
    if (measure)
        device = std::make_unique<FluidSequencer>();
    int result = ExitOk;
    for (const QString &file : files) {
        // The scan hands GetScanData full paths; so does this.
        const QString path = QFileInfo(file).absoluteFilePath();
        QString line;
        try {
            const std::optional<ScanValues> v = readScanValues(path, true, device.get());
            line = v ? valuesLine(*v) : errorLine(path, QStringLiteral("File not found"));
            if (!v)
                result = ExitFailed;
        } catch (const TvError &e) {
            line = errorLine(path, isDriveError(e.number()) ? QStringLiteral("Drive not ready") : e.description());
            result = ExitFailed;
        } catch (const std::bad_alloc &) {
            line = errorLine(path, QStringLiteral("Out of memory"));
            result = ExitFailed;
        }
        out(line);
    }
    return result;
}

}  // namespace

}  // namespace tv::cli
