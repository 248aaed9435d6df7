#include "fieldreads.h"

#include "sqlitecatalogue.h"

#include <sqlite3.h>

namespace tv {

namespace {

SqliteDatabase &sqliteOf(Database &db)
{
    auto *s = dynamic_cast<SqliteDatabase *>(&db);
    if (!s)
        throw TvError(catalogue_err::Generic, QStringLiteral("Not a catalogue connection."));
    return *s;
}

QString quoted(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

QVector<QVariant> FieldValues(const Recordset &rs, int field, int first, int count)
{
    SqliteDatabase &db = sqliteOf(rs.database());
    const SourceInfoPtr info = db.sourceInfo(rs.source());
    if (field < 0 || field >= int(info->fields.size()))
        throw TvError(err::ItemNotFound, QStringLiteral("Item not found in this collection."));
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(quoted(info->baseColumns.at(field)), quoted(info->baseTable));
    const int end = qMin(rs.RecordCount(), first + count);
    QVector<QVariant> out;
    out.reserve(qMax(0, end - first));
    StatementGuard s(db.statement(sql));
    for (int p = qMax(0, first); p < end; ++p) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, rs.bookmarkAt(p));
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            out.append(readValue(s, 0, info->fields.at(field).type));
        else if (rc == SQLITE_DONE)
            out.append(QVariant());
        else
            throwSqlite(db.handle(), rc);
    }
    return out;
}

bool HasRecord(Database &db, const QString &table, const QVariantMap &values)
{
    SqliteDatabase &sdb = sqliteOf(db);
    const SourceInfoPtr info = sdb.sourceInfo(table);
    QStringList where;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        int index = -1;
        for (int i = 0; i < info->fields.size(); ++i) {
            if (info->fields.at(i).name.compare(it.key(), Qt::CaseInsensitive) == 0)
                index = i;
        }
        if (index < 0)
            throw TvError(err::ItemNotFound, QStringLiteral("Item not found in this collection."));
        const QVariant v = storageValue(it.value(), info->fields.at(index));
        where << quoted(info->baseColumns.at(index)) + (v.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
        if (!v.isNull())
            bound << v;
    }
    const QString sql = QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1")
                            .arg(quoted(info->baseTable),
                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    StatementGuard s(sdb.statement(sql));
    for (int i = 0; i < bound.size(); ++i)
        bindValue(s, i + 1, bound.at(i));
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwSqlite(sdb.handle(), rc);
    return rc == SQLITE_ROW;
}

}  // namespace tv
