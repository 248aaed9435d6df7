/*
 * Keeps one disk name per file system identity and builds the lookup that tells whether tabData
 * already uses a name. Reading returns an empty list when the table is missing and does not make
 * it. Giving makes it in the same transaction as the new row, so a failure undoes both.
 */
#include "volumenames.h"

#include "sqlitecatalogue.h"
#include "sqlitehandles.h"

#include "platform/tverror.h"

#include <sqlite3.h>

namespace tv {

namespace {

// With a null column name the call only tests that the table exists.
bool hasTable(sqlite3 *db)
{
    return sqlite3_table_column_metadata(db, "main", kVolumeNamesTable, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr)
           == SQLITE_OK;
}

}  // namespace

CataloguedName cataloguedIn(Database &db)
{
    return [&db](const QString &name) {
        try {
            return db.hasRecord(QString(tablename::tabData), QVariantMap{{QString(fieldname::DiskVolume), name}});
        } catch (const TvError &) {
            return false;
        }
    };
}

QHash<QString, QString> SqliteDatabase::givenVolumeNames()
{
    checkOpen();
    QHash<QString, QString> out;
    if (!hasTable(m_db))
        return out;
    Query s(m_db, "SELECT FileSystem, DiskVolume FROM tabVolumeNames", m_path);
    while (s.next())
        out.insert(s.text(0), s.text(1));
    return out;
}

QString SqliteDatabase::giveVolumeName(const QString &identity, const QString &name)
{
    BeginTrans();
    try {
        m_db.exec(kVolumeNamesSchema, m_path);
        QString given = name;
        {
            // The first name given to an identity stays, so callers must use the returned name.
            // The block ends the statement before CommitTrans runs.
            Query find(m_db, "SELECT DiskVolume FROM tabVolumeNames WHERE FileSystem = ?1", m_path);
            if (find.bind(1, identity).next())
                given = find.text(0);
            else
                Query(m_db, "INSERT INTO tabVolumeNames (FileSystem, DiskVolume) VALUES (?1, ?2)", m_path)
                    .bind(1, identity)
                    .bind(2, name)
                    .exec();
        }
        CommitTrans();
        return given;
    } catch (...) {
        Rollback();
        throw;
    }
}

}  // namespace tv
