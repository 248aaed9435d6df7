// tunevault-cli disks [--catalogue FILE] [--format json|text]: every disk the catalogue knows, with
// its songs, their total size and the newest file date, and whether it is mounted now and where.
// A disk name that several mounted file systems carry is ambiguous: no mount point is guessed.

#include "clicommand.h"
#include "commandline.h"

#include "catalogue/database.h"
#include "catalogue/recordquery.h"
#include "catalogue/volumenames.h"
#include "export/diskmap.h"
#include "export/recordwriter.h"
#include "platform/tverror.h"

#include <QDateTime>
#include <QLocale>

namespace tv::cli {

namespace {

int runDisks(const QStringList &args);
const Registration disksCommand({"disks", "disks [--catalogue FILE] [--format json|text]", runDisks});

QString isoDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

QString jsonLine(const DiskSummary &d, const DiskMap &disks)
{
    const QString name = d.name.toString();
    const QStringList points = disks.mountPoints(name);
    JsonLine j;
    if (d.name.isNull())
        j.null("DiskVolume");
    else
        j.text("DiskVolume", name);
    j.number("Songs", d.songs).number("TotalSize", d.totalSize);
    if (d.newest.isNull())
        j.null("NewestDate");
    else
        j.text("NewestDate", isoDate(d.newest));
    j.boolean("Connected", disks.connected(name));
    if (points.size() == 1)
        j.text("MountPoint", points.first());
    else
        j.null("MountPoint");
    j.boolean("Ambiguous", disks.ambiguous(name));
    return QString::fromUtf8(j.line());
}

// A size as people read it, in SI units (1 kB = 1000 bytes): "512 bytes", "1.4 MB", "3.2 GB".
QString readableSize(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString textLine(const DiskSummary &d, const DiskMap &disks)
{
    const QString name = d.name.toString();
    QStringList points = disks.mountPoints(name);
    for (QString &p : points)
        p = printable(p);
    QString where = QStringLiteral("not connected");
    if (disks.ambiguous(name))
        where = QStringLiteral("ambiguous: mounted at ") + points.join(QStringLiteral(", "));
    else if (disks.connected(name))
        where = QStringLiteral("mounted at ") + points.first();
    const QString newest = isoDate(d.newest);
    // One line a disk: a line break in a name or a mount point is escaped as any control is.
    return QStringLiteral("%1\t%2 songs\t%3\tnewest %4\t%5\n")
        .arg(d.name.isNull() ? QStringLiteral("(no disk)") : printable(name), QString::number(d.songs),
             readableSize(d.totalSize), newest.isEmpty() ? QStringLiteral("-") : newest, where);
}

int runDisks(const QStringList &args)
{
    CatalogueReport options;
    if (const int rc = parseCatalogueReport(disksCommand.command, args, &options); rc >= 0)
        return rc;
    QList<DiskSummary> summaries;
    DatabasePtr db;
    GivenNames given;
    try {
        db = openCatalogue(options.catalogue, true);
        summaries = db->DiskSummaries();
        given = db->GivenVolumeNames();
    } catch (const TvError &e) {
        reportFailure(options.catalogue, e.description());
        return ExitFailed;
    }
    const DiskMap disks = DiskMap::current(given, CataloguedIn(*db));
    for (qsizetype i = 0; i < summaries.size() && !standardOutputFailed(); ++i)
        out(options.json ? jsonLine(summaries.at(i), disks) : textLine(summaries.at(i), disks));
    return ExitOk;
}

}  // namespace

}  // namespace tv::cli
