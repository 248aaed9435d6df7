// tunevault-cli find [CRITERIA] [--catalogue FILE] [--sort "[Field] Asc|Desc"] [--format json|csv|m3u|m3u8|xlsx]:
// the records that find mode would show for the criteria, in the order a sort would give them,
// as JSON lines, CSV, an M3U playlist of the songs at hand (m3u8 is the same UTF-8 playlist;
// the songs it leaves out are counted on stderr) or a spreadsheet workbook (to a file or a
// pipe, never onto a terminal). It only reads the catalogue.
//
// Exit code 0 (also when nothing is found), 1 when the catalogue cannot be read, 2 for a
// command line, criteria or sort not understood.

#include "clicommand.h"
#include "diskanswers.h"
#include "commandline.h"

#include "catalogue/database.h"
#include "catalogue/fieldnames.h"
#include "catalogue/recordquery.h"
#include "catalogue/volumenames.h"
#include "export/diskmap.h"
#include "export/recordwriter.h"
#include "platform/tverror.h"

#include <QFile>

#include <unistd.h>

#include <vector>

namespace tv::cli {

namespace {

int runFind(const QStringList &args);
const Registration kFindCommand(
    {"find", "find [CRITERIA] [--catalogue FILE] [--sort \"[Field] Asc|Desc\"] [--format json|csv|m3u|m3u8|xlsx]",
     runFind});

// Errors of a criteria or sort text (does not parse, unknown field, a value of the wrong kind).
bool isCriteriaError(int number) { return number == 3075 || number == 3464 || number == 3421; }

int runFind(const QStringList &args)
{
    QCommandLineParser p;
    const QCommandLineOption catalogueOpt = catalogueOption();
    const QCommandLineOption sortOpt(QStringLiteral("sort"), QStringLiteral("The order, as \"[Title] Asc\"."),
                                     QStringLiteral("SORT"));
    const QCommandLineOption formatOpt(QStringLiteral("format"),
                                       QStringLiteral("json (the default), csv, m3u, m3u8 or xlsx."),
                                       QStringLiteral("FORMAT"), QStringLiteral("json"));
    p.addOptions({catalogueOpt, sortOpt, formatOpt});
    p.addPositionalArgument(QStringLiteral("CRITERIA"), QStringLiteral("As find mode takes them; none: every record."));
    if (const int rc = parseCommand(p, kFindCommand.command, args); rc >= 0)
        return rc;
    const QStringList positional = p.positionalArguments();
    if (positional.size() > 1)
        return usageError(kFindCommand.command, QStringLiteral("give the criteria as one argument (in quotes)"));
    RecordFormat format;
    if (!recordFormatFromName(p.value(formatOpt), &format))
        return usageError(kFindCommand.command, QStringLiteral("unknown format '%1'").arg(p.value(formatOpt)));
    // A workbook is binary: it goes to a file or a pipe, not onto a terminal's screen.
    if (format == RecordFormat::Xlsx && ::isatty(STDOUT_FILENO) == 1)
        return usageError(
            kFindCommand.command,
            QStringLiteral("an xlsx workbook is binary: redirect standard output to a file (> FILE.xlsx)"));
    QString catalogue;
    if (const int rc = catalogueToUse(givenCatalogue(p, catalogueOpt), &catalogue); rc >= 0)
        return rc;

    DatabasePtr db;
    try {
        db = openCatalogue(catalogue, true);
    } catch (const TvError &e) {
        reportFailure(catalogue, e.description());
        return kExitFailed;
    }
    std::unique_ptr<RecordQuery> query;
    try {
        query = std::make_unique<RecordQuery>(
            db->openQuery(tv::tablename::tabData, positional.value(0), p.value(sortOpt)));
    } catch (const TvError &e) {
        reportFailure(isCriteriaError(e.number()) ? QString() : catalogue, e.description());
        return isCriteriaError(e.number()) ? kExitUsage : kExitFailed;
    }

    DiskMap disks({});
    try {
        if (format == RecordFormat::Json || format == RecordFormat::M3u)
            disks = DiskMap::current(db->givenVolumeNames(), cataloguedIn(*db));
    } catch (const TvError &e) {
        err(QStringLiteral("tunevault-cli: %1\n").arg(printable(e.description())));
        return kExitFailed;
    }
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly))
        return kExitFailed;
    const std::unique_ptr<RecordWriter> writer = makeRecordWriter(format, output, disks);
    const int fieldCount = int(query->fields().size());
    std::vector<RecordCell> cells(static_cast<size_t>(fieldCount));
    qint64 found = 0;
    try {
        writer->begin(query->fields());
        // A failed write (a full disk, a closed pipe) ends the output; main reports it.
        while (!standardOutputFailed() && output.error() == QFileDevice::NoError && query->next()) {
            for (int i = 0; i < fieldCount; ++i)
                cells[size_t(i)] = query->cell(i);
            writer->record(cells.data());
            ++found;
        }
        writer->end();
    } catch (const TvError &e) {
        output.close();
        reportFailure(catalogue, e.description());
        return kExitFailed;
    }
    output.close();
    // Reported when standard output is closed, with every other command's output.
    if (output.error() != QFileDevice::NoError)
        standardOutputFailedWith(output.errorString());
    // A playlist that leaves songs out says so, so that a short or empty one is not a mystery.
    if (const QString leftOut = leftOutText(writer->leftOut(), found); !leftOut.isEmpty())
        err(QStringLiteral("tunevault-cli: %1\n").arg(leftOut));
    reportNotAnswering(kFindCommand.command, disks);
    return kExitOk;
}

}  // namespace

}  // namespace tv::cli
