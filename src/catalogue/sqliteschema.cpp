// What a table or stored query of the catalogue is made of, as the record sets and TableDefs
// see it: its columns and their types, the base table behind a view, the row id, whether rows
// can be written through it and whether a write of one row can change others.

#include "sqlitecatalogue.h"

#include "sqlitehandles.h"

#include <sqlite3.h>

#include <QRegularExpression>

namespace tv {

QString quoteName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void typeFromDeclared(const QString &declared, int *type, int *size)
{
    const QString d = declared.trimmed().toUpper();
    *size = 0;
    static const QRegularExpression sized(QStringLiteral("^\\w+\\s*\\(\\s*(\\d+)\\s*\\)"));
    const QString word = d.section(QRegularExpression(QStringLiteral("[\\s(]")), 0, 0);
    if (word == QLatin1String("BOOLEAN") || word == QLatin1String("BIT") || word == QLatin1String("YESNO"))
        *type = FieldType::Boolean;
    else if (word == QLatin1String("BYTE") || word == QLatin1String("TINYINT"))
        *type = FieldType::Byte;
    else if (word == QLatin1String("SMALLINT") || word == QLatin1String("SHORT"))
        *type = FieldType::Integer;
    else if (word == QLatin1String("INTEGER") || word == QLatin1String("INT") || word == QLatin1String("LONG"))
        *type = FieldType::Long;
    else if (word == QLatin1String("CURRENCY") || word == QLatin1String("MONEY"))
        *type = FieldType::Currency;
    else if (word == QLatin1String("REAL") || word == QLatin1String("SINGLE") || word == QLatin1String("FLOAT"))
        *type = FieldType::Single;
    else if (word == QLatin1String("DOUBLE") || word == QLatin1String("NUMERIC"))
        *type = FieldType::Double;
    else if (word == QLatin1String("DATETIME") || word == QLatin1String("DATE") || word == QLatin1String("TIME"))
        *type = FieldType::Date;
    else if (word == QLatin1String("MEMO") || word == QLatin1String("LONGTEXT") || word == QLatin1String("CLOB"))
        *type = FieldType::Memo;
    else {
        *type = FieldType::Text;
        const auto m = sized.match(d);
        if (m.hasMatch())
            *size = m.captured(1).toInt();
    }
}

// ---------------------------------------------------------------------------------------------
// A source's description, in the steps it is read in

namespace {

// The type and stored name of the table or view named name (letter case ignored); throws
// kItemNotFound when there is none.
void findSource(SqliteDatabase &db, const QString &name, SourceInfo *info)
{
    Query find(db.statement(QStringLiteral(
        "SELECT type, name FROM sqlite_master WHERE (type='table' OR type='view') AND name = ? COLLATE NOCASE")));
    bindValue(find, 1, name);
    if (!stepRow(find))
        throw TvError(err::kItemNotFound,
                      QStringLiteral("The catalogue holds no table or query named '%1'.").arg(name));
    info->isView = columnText(find, 0) == QLatin1String("view");
    info->name = columnText(find, 1);
}

// The columns of a source as its SELECT * gives them, with the table and column each comes from.
struct SourceColumns {
    QList<FieldDef> fields;
    QStringList baseColumns;
    QString baseTable;     // the one table every column comes from
    bool oneTable = true;  // false when a column is computed or comes from a second table
};

SourceColumns probeColumns(sqlite3 *db, const QString &source)
{
    const Statement probe(db, (QStringLiteral("SELECT * FROM ") + quoteName(source)).toUtf8());
    SourceColumns out;
    const int n = sqlite3_column_count(probe);
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        f.name = QString::fromUtf8(sqlite3_column_name(probe, i));
        const char *decl = sqlite3_column_decltype(probe, i);
        typeFromDeclared(QString::fromUtf8(decl ? decl : ""), &f.type, &f.size);
        const char *tbl = sqlite3_column_table_name(probe, i);
        const char *origin = sqlite3_column_origin_name(probe, i);
        const QString t = QString::fromUtf8(tbl ? tbl : "");
        if (!tbl || !origin)
            out.oneTable = false;
        else if (out.baseTable.isEmpty())
            out.baseTable = t;
        else if (out.baseTable != t)
            out.oneTable = false;
        out.baseColumns << QString::fromUtf8(origin ? origin : sqlite3_column_name(probe, i));
        out.fields << f;
    }
    return out;
}

// The base table's row id alias (its one INTEGER PRIMARY KEY column, which the engine assigns);
// empty when it has none.
QString rowidAlias(sqlite3 *db, const QString &baseTable)
{
    if (baseTable.isEmpty())
        return QString();
    Statement ti;
    if (Statement::tryPrepare(
            db, (QStringLiteral("PRAGMA table_info(") + quoteName(baseTable) + QLatin1Char(')')).toUtf8(), &ti)
        != SQLITE_OK)
        return QString();
    int pkCount = 0;
    QString pkName, pkType;
    while (stepRow(ti)) {
        if (sqlite3_column_int(ti, 5) > 0) {
            ++pkCount;
            pkName = columnText(ti, 1);
            pkType = columnText(ti, 2);
        }
    }
    if (pkCount == 1 && pkType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
        return pkName;
    return QString();
}

// Marks the row id field as engine-assigned and every field of a source that cannot be written
// as not updatable; sets the key column the source names its rows by (none for a view that does
// not show the row id: its rows cannot be told apart).
void markKeyFields(SourceInfo *info, QList<FieldDef> *fields, const QStringList &baseColumns, const QString &alias)
{
    for (int i = 0; i < fields->size(); ++i) {
        if (!alias.isEmpty() && baseColumns[i].compare(alias, Qt::CaseInsensitive) == 0) {
            (*fields)[i].autoIncrement = true;
            (*fields)[i].updatable = false;
        }
        if (!info->editable)
            (*fields)[i].updatable = false;
    }
    if (!info->isView) {
        info->keyColumn = QStringLiteral("rowid");
        return;
    }
    int aliasCol = -1;
    for (int i = 0; i < fields->size(); ++i)
        if ((*fields)[i].autoIncrement)
            aliasCol = i;
    if (aliasCol < 0) {
        // Rows of a view without the row id cannot be told apart: read only, in view order.
        info->editable = false;
        for (auto &f : *fields)
            f.updatable = false;
        info->keyColumn = QString();
    } else {
        info->keyColumn = (*fields)[aliasCol].name;
    }
}

// True when an insert or an update by row id of baseTable changes that row and no other.
bool writesOneRow(SqliteDatabase &db, const QString &baseTable)
{
    // Anything that lets a write of one row change others keeps whole-cache drops.
    Query wide(db.statement(QStringLiteral(
        "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)"
        " + (SELECT count(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) f"
        "    WHERE m.type = 'table' AND f.\"table\" = ?1 COLLATE NOCASE)"
        " + (SELECT count(*) FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE"
        "    AND instr(upper(sql), 'REPLACE') > 0)")));
    bindValue(wide, 1, baseTable);
    if (!stepRow(wide))
        throwSqlite(db.connection(), SQLITE_INTERNAL);  // a count always gives its row
    return sqlite3_column_int(wide, 0) == 0;
}

// The statement texts a record set reads the source through.
void setSourceSql(SourceInfo *info)
{
    QStringList quoted;
    for (const QString &c : std::as_const(info->baseColumns))
        quoted << quoteName(c);
    info->selectList = quoted.join(QStringLiteral(", "));
    info->rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                       .arg(info->selectList, quoteName(info->baseTable));
    if (info->isView && !info->keyColumn.isEmpty())
        info->keySql = QStringLiteral("SELECT %1 FROM %2").arg(quoteName(info->keyColumn), quoteName(info->name));
    else if (!info->isView)
        info->keySql = QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(quoteName(info->name));
}

}  // namespace

SourceInfoPtr SqliteDatabase::sourceInfo(const QString &name)
{
    checkOpen();
    const QString key = name.toLower();
    if (auto it = m_sources.constFind(key); it != m_sources.constEnd())
        return it.value();

    auto info = std::make_shared<SourceInfo>();
    findSource(*this, name, info.get());
    SourceColumns columns = probeColumns(m_db, info->name);
    info->baseTable = info->isView ? columns.baseTable : info->name;
    if (info->isView && (!columns.oneTable || columns.baseTable.isEmpty()))
        info->editable = false;
    markKeyFields(info.get(), &columns.fields, columns.baseColumns, rowidAlias(m_db, info->baseTable));
    info->tableId = tableId(info->baseTable);
    if (info->editable && !info->baseTable.isEmpty())
        info->singleRowWrites = writesOneRow(*this, info->baseTable);
    info->fields = std::move(columns.fields);
    info->baseColumns = std::move(columns.baseColumns);
    setSourceSql(info.get());
    if (info->isView && info->keyColumn.isEmpty())
        throw TvError(err::kNotUpdatable,
                      QStringLiteral("The query '%1' cannot be opened as a record set.").arg(info->name));
    m_sources.insert(key, info);
    return info;
}

TableDef SqliteDatabase::TableDefs(const QString &name) const
{
    auto *self = const_cast<SqliteDatabase *>(this);
    const SourceInfoPtr info = self->sourceInfo(name);
    TableDef def;
    def.Name = info->name;
    def.Fields = info->fields;
    if (info->isView)
        return def;
    for (const FieldDef &f : info->fields)
        if (f.autoIncrement) {
            IndexDef pk;
            pk.Name = QStringLiteral("PrimaryKey");
            pk.Primary = true;
            pk.Unique = true;
            pk.Fields << f.name;
            def.Indexes << pk;
        }
    Query list(
        self->statement(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY name")));
    bindValue(list, 1, info->name);
    while (stepRow(list)) {
        IndexDef ix;
        ix.Name = columnText(list, 0);
        ix.Unique = sqlite3_column_int(list, 1) != 0;
        ix.Primary = columnText(list, 2) == QLatin1String("pk");
        Query cols(self->statement(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno")));
        bindValue(cols, 1, ix.Name);
        while (stepRow(cols))
            ix.Fields << columnText(cols, 0);
        def.Indexes << ix;
    }
    return def;
}

}  // namespace tv
