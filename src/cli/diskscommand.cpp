// tunevault-cli disks [--catalogue FILE] [--format json|text]: every disk the catalogue knows, with
// its songs, their total size and the newest file date, and whether it is mounted now and where.
// A disk name that several mounted file systems carry is ambiguous: no mount point is guessed.

#include "clicommand.h"
#include "commandline.h"

#include "catalogue/database.h"
#include "export/disklist.h"
#include "export/recordwriter.h"
#include "platform/tverror.h"

namespace tv::cli {

namespace {

int runDisks(const QStringList &args);
const Registration kDisksCommand({"disks", "disks [--catalogue FILE] [--format json|text]", runDisks});

QString jsonLine(const DiskAnswer &d)
{
    JsonLine j;
    if (d.name.isNull())
        j.null("DiskVolume");
    else
        j.text("DiskVolume", d.name.toString());
    j.number("Songs", d.songs).number("TotalSize", d.totalSize);
    if (d.newest.isNull())
        j.null("NewestDate");
    else
        j.text("NewestDate", isoDate(d.newest));
    j.boolean("Connected", d.connected);
    if (d.mountPoints.size() == 1)
        j.text("MountPoint", d.mountPoints.first());
    else
        j.null("MountPoint");
    j.boolean("Ambiguous", d.ambiguous);
    return QString::fromUtf8(j.line());
}

QString textLine(const DiskAnswer &d)
{
    QStringList points = d.mountPoints;
    for (QString &p : points)
        p = printable(p);
    QString where = QStringLiteral("not connected");
    if (d.ambiguous)
        where = QStringLiteral("ambiguous: mounted at ") + points.join(QStringLiteral(", "));
    else if (d.connected)
        where = QStringLiteral("mounted at ") + points.first();
    const QString newest = isoDate(d.newest);
    // One line a disk: a line break in a name or a mount point is escaped as any control is.
    return QStringLiteral("%1\t%2 songs\t%3\tnewest %4\t%5\n")
        .arg(d.name.isNull() ? QStringLiteral("(no disk)") : printable(d.name.toString()), QString::number(d.songs),
             readableSize(d.totalSize), newest.isEmpty() ? QStringLiteral("-") : newest, where);
}

int runDisks(const QStringList &args)
{
    CatalogueReport options;
    if (const int rc = parseCatalogueReport(kDisksCommand.command, args, &options); rc >= 0)
        return rc;
    QList<DiskAnswer> answers;
    try {
        DatabasePtr db = openCatalogue(options.catalogue, true);
        answers = diskAnswers(*db);
    } catch (const TvError &e) {
        reportFailure(options.catalogue, e.description());
        return kExitFailed;
    }
    for (qsizetype i = 0; i < answers.size() && !standardOutputFailed(); ++i)
        out(options.json ? jsonLine(answers.at(i)) : textLine(answers.at(i)));
    return kExitOk;
}

}  // namespace

}  // namespace tv::cli
