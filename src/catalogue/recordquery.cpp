#include "recordquery.h"

#include "collation.h"
#include "criteria.h"
#include "fieldnames.h"
#include "sqlitecatalogue.h"
#include "storeddate.h"

#include <sqlite3.h>

namespace tv {

namespace {

bool isTextField(int type) { return type == FieldType::Text || type == FieldType::Memo; }

// The ORDER BY of a sort text: texts in the catalogue's collation, dates in their one form
// (which sorts by time), and the table's order where values are equal.
QString orderBy(const QList<SortKey> &keys, const SourceInfo &info)
{
    QString sql;
    for (const SortKey &k : keys) {
        const QString column = quoteName(info.baseColumns[k.field]);
        if (info.fields[k.field].type == FieldType::Date)
            sql += dateSql(column);  // every stored form of a date in one, as record sets sort
        else
            sql += column;
        if (isTextField(info.fields[k.field].type))
            sql += QStringLiteral(" COLLATE ") + QLatin1String(kCollationName);
        sql += k.descending ? QStringLiteral(" DESC, ") : QStringLiteral(" ASC, ");
    }
    return sql + QStringLiteral("rowid");
}

}  // namespace

RecordQuery SqliteDatabase::openQuery(const QString &source, const QString &criteria, const QString &sort,
                                      const QStringList &columns, const QStringList &sharedBy)
{
    checkOpen();
    const SourceInfoPtr info = sourceInfo(source);
    SqlFragment where = parseCriteria(criteria, *info);
    const QList<SortKey> keys = parseSort(sort, *info);
    QString selectList = info->selectList;
    QList<FieldDef> fields = info->fields;
    if (!columns.isEmpty()) {
        QStringList quoted;
        fields.clear();
        for (const QString &name : columns) {
            int i = 0;
            while (i < info->fields.size() && info->fields[i].name.compare(name, Qt::CaseInsensitive) != 0)
                ++i;
            if (i == info->fields.size())
                throw TvError(err::kSyntaxError, QStringLiteral("Unknown field '%1'.").arg(name));
            fields << info->fields[i];
            quoted << quoteName(info->baseColumns[i]);
        }
        selectList = quoted.join(QStringLiteral(", "));
    }
    if (!sharedBy.isEmpty()) {
        // One grouping of the small keys first (a sort of a few numbers a record), so that
        // the sort of whole records afterwards meets only the records that have a partner.
        QStringList quoted, unknown;
        for (const QString &name : sharedBy) {
            const int i = [&] {
                for (int f = 0; f < info->fields.size(); ++f)
                    if (info->fields[f].name.compare(name, Qt::CaseInsensitive) == 0)
                        return f;
                throw TvError(err::kSyntaxError, QStringLiteral("Unknown field '%1'.").arg(name));
            }();
            quoted << quoteName(info->baseColumns[i]);
            unknown << quoteName(info->baseColumns[i]) + QStringLiteral(" IS NULL");
        }
        // A key that is NULL is in no IN list: such records are all sorted (they are few).
        const QString sharedKeys = quoted.join(QStringLiteral(", "));
        const QString shared = QStringLiteral("((%1) IN (SELECT %1 FROM %2 GROUP BY %1 HAVING count(*) > 1) OR %3)")
                                   .arg(sharedKeys, quoteName(info->baseTable), unknown.join(QStringLiteral(" OR ")));
        where.sql = where.sql.isEmpty() ? shared : QStringLiteral("(%1) AND %2").arg(where.sql, shared);
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selectList, quoteName(info->baseTable));
    if (!where.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    sql += QStringLiteral(" ORDER BY ") + orderBy(keys, *info);
    // A statement of its own, not one of the connection's cached ones: it stays open while the
    // caller steps through a set of any size.
    Query q(m_db, sql.toUtf8());
    for (int i = 0; i < where.binds.size(); ++i)
        bindValue(q, i + 1, where.binds[i]);
    return RecordQuery(std::move(fields), std::move(q));
}

RecordQuery::RecordQuery(QList<FieldDef> fields, Query statement)
    : m_fields(std::move(fields)), m_statement(std::move(statement))
{}

RecordQuery::RecordQuery(RecordQuery &&) noexcept = default;

RecordQuery::~RecordQuery() = default;

bool RecordQuery::next() { return m_statement.next(); }

RecordCell RecordQuery::cell(int field) const
{
    RecordCell c;
    switch (sqlite3_column_type(m_statement, field)) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER:
        c.kind = RecordCell::Integer;
        c.integer = sqlite3_column_int64(m_statement, field);
        break;
    case SQLITE_FLOAT:
        c.kind = RecordCell::Real;
        c.real = sqlite3_column_double(m_statement, field);
        break;
    default: {
        c.kind = RecordCell::Text;
        c.text = columnUtf8(m_statement, field);
        break;
    }
    }
    return c;
}

}  // namespace tv

namespace tv {

QList<DiskSummary> SqliteDatabase::diskSummaries()
{
    // Every stored form of a date (the space form other tools write among them) counts alike.
    Query s(statement(QStringLiteral("SELECT DiskVolume, count(*), total(FileSize), max(%1) FROM tabData"
                                     " GROUP BY DiskVolume ORDER BY DiskVolume COLLATE %2, DiskVolume")
                          .arg(dateSql(fieldname::LastDate), QLatin1String(kCollationName))));
    QList<DiskSummary> out;
    while (stepRow(s)) {
        DiskSummary d;
        d.name = readValue(s, 0, FieldType::Text);
        d.songs = sqlite3_column_int64(s, 1);
        d.totalSize = qint64(sqlite3_column_double(s, 2));
        d.newest = readValue(s, 3, FieldType::Date);
        out.append(d);
    }
    return out;
}

}  // namespace tv
