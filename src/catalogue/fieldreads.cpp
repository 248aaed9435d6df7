#include "fieldreads.h"

#include "sqlitecatalogue.h"

#include <sqlite3.h>

#include <QVarLengthArray>

namespace tv {

namespace {

SqliteDatabase &sqliteOf(Database &db)
{
    auto *s = dynamic_cast<SqliteDatabase *>(&db);
    if (!s)
        throw TvError(catalogue_err::Generic, QStringLiteral("Not a catalogue connection."));
    return *s;
}

}  // namespace

QVector<QVariant> FieldValues(const Recordset &rs, int field, int first, int count)
{
    SqliteDatabase &db = sqliteOf(rs.database());
    const SourceInfoPtr info = db.sourceInfo(rs.source());
    if (field < 0 || field >= int(info->fields.size()))
        throw TvError(err::ItemNotFound, QStringLiteral("Item not found in this collection."));
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(quoteName(info->baseColumns.at(field)), quoteName(info->baseTable));
    const int end = qMin(rs.RecordCount(), first + count);
    QVector<QVariant> out;
    out.reserve(qMax(0, end - first));
    Query s(db.statement(sql));
    for (int p = qMax(0, first); p < end; ++p) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, rs.bookmarkAt(p));
        out.append(stepRow(s) ? readValue(s, 0, info->fields.at(field).type) : QVariant());
    }
    return out;
}

bool HasRecord(Database &db, const QString &table, const QVariantMap &values)
{
    SqliteDatabase &sdb = sqliteOf(db);
    const SourceInfoPtr info = sdb.sourceInfo(table);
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
    Query s(sdb.matchStatement(*info, columns, nulls));
    int bound = 0;
    for (int i = 0; i < n; ++i)
        if (columns[size_t(i)] && !nulls[size_t(i)])
            bindValue(s, ++bound, stored[i]);
    return stepRow(s);
}

}  // namespace tv
