// The records of one folder's files on one disk, in one read.

#include "sqlitecatalogue.h"

#include <sqlite3.h>

namespace tv {

QSet<QString> SqliteDatabase::recordedFilesInFolder(const QString &folderPrefix, const QString &volume)
{
    // The paths that begin with the prefix form one range of the unique index (LongName,
    // DiskVolume) in its byte order: from the prefix up to the prefix with its last byte
    // raised ("/" + 1 is "0").
    const QByteArray low = folderPrefix.toUtf8();
    QByteArray high = low;
    if (high.isEmpty() || high.back() != '/')
        return {};
    high.back() = '0';
    const bool noVolume = volume.isEmpty();
    const QString sql = noVolume ? QStringLiteral("SELECT LongName FROM tabData WHERE LongName >= ?1 AND LongName < ?2 "
                                                  "AND DiskVolume IS NULL")
                                 : QStringLiteral("SELECT LongName FROM tabData WHERE LongName >= ?1 AND LongName < ?2 "
                                                  "AND DiskVolume = ?3");
    Query s(statement(sql));
    sqlite3_bind_text(s, 1, low.constData(), int(low.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, high.constData(), int(high.size()), SQLITE_TRANSIENT);
    QByteArray vol;
    if (!noVolume) {
        vol = volume.toUtf8();
        sqlite3_bind_text(s, 3, vol.constData(), int(vol.size()), SQLITE_TRANSIENT);
    }
    QSet<QString> out;
    while (stepRow(s)) {
        if (sqlite3_column_type(s, 0) != SQLITE_TEXT)
            continue;
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        const int n = sqlite3_column_bytes(s, 0);
        const QByteArrayView name(text + low.size(), n - low.size());
        if (n > low.size() && !name.contains('/'))
            out.insert(QString::fromUtf8(text, n));
    }
    return out;
}

}  // namespace tv
