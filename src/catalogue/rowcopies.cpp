/*
 * Replays saved records as SQL. After each save on a watched record set, keep has the set move its
 * last write into the list, and writeAgain turns a range of that list into INSERT or UPDATE
 * statements by row id.
 */
#include "rowcopies.h"

#include "sqlitecatalogue.h"
#include "sqliterecordset.h"

#include <sqlite3.h>

#include <QStringList>

namespace tv {

RowCopies::~RowCopies() = default;

bool RowCopies::watch(Recordset &rs) { return rs.keepWrites(); }

bool RowCopies::keep(Recordset &rs) { return rs.copyLastWrite(*this); }

bool SqliteRecordset::copyLastWrite(RowCopies &into)
{
    std::optional<Write> w = takeWrite();
    if (!w)
        return false;
    // One connection serves the whole list, so rows kept together must come from record sets
    // sharing it; their tables may differ.
    into.m_db = m_db;
    into.m_rows.push_back({m_info, w->adding, std::move(w->columns), std::move(w->values), w->key});
    return true;
}

void RowCopies::writeAgain(int from, int count) const
{
    // Also keeps an empty list from reaching m_db, which is null until a row is kept.
    if (count <= 0)
        return;
    SqliteDatabase &sdb = *m_db;
    sdb.checkWritable();
    for (int i = from; i < from + count; ++i) {
        const Row &row = m_rows[size_t(i)];
        const SourceInfo &info = *row.info;
        QStringList cols;
        // Values are bound in this order: flags 1,0,1 over a, b, c take two values, for a and c.
        for (size_t c = 0; c < row.columns.size() && c < size_t(info.baseColumns.size()); ++c)
            if (row.columns[c])
                cols << quoteName(info.baseColumns[qsizetype(c)]);
        if (!row.adding && cols.isEmpty())
            continue;  // saved unchanged
        QString sql;
        if (row.adding) {
            // Under its own row id, so that the record sets that listed it find it again.
            QStringList marks{QStringLiteral("?")};
            for (qsizetype c = 0; c < cols.size(); ++c)
                marks << QStringLiteral("?");
            cols.prepend(QStringLiteral("rowid"));
            // A single arg call leaves a %1 inside a name alone.
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoteName(info.baseTable), cols.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")));
        } else {
            for (QString &c : cols)
                c += QStringLiteral(" = ?");
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                      .arg(quoteName(info.baseTable), cols.join(QStringLiteral(", ")));
        }
        Query s(sdb.statement(sql));
        int n = 1;
        if (row.adding)
            sqlite3_bind_int64(s, n++, row.key);
        for (const QVariant &v : row.values)
            bindValue(s, n++, v);
        // After two values n is 3, the WHERE parameter.
        if (!row.adding)
            sqlite3_bind_int64(s, n, row.key);
        s.exec();
    }
    sdb.touched();
}

}  // namespace tv
