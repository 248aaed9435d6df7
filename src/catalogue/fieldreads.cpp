// The narrow reads by field values: one field of a record set's rows, and whether a table
// holds a record with given exact values.

#include "sqlitecatalogue.h"
#include "sqliterecordset.h"

#include <sqlite3.h>

#include <QVarLengthArray>

#include <vector>

namespace tv {

QVector<QVariant> SqliteRecordset::fieldValues(int field, int first, int count) const
{
    SqliteDatabase &db = *m_db;
    const SourceInfoPtr info = db.sourceInfo(source());
    if (field < 0 || field >= int(info->fields.size()))
        throw TvError(err::kItemNotFound, QStringLiteral("Item not found in this collection."));
    const QString column = quoteName(info->baseColumns.at(field)), table = quoteName(info->baseTable);
    const int end = qMin(RecordCount(), first + count);
    QVector<QVariant> out;
    out.reserve(qMax(0, end - first));
    std::vector<qint64> ids;
    ids.reserve(size_t(qMax(0, end - first)));
    bool rising = true;
    for (int p = qMax(0, first); p < end; ++p) {
        ids.push_back(bookmarkAt(p));
        rising = rising && (ids.size() == 1 || ids.back() > ids[ids.size() - 2]);
    }
    // Rows in the table's order over a stretch not much longer than their count (a found set
    // or the whole table in the order they were stored): one read of the stretch instead of a
    // look-up of each row, which cost about 2 µs a row.
    if (rising && !ids.empty() && ids.back() - ids.front() < 2 * qint64(ids.size())) {
        Query s(db.statement(
            QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid BETWEEN ? AND ? ORDER BY rowid").arg(column, table)));
        sqlite3_bind_int64(s, 1, ids.front());
        sqlite3_bind_int64(s, 2, ids.back());
        size_t k = 0;
        while (k < ids.size() && stepRow(s)) {
            const qint64 row = sqlite3_column_int64(s, 0);
            for (; k < ids.size() && ids[k] < row; ++k)
                out.append(QVariant());  // gone since the set was opened
            if (k < ids.size() && ids[k] == row) {
                out.append(readValue(s, 1, info->fields.at(field).type));
                ++k;
            }
        }
        for (; k < ids.size(); ++k)
            out.append(QVariant());
        return out;
    }
    Query s(db.statement(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(column, table)));
    for (const qint64 id : ids) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, id);
        out.append(stepRow(s) ? readValue(s, 0, info->fields.at(field).type) : QVariant());
    }
    return out;
}

bool SqliteDatabase::hasRecord(const QString &table, const QVariantMap &values)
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
            throw TvError(err::kItemNotFound, QStringLiteral("Item not found in this collection."));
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
