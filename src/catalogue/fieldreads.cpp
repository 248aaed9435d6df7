// The narrow reads by field values: one field of a record set's rows, and whether a table
// holds a record with given exact values.

#include "sqlitecatalogue.h"
#include "sqliterecordset.h"

#include <sqlite3.h>

#include <QVarLengthArray>

namespace tv {

QVector<QVariant> SqliteRecordset::FieldValues(int field, int first, int count) const
{
    SqliteDatabase &db = *m_db;
    const SourceInfoPtr info = db.sourceInfo(source());
    if (field < 0 || field >= int(info->fields.size()))
        throw TvError(err::ItemNotFound, QStringLiteral("Item not found in this collection."));
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(quoteName(info->baseColumns.at(field)), quoteName(info->baseTable));
    const int end = qMin(RecordCount(), first + count);
    QVector<QVariant> out;
    out.reserve(qMax(0, end - first));
    Query s(db.statement(sql));
    for (int p = qMax(0, first); p < end; ++p) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, bookmarkAt(p));
        out.append(stepRow(s) ? readValue(s, 0, info->fields.at(field).type) : QVariant());
    }
    return out;
}

bool SqliteDatabase::HasRecord(const QString &table, const QVariantMap &values)
{
    const SourceInfoPtr info = sourceInfo(table);
    const int n = int(info->fields.size());
    std::vector<bool> columns(size_t(n), false), nulls(size_t(n), false);
    QVarLengthArray<QVariant, 8> stored(n);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        int index = -1;
        for (int i = 0; i < n; ++i) {
            if (info->fields.at(i).name.compare(it.key(), Qt::CaseInsensitive) == 0)
                index = i;
        }
        if (index < 0)
            throw TvError(err::ItemNotFound, QStringLiteral("Item not found in this collection."));
        const QVariant v = storageValue(it.value(), info->fields.at(index));
        if (columns[size_t(index)]) {
            // The same field named twice (in other letter case): it cannot hold two values.
            if (v.isNull() != nulls[size_t(index)] || (!v.isNull() && v != stored[index]))
                return false;
            continue;
        }
        columns[size_t(index)] = true;
        nulls[size_t(index)] = v.isNull();
        stored[index] = v;
    }
    Query s(matchStatement(*info, columns, nulls));
    int bound = 0;
    for (int i = 0; i < n; ++i)
        if (columns[size_t(i)] && !nulls[size_t(i)])
            bindValue(s, ++bound, stored[i]);
    return stepRow(s);
}

}  // namespace tv
