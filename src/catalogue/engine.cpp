#include "engine.h"

#include "collation.h"
#include "sqlitecatalogue.h"

#include "platform/tverror.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

static void initCatalogueResources() { Q_INIT_RESOURCE(catalogue); }

namespace tv {

namespace {

// An SQLite connection that closes itself.
class Connection {
public:
    Connection(const QString &path, int flags)
    {
        const QByteArray p = path.toUtf8();
        const int rc = sqlite3_open_v2(p.constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const TvError e = sqliteError(m_db, rc, path);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw e;
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, busyTimeout());
    }
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3 *get() const { return m_db; }
    void exec(const QString &sql, const QString &context = QString())
    {
        char *msg = nullptr;
        const QByteArray u = sql.toUtf8();
        const int rc = sqlite3_exec(m_db, u.constData(), nullptr, nullptr, &msg);
        sqlite3_free(msg);
        if (rc != SQLITE_OK)
            throwSqlite(m_db, rc, context);
    }
    // The first column of every row of sql.
    QStringList column(const char *sql, int *rcOut = nullptr)
    {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        }
        sqlite3_finalize(s);
        if (rcOut)
            *rcOut = rc == SQLITE_DONE ? SQLITE_OK : rc;
        else if (rc != SQLITE_DONE && rc != SQLITE_OK)
            throwSqlite(m_db, rc);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

QString schemaText()
{
    initCatalogueResources();
    QFile f(QStringLiteral(":/catalogue/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw TvError(catalogue_err::Generic, QStringLiteral("The catalogue schema is missing from the program."));
    return QString::fromUtf8(f.readAll());
}

void requireFile(const QString &path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        throw TvError(err::DatabaseNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    if (!fi.isFile())
        throw TvError(err::NotADatabase, QStringLiteral("'%1' is not a catalogue file.").arg(path));
}

QString siblingTemp(const QString &path, const char *tag)
{
    const QFileInfo fi(path);
    return fi.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + fi.fileName() + QLatin1Char('.')
        + QLatin1String(tag);
}

void removeWithCompanions(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

// Replaces target by source (same folder), the way rename(2) does.
void replaceFile(const QString &source, const QString &target)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        throw errorFromErrno(errno);
}

}  // namespace

QString catalogueSchemaText() { return schemaText(); }

void CreateDatabase(const QString &path)
{
    if (path.isEmpty())
        throw TvError(err::PathNotFound, QStringLiteral("No file name given for the new catalogue."));
    if (QFileInfo::exists(path))
        throw TvError(err::FileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(path));
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists())
        throw TvError(err::PathNotFound, QStringLiteral("Path not found: '%1'.").arg(fi.absolutePath()));
    const QString schema = schemaText();
    // Built beside the target and renamed into place, so a failure leaves nothing behind.
    const QString temp = siblingTemp(fi.absoluteFilePath(), "creating");
    removeWithCompanions(temp);
    try {
        {
            Connection c(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            c.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            c.exec(QStringLiteral("BEGIN"));
            c.exec(schema);
            c.exec(QStringLiteral("COMMIT"));
            c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        if (QFileInfo::exists(path))
            throw TvError(err::FileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(path));
        // link(2) refuses an existing target, so a file made meanwhile is never overwritten.
        if (::link(QFile::encodeName(temp).constData(), QFile::encodeName(fi.absoluteFilePath()).constData()) != 0) {
            const int e = errno;
            if (e == EEXIST)
                throw TvError(err::FileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(path));
            replaceFile(temp, fi.absoluteFilePath());
        }
        removeWithCompanions(temp);
    } catch (...) {
        removeWithCompanions(temp);
        throw;
    }
}

bool CheckIntegrity(const QString &path, QString *report)
{
    try {
        requireFile(path);
        Connection c(path, SQLITE_OPEN_READONLY);
        int rc = SQLITE_OK;
        const QStringList lines = c.column("PRAGMA integrity_check", &rc);
        if (rc != SQLITE_OK) {
            if (report)
                *report = sqliteError(c.get(), rc).description();
            return false;
        }
        if (report)
            *report = lines.join(QLatin1Char('\n'));
        return lines.size() == 1 && lines.first() == QLatin1String("ok");
    } catch (const TvError &e) {
        if (report)
            *report = e.description();
        return false;
    }
}

namespace {

// Copies what can be read of every table of a damaged file into a new catalogue: rows in
// row-id order until the first unreadable page, then backwards from the end to it.
void salvage(const QString &damaged, const QString &target)
{
    Connection out(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    out.exec(schemaText());
    Connection in(damaged, SQLITE_OPEN_READONLY);
    out.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    out.exec(QStringLiteral("BEGIN"));
    for (const char *table : {"tabStyle", "tabClass", "tabData"}) {
        const QByteArray info = QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QLatin1String(table)).toUtf8();
        int rc = SQLITE_OK;
        const QStringList cols = out.column(info.constData());
        const QStringList oldCols = in.column(info.constData(), &rc);
        QStringList common;
        for (const QString &c : cols)
            if (oldCols.contains(c, Qt::CaseInsensitive))
                common << QLatin1Char('"') + c + QLatin1Char('"');
        if (common.isEmpty())
            continue;
        const QString list = common.join(QStringLiteral(", "));
        QStringList marks(common.size() + 1, QStringLiteral("?"));
        const QByteArray ins = QStringLiteral("INSERT OR IGNORE INTO \"%1\" (rowid, %2) VALUES (%3)")
                                   .arg(QLatin1String(table), list, marks.join(QLatin1Char(','))).toUtf8();
        sqlite3_stmt *w = nullptr;
        if (sqlite3_prepare_v2(out.get(), ins.constData(), -1, &w, nullptr) != SQLITE_OK) {
            sqlite3_finalize(w);
            continue;
        }
        for (const char *dir : {"ASC", "DESC"}) {
            const bool backwards = QLatin1String(dir) == QLatin1String("DESC");
            const QByteArray sel = QStringLiteral("SELECT rowid, %1 FROM \"%2\" ORDER BY rowid %3")
                                       .arg(list, QLatin1String(table), QLatin1String(dir)).toUtf8();
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(in.get(), sel.constData(), -1, &s, nullptr) == SQLITE_OK) {
                while (sqlite3_step(s) == SQLITE_ROW) {
                    for (int i = 0; i <= common.size(); ++i)
                        sqlite3_bind_value(w, i + 1, sqlite3_column_value(s, i));
                    const int r = sqlite3_step(w);
                    sqlite3_reset(w);
                    if (r == SQLITE_DONE && sqlite3_changes(out.get()) == 0 && backwards)
                        break;   // reached rows the forward pass already copied
                    if (r != SQLITE_DONE && (r & 0xff) != SQLITE_CONSTRAINT)
                        break;
                }
            }
            sqlite3_finalize(s);
        }
        sqlite3_finalize(w);
    }
    out.exec(QStringLiteral("COMMIT"));
    in.close();
    out.exec(QStringLiteral("REINDEX"));
}

}  // namespace

void RepairDatabase(const QString &path)
{
    requireFile(path);
    {
        // A file another program holds open is not touched.
        Connection c(path, SQLITE_OPEN_READWRITE);
        int rc = SQLITE_OK;
        c.column("SELECT count(*) FROM sqlite_master", &rc);
        if (rc != SQLITE_OK)
            throwSqlite(c.get(), rc, path);
        c.exec(QStringLiteral("PRAGMA journal_mode=WAL"), path);
        c.exec(QStringLiteral("BEGIN IMMEDIATE"), path);
        c.exec(QStringLiteral("COMMIT"), path);
        const QStringList check = c.column("PRAGMA integrity_check", &rc);
        const bool ok = rc == SQLITE_OK && check.size() == 1 && check.first() == QLatin1String("ok");
        if (ok) {
            c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), path);
            return;
        }
        c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), path);
    }
    const QString temp = siblingTemp(path, "repairing");
    removeWithCompanions(temp);
    try {
        salvage(path, temp);
        if (!CheckIntegrity(temp))
            throw TvError(err::DatabaseCorrupt,
                          QStringLiteral("The catalogue '%1' is damaged and cannot be repaired.").arg(path));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        replaceFile(temp, path);
        removeWithCompanions(temp);
    } catch (...) {
        removeWithCompanions(temp);
        throw;
    }
}

void CompactDatabase(const QString &source, const QString &target, const QString &locale)
{
    requireFile(source);
    // Only the catalogue's own general English order is known; its collation is fixed.
    if (!locale.isEmpty() && !locale.contains(QLatin1String("LANGID=0x0409"), Qt::CaseInsensitive))
        throw TvError(3000 + 107, QStringLiteral("Unsupported collating order '%1'.").arg(locale));
    if (QFileInfo::exists(target))
        throw TvError(err::FileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(target));
    try {
        Connection c(source, SQLITE_OPEN_READWRITE);
        registerCollation(c.get());
        const QString escaped = QString(target).replace(QLatin1Char('\''), QLatin1String("''"));
        c.exec(QStringLiteral("VACUUM INTO '%1'").arg(escaped), source);
        c.close();
        Connection t(target, SQLITE_OPEN_READWRITE);
        t.exec(QStringLiteral("PRAGMA journal_mode=WAL"), target);
    } catch (...) {
        removeWithCompanions(target);
        throw;
    }
}

}  // namespace tv
