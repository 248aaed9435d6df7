// The records of one folder's files on one disk, in one read.

#include "sqlitecatalogue.h"

#include <sqlite3.h>

namespace tv {

namespace {

// The records on volume whose paths begin with folderPrefix (ending in "/"): one range of the
// unique index (LongName, DiskVolume) in its byte order, from the prefix up to the prefix with
// its last byte raised ("/" + 1 is "0"). columns: what is selected, tail: after the condition.
struct PrefixRange {
    QByteArray low, high, volume;
    bool valid = false;
    PrefixRange(const QString &folderPrefix, const QString &vol) : low(folderPrefix.toUtf8()), volume(vol.toUtf8())
    {
        high = low;
        valid = !high.isEmpty() && high.back() == '/';
        if (valid)
            high.back() = '0';
    }
    QString sql(const char *columns, const char *tail) const
    {
        return QStringLiteral("SELECT %1 FROM tabData WHERE LongName >= ?1 AND LongName < ?2 AND %2%3")
            .arg(QLatin1String(columns),
                 volume.isEmpty() ? QStringLiteral("DiskVolume IS NULL") : QStringLiteral("DiskVolume = ?3"),
                 QLatin1String(tail));
    }
    void bind(sqlite3_stmt *s) const
    {
        sqlite3_bind_text(s, 1, low.constData(), int(low.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, high.constData(), int(high.size()), SQLITE_TRANSIENT);
        if (!volume.isEmpty())
            sqlite3_bind_text(s, 3, volume.constData(), int(volume.size()), SQLITE_TRANSIENT);
    }
};

}  // namespace

QSet<QString> SqliteDatabase::recordedFilesInFolder(const QString &folderPrefix, const QString &volume)
{
    const PrefixRange range(folderPrefix, volume);
    if (!range.valid)
        return {};
    Query s(statement(range.sql("LongName", "")));
    range.bind(s);
    const QByteArray &low = range.low;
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

bool SqliteDatabase::hasRecordsBelow(const QString &folderPrefix, const QString &volume)
{
    const PrefixRange range(folderPrefix, volume);
    if (!range.valid)
        return false;
    Query s(statement(range.sql("1", " LIMIT 1")));
    range.bind(s);
    return stepRow(s);
}

}  // namespace tv
