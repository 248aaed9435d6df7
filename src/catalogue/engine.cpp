#include "engine.h"

#include "collation.h"
#include "privateindex.h"
#include "sqlitecatalogue.h"
#include "sqlitehandles.h"

#include "platform/tverror.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

static void initCatalogueResources() { Q_INIT_RESOURCE(catalogue); }

namespace tv {

namespace {

// The first column of every row of sql; with rcOut the result code goes there (SQLITE_OK when
// every row was read), else a failure throws.
QStringList columnOf(sqlite3 *db, const char *sql, int *rcOut = nullptr)
{
    QStringList out;
    Statement s;
    int rc = Statement::tryPrepare(db, sql, &s);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            out << columnText(s, 0);
    }
    s = Statement();
    if (rcOut)
        *rcOut = rc == SQLITE_DONE ? SQLITE_OK : rc;
    else if (rc != SQLITE_DONE && rc != SQLITE_OK)
        throwSqlite(db, rc);
    return out;
}

void execOn(sqlite3 *db, const QString &sql, const QString &context = QString())
{
    execSql(db, sql.toUtf8().constData(), context);
}

// An SQLite connection that closes itself.
class Connection {
public:
    Connection(const QString &path, int flags)
    {
        // In exclusive use a read-only connection must be able to make the journal (see
        // Database::open): opened for writing where the file can be, refusing writes itself.
        const bool exclusive = NeedsPrivateIndex(path);
        const bool queryOnly = exclusive && (flags & SQLITE_OPEN_READONLY) && QFileInfo(path).isWritable();
        if (queryOnly)
            flags = (flags & ~SQLITE_OPEN_READONLY) | SQLITE_OPEN_READWRITE;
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
        if (exclusive)   // before the first read
            execResult(m_db, "PRAGMA locking_mode=EXCLUSIVE");
        if (queryOnly)
            execResult(m_db, "PRAGMA query_only=1");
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
    // The connection, which the caller closes from now on.
    sqlite3 *take() { return std::exchange(m_db, nullptr); }
    void exec(const QString &sql, const QString &context = QString()) { execOn(m_db, sql, context); }
    QStringList column(const char *sql, int *rcOut = nullptr) { return columnOf(m_db, sql, rcOut); }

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

// Copies what can be read of every table of a damaged catalogue (read through the connection
// in) into a new catalogue with the same page size: rows in row-id order until the first
// unreadable page, then backwards from the end to it.
void salvage(sqlite3 *in, const QString &target)
{
    Connection out(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QStringList pageSize = columnOf(in, "PRAGMA page_size");
    if (!pageSize.isEmpty())
        out.exec(QStringLiteral("PRAGMA page_size=%1").arg(pageSize.first().toInt()));
    out.exec(schemaText());
    out.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    out.exec(QStringLiteral("BEGIN"));
    for (const char *table : {"tabStyle", "tabClass", "tabData"}) {
        const QByteArray info = QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QLatin1String(table)).toUtf8();
        int rc = SQLITE_OK;
        const QStringList cols = out.column(info.constData());
        const QStringList oldCols = columnOf(in, info.constData(), &rc);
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
        Statement w;
        if (Statement::tryPrepare(out.get(), ins, &w) != SQLITE_OK)
            continue;
        for (const char *dir : {"ASC", "DESC"}) {
            const bool backwards = QLatin1String(dir) == QLatin1String("DESC");
            const QByteArray sel = QStringLiteral("SELECT rowid, %1 FROM \"%2\" ORDER BY rowid %3")
                                       .arg(list, QLatin1String(table), QLatin1String(dir)).toUtf8();
            Statement s;
            if (Statement::tryPrepare(in, sel, &s) == SQLITE_OK) {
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
        }
    }
    out.exec(QStringLiteral("COMMIT"));
    out.exec(QStringLiteral("REINDEX"));
}

// VACUUM INTO target through db (the connection of source); the copy is then put in the
// write-ahead journal mode the catalogue uses.
void compactThrough(sqlite3 *db, const QString &source, const QString &target, const QString &locale)
{
    // Only the catalogue's own general English order is known; its collation is fixed.
    if (!locale.isEmpty() && !locale.contains(QLatin1String("LANGID=0x0409"), Qt::CaseInsensitive))
        throw TvError(3000 + 107, QStringLiteral("Unsupported collating order '%1'.").arg(locale));
    if (QFileInfo::exists(target))
        throw TvError(err::FileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(target));
    try {
        const QString escaped = QString(target).replace(QLatin1Char('\''), QLatin1String("''"));
        execOn(db, QStringLiteral("VACUUM INTO '%1'").arg(escaped), source);
        Connection t(target, SQLITE_OPEN_READWRITE);
        t.exec(QStringLiteral("PRAGMA journal_mode=WAL"), target);
    } catch (...) {
        removeWithCompanions(target);
        throw;
    }
}

}  // namespace

void RepairDatabase(const QString &path)
{
    requireFile(path);
    CatalogueHold hold(path);
    const QString temp = siblingTemp(path, "repairing");
    removeWithCompanions(temp);
    try {
        if (hold.salvageInto(temp))
            hold.replaceWith(temp);
        removeWithCompanions(temp);
    } catch (...) {
        removeWithCompanions(temp);
        throw;
    }
}

void CompactDatabase(const QString &source, const QString &target, const QString &locale)
{
    requireFile(source);
    Connection c(source, SQLITE_OPEN_READWRITE);
    registerCollation(c.get());
    compactThrough(c.get(), source, target, locale);
}

// ---------------------------------------------------------------------------------------------
// CatalogueHold

CatalogueHold::CatalogueHold(const QString &path) : m_path(path)
{
    requireFile(path);
    Connection c(path, SQLITE_OPEN_READWRITE);
    // Set before the first read: the connection then keeps every lock it takes until it is
    // closed, and keeps the journal's index in its own memory (it touches no shared index file
    // that others may have mapped).
    c.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), path);
    registerCollation(c.get());
    // The exclusive lock waits for the connections that have the file open, for the busy
    // timeout: any open connection holds its shared lock for as long as it is open.
    const int rc = execResult(c.get(), "BEGIN EXCLUSIVE");
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw TvError(err::DatabaseLocked, InUseText(path));
    if (rc != SQLITE_OK)
        throwSqlite(c.get(), rc, path);
    c.exec(QStringLiteral("COMMIT"), path);
    c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), path);
    m_db = c.take();
}

