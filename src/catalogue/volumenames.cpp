#include "volumenames.h"

#include "database.h"
#include "sqlitecatalogue.h"
#include "sqlitehandles.h"

#include <sqlite3.h>

namespace tv {

namespace {

bool hasTable(sqlite3 *db)
{
    return sqlite3_table_column_metadata(db, "main", kVolumeNamesTable, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr)
        == SQLITE_OK;
}

}  // namespace

QHash<QString, QString> GivenVolumeNames(Database &db)
{
    QHash<QString, QString> out;
    sqlite3 *h = db.handle();
    if (!hasTable(h))
        return out;
    Statement s(h, "SELECT FileSystem, DiskVolume FROM tabVolumeNames", db.Name());
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.insert(columnText(s, 0), columnText(s, 1));
    if (rc != SQLITE_DONE)
        throwSqlite(h, rc, db.Name());
    return out;
}

QString GiveVolumeName(Database &db, const QString &identity, const QString &name)
{
    sqlite3 *h = db.handle();
    db.BeginTrans();
    try {
        execSql(h, kVolumeNamesSchema, db.Name());
        QString given = name;
        {
            Statement find(h, "SELECT DiskVolume FROM tabVolumeNames WHERE FileSystem = ?1", db.Name());
            const QByteArray id = identity.toUtf8();
            sqlite3_bind_text(find, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(find);
            if (rc == SQLITE_ROW) {
                given = columnText(find, 0);
            } else if (rc == SQLITE_DONE) {
                Statement add(h, "INSERT INTO tabVolumeNames (FileSystem, DiskVolume) VALUES (?1, ?2)", db.Name());
                const QByteArray n = name.toUtf8();
                sqlite3_bind_text(add, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(add, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                const int r = sqlite3_step(add);
                if (r != SQLITE_DONE)
                    throwSqlite(h, r, db.Name());
            } else {
                throwSqlite(h, rc, db.Name());
            }
        }
        db.CommitTrans();
        return given;
    } catch (...) {
        db.Rollback();
        throw;
    }
}

}  // namespace tv
