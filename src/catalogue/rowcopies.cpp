#include "rowcopies.h"

#include "sqlitecatalogue.h"

#include <sqlite3.h>

namespace tv {

RowCopies::~RowCopies() { clear(); }

void RowCopies::clear()
{
    for (Row &r : m_rows)
        for (sqlite3_value *v : r.values)
            sqlite3_value_free(v);
    m_rows.clear();
}

bool RowCopies::keep(Database &db, const QString &source, qint64 rowid)
{
    auto *sdb = dynamic_cast<SqliteDatabase *>(&db);
    if (!sdb || !sdb->isOpen())
        return false;
    try {
        int table = -1;
        for (size_t i = 0; i < m_tables.size(); ++i)
            if (m_tables[i].source == source)
                table = int(i);
        if (table < 0) {
            const SourceInfoPtr info = sdb->sourceInfo(source);
            if (info->baseColumns.isEmpty())
                return false;
            QStringList cols;
            QStringList marks{QStringLiteral("?")};
            for (const QString &c : info->baseColumns) {
                cols << quoteName(c);
                marks << QStringLiteral("?");
            }
            const QString base = quoteName(info->baseTable);
            m_tables.push_back({source,
                                QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols.join(QStringLiteral(", ")), base),
                                QStringLiteral("INSERT OR REPLACE INTO %1 (rowid, %2) VALUES (%3)")
                                    .arg(base, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))});
            table = int(m_tables.size()) - 1;
        }
        StatementGuard s(sdb->statement(m_tables[size_t(table)].select));
        sqlite3_bind_int64(s, 1, rowid);
        if (sqlite3_step(s) != SQLITE_ROW)
            return false;
        Row row{table, rowid, {}};
        const int n = sqlite3_column_count(s);
        row.values.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            sqlite3_value *v = sqlite3_value_dup(sqlite3_column_value(s, i));
            if (!v) {
                for (sqlite3_value *w : row.values)
                    sqlite3_value_free(w);
                return false;
            }
            row.values.push_back(v);
        }
        m_rows.push_back(std::move(row));
        return true;
    } catch (const TvError &) {
        return false;
    }
}

void RowCopies::writeAgain(Database &db, int from, int count) const
{
    auto &sdb = dynamic_cast<SqliteDatabase &>(db);
    sdb.checkWritable();
    for (int i = from; i < from + count; ++i) {
        const Row &row = m_rows[size_t(i)];
        StatementGuard s(sdb.statement(m_tables[size_t(row.table)].write));
        sqlite3_bind_int64(s, 1, row.rowid);
        for (size_t c = 0; c < row.values.size(); ++c)
            sqlite3_bind_value(s, int(c) + 2, row.values[c]);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            throwSqlite(sdb.handle(), rc);
    }
    sdb.touched();
}

}  // namespace tv