CatalogueHold::~CatalogueHold() { release(); }

void CatalogueHold::release()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void CatalogueHold::exec(const char *sql)
{
    if (!m_db)
        throw TvError(3420, QStringLiteral("Object invalid or no longer set: the catalogue is no longer held."));
    execOn(m_db, QString::fromUtf8(sql), m_path);
}

bool CatalogueHold::salvageInto(const QString &repaired)
{
    exec("SELECT count(*) FROM sqlite_master");
    int rc = SQLITE_OK;
    const QStringList check = columnOf(m_db, "PRAGMA integrity_check", &rc);
    if (rc == SQLITE_OK && check.size() == 1 && check.first() == QLatin1String("ok"))
        return false;
    if (QFileInfo::exists(repaired))
        throw TvError(err::FileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(repaired));
    try {
        salvage(m_db, repaired);
    } catch (...) {
        removeWithCompanions(repaired);
        throw;
    }
    if (!CheckIntegrity(repaired)) {
        removeWithCompanions(repaired);
        throw TvError(err::DatabaseCorrupt,
                      QStringLiteral("The catalogue '%1' is damaged and cannot be repaired.").arg(m_path));
    }
    return true;
}

void CatalogueHold::compactInto(const QString &target, const QString &locale)
{
    exec("SELECT 1");
    compactThrough(m_db, m_path, target, locale);
}

void CatalogueHold::copyTo(const QString &target)
{
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // Read through the connection's own file handle: opening and closing another descriptor
    // of the file in this process would drop the locks the hold rests on.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        throw TvError(catalogue_err::Generic, QStringLiteral("The catalogue '%1' cannot be read.").arg(m_path));
    sqlite3_int64 size = 0;
    int rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK)
        throwSqlite(nullptr, rc, m_path);
    const QByteArray name = QFile::encodeName(target);
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        throw errorFromErrno(errno);
    bool outOpen = true;   // a descriptor is closed once, also when its close fails
    try {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (sqlite3_int64 at = 0; at < size;) {
            const int n = int(qMin<sqlite3_int64>(buffer.size(), size - at));
            rc = file->pMethods->xRead(file, buffer.data(), n, at);
            if (rc != SQLITE_OK)
                throwSqlite(nullptr, rc, m_path);
            for (int done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    throw errorFromErrno(errno);
                }
                done += int(w);
            }
            at += n;
        }
        if (::fsync(out) != 0)
            throw errorFromErrno(errno);
        outOpen = false;
        if (::close(out) != 0)
            throw errorFromErrno(errno);
    } catch (...) {
        if (outOpen)
            ::close(out);
        ::unlink(name.constData());
        throw;
    }
}

void CatalogueHold::replaceWith(const QString &source)
{
    exec("SELECT 1");
    requireFile(source);
    Connection src(source, SQLITE_OPEN_READWRITE);
    // The backup interface writes every page of the held file in one write transaction of its
    // own connection; the file keeps its name, its identity and its journal.
    sqlite3_backup *b = sqlite3_backup_init(m_db, "main", src.get(), "main");
    if (!b)
        throwSqlite(m_db, sqlite3_errcode(m_db), m_path);
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throwSqlite(m_db, rc, m_path);
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace tv
