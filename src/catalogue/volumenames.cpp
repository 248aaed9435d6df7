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
    Query s(h, "SELECT FileSystem, DiskVolume FROM tabVolumeNames", db.Name());
    while (s.next())
        out.insert(s.text(0), s.text(1));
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
            Query find(h, "SELECT DiskVolume FROM tabVolumeNames WHERE FileSystem = ?1", db.Name());
            if (find.bind(1, identity).next())
                given = find.text(0);
            else
                Query(h, "INSERT INTO tabVolumeNames (FileSystem, DiskVolume) VALUES (?1, ?2)", db.Name())
                    .bind(1, identity)
                    .bind(2, name)
                    .exec();
        }
        db.CommitTrans();
        return given;
    } catch (...) {
        db.Rollback();
        throw;
    }
}

}  // namespace tv
