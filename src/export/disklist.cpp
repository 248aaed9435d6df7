/*
 * Joins the catalogue's per-disk totals with one snapshot of the mounted disks, matching them by
 * volume name, and formats sizes and dates for display.
 */
#include "disklist.h"

#include "catalogue/database.h"
#include "catalogue/volumenames.h"
#include "diskmap.h"

#include <QDateTime>
#include <QLocale>

namespace tv {

QList<DiskAnswer> diskAnswers(Database &db)
{
    const QList<DiskSummary> summaries = db.diskSummaries();
    const DiskMap disks = DiskMap::current(db.givenVolumeNames(), cataloguedIn(db));
    QList<DiskAnswer> out;
    out.reserve(summaries.size());
    for (const DiskSummary &s : summaries) {
        DiskAnswer a;
        a.name = s.name;
        a.songs = s.songs;
        a.totalSize = s.totalSize;
        a.newest = s.newest;
        // A null name becomes the empty text, which no mapped disk carries, so records without a
        // disk come out unconnected with no mount points.
        const QString name = s.name.toString();
        a.connected = disks.connected(name);
        a.ambiguous = disks.ambiguous(name);
        a.mountPoints = disks.mountPoints(name);
        out.append(a);
    }
    return out;
}

QString readableSize(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    // The C locale keeps the decimal point whatever the user's language: 1400000 gives "1.4 MB".
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString isoDate(const QVariant &date)
{
    return date.typeId() == QMetaType::QDateTime ? date.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                                 : QString();
}

}  // namespace tv
