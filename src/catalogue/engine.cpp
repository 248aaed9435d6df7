#include "engine.h"

#include "collation.h"
#include "fieldnames.h"
#include "soundness.h"
#include "privateindex.h"
#include "sqlitecatalogue.h"
#include "sqlitehandles.h"
#include "database.h"
#include "volumenames.h"

#include "platform/tverror.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

static void initCatalogueResources() { Q_INIT_RESOURCE(catalogue); }

namespace tv {

namespace {

// The first column of every row of sql (throws TvError).
QStringList columnOf(sqlite3 *db, const char *sql)
{
    QStringList out;
    Query q(db, sql);
    while (q.next())
        out << q.text(0);
    return out;
}

// A connection for a whole-file operation on path, through the default file layer. In
// exclusive use (privateindex.h) it keeps the journal's index in its own memory, and a
// read-only one must be able to make the journal (see Database::open): opened for writing
// where the file can be, refusing writes itself.
Connection openFile(const QString &path, int requested)
{
    for (bool again = false;; again = true) {
        const bool exclusive = needsPrivateIndex(path);
        int flags = requested;
        const bool queryOnly = exclusive && (flags & SQLITE_OPEN_READONLY) && QFileInfo(path).isWritable();
        if (queryOnly)
            flags = (flags & ~SQLITE_OPEN_READONLY) | SQLITE_OPEN_READWRITE;
        Connection c(path.toUtf8(), flags, nullptr, path);
        if (exclusive)  // before the first read
            c.execResult("PRAGMA locking_mode=EXCLUSIVE");
        if (queryOnly)
            c.execResult("PRAGMA query_only=1");
        // A file in WAL mode maps the journal's shared index at its first read; where its file
        // system maps no shared memory (and no connection of the program found that out
        // before) the operation goes on in exclusive use, as the catalogue's own connections do.
        if (!exclusive && !again && sharedMemoryFailed(c.execResult("SELECT count(*) FROM sqlite_master"))) {
            rememberPrivateIndex(path);
            continue;
        }
        return c;
    }
}

QString schemaText()
{
    initCatalogueResources();
    QFile f(QStringLiteral(":/catalogue/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw TvError(catalogue_err::kGeneric, QStringLiteral("The catalogue schema is missing from the program."));
    return QString::fromUtf8(f.readAll());
}

void requireFile(const QString &path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        throw TvError(err::kDatabaseNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    if (!fi.isFile())
        throw TvError(err::kNotADatabase, QStringLiteral("'%1' is not a catalogue file.").arg(path));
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

// Puts the finished file temp in place as target (path: the name the caller was given).
void placeNew(const QString &temp, const QString &target, const QString &path)
{
    // A journal lying where no file is belongs to none (a catalogue deleted after a crash, or
    // another file's, copied there): the new file would take it up as its own.
    if (!QFileInfo::exists(target))
        for (const char *companion : {"-wal", "-shm"})
            ::unlink(QFile::encodeName(target + QLatin1String(companion)).constData());
    // link(2) refuses an existing target, so a file made meanwhile is never overwritten; where
    // the file system has no links (FAT on a stick), a rename that refuses one does the same.
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(target);
    const auto exists = [&] {
        return TvError(err::kFileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(path));
    };
    if (::link(from.constData(), to.constData()) == 0)
        return;
    if (errno == EEXIST)
        throw exists();
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw exists();
    if (errno != EINVAL && errno != ENOSYS)
        throw errorFromErrno(errno);
    if (QFileInfo::exists(target))  // a file system that knows neither
        throw exists();
    replaceFile(temp, target);
}

// Writes what the system holds of the file or folder at path to its disk.
void syncToDisk(const QString &path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw errorFromErrno(errno);
    const int rc = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    // a folder some file systems cannot sync on its own: its entries went with the file
    if (rc != 0 && !(folder && (e == EINVAL || e == EROFS)))
        throw errorFromErrno(e);
}

// Writes every page of the database of from into the database of to, through the engine's
// backup interface: one read transaction of from (a consistent state, also while another
// program writes to it) and one write transaction of to. With progress, the pages go in steps
// of pagesPerStep, progress called after each; the read transaction is held over all of them,
// so that another program's commits in between neither start the copy again nor get into it.
// False when progress stopped the copy (to is then left as it was). Without holdSnapshot no
// read transaction is held between the steps: for a connection that is the only one to the file
// (exclusive use), whose own writes in between the engine carries into the copy as it goes.
bool copyPages(sqlite3 *from, sqlite3 *to, const QString &context, const BackupProgress &progress = {},
               int pagesPerStep = -1, bool holdSnapshot = true)
{
    const bool stepped = progress && pagesPerStep > 0;
    bool reading = false;
    if (stepped && holdSnapshot && sqlite3_txn_state(from, "main") == SQLITE_TXN_NONE) {
        execSql(from, "BEGIN", context);
        reading = true;
        // the snapshot is taken at the first read
        if (const int rc = sqlite3_exec(from, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            rc != SQLITE_OK) {
            sqlite3_exec(from, "ROLLBACK", nullptr, nullptr, nullptr);
            throwSqlite(from, rc, context);
        }
    }
    const auto endReading = [&] {
        if (reading)
            sqlite3_exec(from, "COMMIT", nullptr, nullptr, nullptr);
        reading = false;
    };
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        endReading();
        throwSqlite(to, sqlite3_errcode(to), context);
    }
    int rc = SQLITE_OK;
    bool stopped = false;
    do {
        rc = sqlite3_backup_step(b, stepped ? pagesPerStep : -1);
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            break;
        if (stepped
            && !progress(sqlite3_backup_pagecount(b) - sqlite3_backup_remaining(b), sqlite3_backup_pagecount(b)))
            stopped = rc != SQLITE_DONE;
    } while (rc == SQLITE_OK && !stopped);
    // finishing an unfinished copy rolls the write transaction of to back
    sqlite3_backup_finish(b);
    endReading();
    if (stopped)
        return false;
    if (rc != SQLITE_DONE)
        throwSqlite(to, rc, context);
    return true;
}

// A new, empty file of a name of its own beside path (hidden, "tag" in its name), for a file
// that is written before it takes path's name.
QString newFileBeside(const QString &path, const char *tag)
{
    const QFileInfo fi(path);
    for (int attempt = 0;; ++attempt) {
        const QString name = fi.absolutePath()
                             + QStringLiteral("/.%1.%2-%3")
                                   .arg(fi.fileName(), QLatin1String(tag))
                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST || attempt > 100)
            throw errorFromErrno(errno);
    }
}

// The refusals of a backup's target (see backupDatabase).
void checkBackupTarget(const QString &source, const QString &target, bool replace)
{
    const QFileInfo fi(target);
    if (target.isEmpty())
        throw TvError(err::kPathNotFound, QStringLiteral("No file name given for the backup."));
    if (!fi.absoluteDir().exists())
        throw TvError(err::kPathNotFound, QStringLiteral("Path not found: '%1'.").arg(fi.absolutePath()));
    const QString catalogue = QFileInfo(source).absoluteFilePath();
    for (const char *journal : {"-wal", "-shm", "-journal"})
        if (fi.absoluteFilePath() == catalogue + QLatin1String(journal))
            throw TvError(
                err::kFileAlreadyExists,
                QStringLiteral("'%1' is the journal of the catalogue: a backup is never written there.").arg(target));
    if (!fi.exists() && !fi.isSymLink())
        return;
    if (!replace)
        throw TvError(err::kFileAlreadyExists,
                      QStringLiteral("File already exists: '%1'. A backup never replaces a file: choose a new name.")
                          .arg(target));
    if (!fi.isFile())
        throw TvError(err::kFileAlreadyExists,
                      QStringLiteral("'%1' is not a regular file: it is not replaced.").arg(target));
    struct stat a {
    }, b{};
    if (::stat(QFile::encodeName(target).constData(), &a) == 0 && ::stat(QFile::encodeName(source).constData(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        throw TvError(err::kFileAlreadyExists,
                      QStringLiteral("'%1' is the catalogue itself: it is not replaced by its backup.").arg(target));
    for (const char *journal : {"-wal", "-shm"})
        if (QFileInfo::exists(target + QLatin1String(journal)))
            throw TvError(
                err::kFileAlreadyExists,
                QStringLiteral("'%1' has a journal beside it and may be a catalogue in use: it is not replaced.")
                    .arg(target));
}

}  // namespace

QString catalogueSchemaText() { return schemaText(); }

void createDatabase(const QString &path)
{
    if (path.isEmpty())
        throw TvError(err::kPathNotFound, QStringLiteral("No file name given for the new catalogue."));
    if (QFileInfo::exists(path))
        throw TvError(err::kFileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(path));
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists())
        throw TvError(err::kPathNotFound, QStringLiteral("Path not found: '%1'.").arg(fi.absolutePath()));
    const QString schema = schemaText();
    // Built beside the target and renamed into place, so a failure leaves nothing behind.
    const QString temp = siblingTemp(fi.absoluteFilePath(), "creating");
    removeWithCompanions(temp);
    try {
        {
            const Connection c = openFile(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            c.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            c.exec(QStringLiteral("BEGIN"));
            c.exec(schema);
            c.exec(QStringLiteral("COMMIT"));
            c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        if (QFileInfo::exists(path))
            throw TvError(err::kFileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(path));
        placeNew(temp, fi.absoluteFilePath(), path);
        removeWithCompanions(temp);
    } catch (...) {
        removeWithCompanions(temp);
        throw;
    }
}

bool checkIntegrity(const QString &path, QString *report)
{
    try {
        requireFile(path);
        // Read-write where the file allows it: the whole check needs it (integrityFindings).
        const Connection c = openFile(path,
                                      QFileInfo(path).isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
        const QStringList lines = integrityFindings(c, path);
        if (report)
            *report = lines.isEmpty() ? QStringLiteral("ok") : lines.join(QLatin1Char('\n'));
        return lines.isEmpty();
    } catch (const TvError &e) {
        if (report)
            *report = e.description();
        return false;
    }
}

namespace {

// Steps through the rows of sql on in, handing each to take until it returns false, the rows
// end or a row cannot be read: on a damaged file the rows read before count, the rest is left
// to the other ways in.
void readWhileReadable(sqlite3 *in, const QByteArray &sql, const std::function<bool(sqlite3_stmt *)> &take)
{
    Statement s;
    if (Statement::tryPrepare(in, sql, &s) != SQLITE_OK)
        return;
    try {
        while (stepRow(s))
            if (!take(s))
                return;
    } catch (const TvError &) {
    }
}

using ValuePtr = std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)>;
using ListedRow = std::pair<qint64, std::vector<ValuePtr>>;

QString sqlText(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The indexes of table, as far as they can be read.
QStringList indexNames(sqlite3 *in, const QString &table)
{
    QStringList out;
    readWhileReadable(in, QStringLiteral("SELECT name FROM pragma_index_list(%1)").arg(sqlText(table)).toUtf8(),
                      [&](sqlite3_stmt *s) {
                          out << columnText(s, 0);
                          return true;
                      });
    return out;
}

// The columns of index, quoted, in its order; none when one is an expression or not in common.
QStringList indexColumns(sqlite3 *in, const QString &index, const QStringList &common)
{
    QStringList out;
    bool usable = true;
    readWhileReadable(
        in, QStringLiteral("SELECT name FROM pragma_index_info(%1) ORDER BY seqno").arg(sqlText(index)).toUtf8(),
        [&](sqlite3_stmt *s) {
            const QString column = quoteName(columnText(s, 0));
            usable = usable && sqlite3_column_type(s, 0) != SQLITE_NULL && common.contains(column, Qt::CaseInsensitive);
            out << column;
            return true;
        });
    return usable ? out : QStringList();
}

// The rows index lists that are not among taken, with the values it holds for them: read
// from its start and from its end, so that one unreadable page keeps only its own rows out.
std::vector<ListedRow> listedBy(sqlite3 *in, const QString &table, const QString &index, const QStringList &indexed,
                                const QSet<qint64> &taken)
{
    std::vector<ListedRow> out;
    for (const char *dir : {" ASC", " DESC"}) {
        const QString order = indexed.join(QLatin1String(dir) + QStringLiteral(", ")) + QLatin1String(dir);
        readWhileReadable(in,
                          QStringLiteral("SELECT rowid, %1 FROM %2 INDEXED BY %3 ORDER BY %4")
                              .arg(indexed.join(QStringLiteral(", ")), quoteName(table), quoteName(index), order)
                              .toUtf8(),
                          [&](sqlite3_stmt *s) {
                              const qint64 id = sqlite3_column_int64(s, 0);
                              if (taken.contains(id))
                                  return true;
                              std::vector<ValuePtr> values;
                              for (int i = 1; i <= indexed.size(); ++i)
                                  values.emplace_back(sqlite3_value_dup(sqlite3_column_value(s, i)),
                                                      &sqlite3_value_free);
                              out.emplace_back(id, std::move(values));
                              return true;
                          });
    }
    return out;
}

// Copies what can be read of every table of a damaged catalogue (read through the connection
// in) into a new catalogue with the same page size. A row is taken wherever it can still be
// reached: the table in row-id order until the first unreadable page, then backwards from the
// end to it; then every row an index of the table lists, looked up by its row id (down from
// the table's root, past the unreadable pages), and where even that fails, the values the
// index itself holds.
void salvage(sqlite3 *in, const QString &target)
{
    const Connection out = openFile(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QStringList pageSize = columnOf(in, "PRAGMA page_size");
    if (!pageSize.isEmpty())
        out.exec(QStringLiteral("PRAGMA page_size=%1").arg(pageSize.first().toInt()));
    out.exec(schemaText());
    // The names given to disks without one are kept with the records that carry them.
    if (sqlite3_table_column_metadata(in, "main", kVolumeNamesTable, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr)
        == SQLITE_OK)
        out.exec(QString::fromLatin1(kVolumeNamesSchema));
    out.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    out.exec(QStringLiteral("BEGIN"));
    for (const char *table :
         {tablename::tabStyle.data(), tablename::tabClass.data(), tablename::tabData.data(), kVolumeNamesTable}) {
        const QString name = QLatin1String(table);
        const QByteArray info = QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(name).toUtf8();
        const QStringList cols = columnOf(out, info.constData());
        QStringList oldCols;  // as far as they can be read
        readWhileReadable(in, info, [&](sqlite3_stmt *s) {
            oldCols << columnText(s, 0);
            return true;
        });
        QStringList common;
        for (const QString &c : cols)
            if (oldCols.contains(c, Qt::CaseInsensitive))
                common << quoteName(c);
        if (common.isEmpty())
            continue;
        const QString list = common.join(QStringLiteral(", "));
        auto insertOf = [&](const QStringList &columns) {
            const QStringList marks(columns.size() + 1, QStringLiteral("?"));
            Statement w;
            Statement::tryPrepare(
                out,
                QStringLiteral("INSERT OR IGNORE INTO %1 (rowid, %2) VALUES (%3)")
                    .arg(quoteName(name), columns.join(QStringLiteral(", ")), marks.join(QLatin1Char(',')))
                    .toUtf8(),
                &w);
            return w;
        };
        Statement w = insertOf(common);
        if (!w)
            continue;
        QSet<qint64> taken;
        // Runs the bound insert of the row id; a row the new file already holds counts as taken.
        // Any other refusal leaves the row to the other ways in.
        auto store = [&](sqlite3_stmt *insert, qint64 id) {
            bool stored = true;
            try {
                stepDone(insert);
            } catch (const TvError &) {
                stored = (sqlite3_extended_errcode(out) & 0xff) == SQLITE_CONSTRAINT;
            }
            sqlite3_reset(insert);
            if (stored)
                taken.insert(id);
        };
        // Stores the row s reads (row id, then the common columns); false when it was taken before.
        auto put = [&](sqlite3_stmt *s) {
            const qint64 id = sqlite3_column_int64(s, 0);
            if (taken.contains(id))
                return false;
            for (int i = 0; i <= common.size(); ++i)
                sqlite3_bind_value(w, i + 1, sqlite3_column_value(s, i));
            store(w, id);
            return true;
        };
        for (const char *dir : {"ASC", "DESC"})
            readWhileReadable(in,
                              QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid %3")
                                  .arg(list, quoteName(name), QLatin1String(dir))
                                  .toUtf8(),
                              put);

        // The rows the indexes list, looked up by row id, else stored with what the index holds.
        Statement byId;
        Statement::tryPrepare(
            in, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ?").arg(list, quoteName(name)).toUtf8(), &byId);
        for (const QString &index : indexNames(in, name)) {
            const QStringList indexed = indexColumns(in, index, common);
            if (indexed.isEmpty())
                continue;
            Statement partial = insertOf(indexed);
            for (const auto &[id, values] : listedBy(in, name, index, indexed, taken)) {
                if (taken.contains(id))
                    continue;
                if (byId) {
                    sqlite3_reset(byId);
                    sqlite3_bind_int64(byId, 1, id);
                    try {
                        if (stepRow(byId) && put(byId))
                            continue;
                    } catch (const TvError &) {
                    }
                }
                if (!partial)
                    continue;
                sqlite3_bind_int64(partial, 1, id);
                for (size_t i = 0; i < values.size(); ++i)
                    sqlite3_bind_value(partial, int(i) + 2, values[i].get());
                store(partial, id);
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
        throw TvError(err::kFileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(target));
    try {
        const QString escaped = QString(target).replace(QLatin1Char('\''), QLatin1String("''"));
        execSql(db, QStringLiteral("VACUUM INTO '%1'").arg(escaped).toUtf8().constData(), source);
        const Connection t = openFile(target, SQLITE_OPEN_READWRITE);
        t.exec(QStringLiteral("PRAGMA journal_mode=WAL"), target);
    } catch (...) {
        removeWithCompanions(target);
        throw;
    }
}

}  // namespace

void CompactDatabase(const QString &source, const QString &target, const QString &locale)
{
    requireFile(source);
    const Connection c = openFile(source, SQLITE_OPEN_READWRITE);
    registerCollation(c);
    compactThrough(c, source, target, locale);
}

// ---------------------------------------------------------------------------------------------
// CatalogueHold

CatalogueHold::CatalogueHold(const QString &path) : m_path(path)
{
    requireFile(path);
    // A catalogue that cannot be written (a read-only disk, a file the user may not change) is
    // refused as such: opened, the engine would fall back to reading it and fail later with a
    // system error that says nothing of the cause.
    const auto notWritable = [&] {
        return TvError(err::kPermissionDenied,
                       QStringLiteral("Permission denied: the catalogue '%1' cannot be written.").arg(path));
    };
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0
        && (errno == EROFS || errno == EACCES || errno == EPERM))
        throw notWritable();
    Connection c = openFile(path, SQLITE_OPEN_READWRITE);
    if (sqlite3_db_readonly(c, "main") == 1)
        throw notWritable();
    // Set before the first read: the connection then keeps every lock it takes until it is
    // closed, and keeps the journal's index in its own memory (it touches no shared index file
    // that others may have mapped).
    c.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), path);
    registerCollation(c);
    // The exclusive lock waits for the connections that have the file open, for the busy
    // timeout: any open connection holds its shared lock for as long as it is open.
    int rc = c.execResult("BEGIN EXCLUSIVE");
    if ((rc & 0xff) == SQLITE_CORRUPT) {
        // A file cut short (its header counts more pages than it has) is refused at its first
        // page; read as long as it is, the repair recovers what it still holds.
        c.exec(QStringLiteral("PRAGMA writable_schema=ON"), path);
        rc = c.execResult("BEGIN EXCLUSIVE");
    }
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw TvError(err::kDatabaseLocked, inUseText(path));
    if (rc != SQLITE_OK)
        throwSqlite(c, rc, path);
    c.exec(QStringLiteral("COMMIT"), path);
    c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), path);
    m_db = std::move(c);
}

CatalogueHold::~CatalogueHold() { release(); }

void CatalogueHold::release() { m_db.close(); }

void CatalogueHold::exec(const char *sql)
{
    if (!m_db)
        throw TvError(3420, QStringLiteral("Object invalid or no longer set: the catalogue is no longer held."));
    m_db.exec(sql, m_path);
}

bool CatalogueHold::salvageInto(const QString &repaired)
{
    exec("SELECT count(*) FROM sqlite_master");
    bool sound = false;
    try {
        sound = integrityFindings(m_db, m_path, 1).isEmpty();
    } catch (const TvError &e) {
        if (e.number() == err::kDatabaseLocked)
            throw;  // a check that could not run says nothing of the file
    }
    if (sound)
        return false;
    if (QFileInfo::exists(repaired))
        throw TvError(err::kFileAlreadyExists, QStringLiteral("File already exists: '%1'.").arg(repaired));
    try {
        salvage(m_db, repaired);
    } catch (...) {
        removeWithCompanions(repaired);
        throw;
    }
    if (!checkIntegrity(repaired)) {
        removeWithCompanions(repaired);
        throw TvError(err::kDatabaseCorrupt,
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
        throw TvError(catalogue_err::kGeneric, QStringLiteral("The catalogue '%1' cannot be read.").arg(m_path));
    sqlite3_int64 size = 0;
    int rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK)
        throwSqlite(nullptr, rc, m_path);
    const QByteArray name = QFile::encodeName(target);
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        throw errorFromErrno(errno);
    bool outOpen = true;  // a descriptor is closed once, also when its close fails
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
    const Connection src = openFile(source, SQLITE_OPEN_READWRITE);
    // The backup interface writes every page of the held file in one write transaction of its
    // own connection; the file keeps its name, its identity and its journal.
    copyPages(src, m_db, m_path);
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// ---------------------------------------------------------------------------------------------
// Whole copies

void copyDatabase(const QString &source, const QString &target) { backupDatabase(source, target); }

namespace {

// The backup of the catalogue source in target (backupDatabase): copy writes its pages into the
// connection it is given to the new file, and returns false when it was stopped.
bool writeBackup(const QString &source, const QString &target, bool replace,
                 const std::function<bool(sqlite3 *to)> &copy)
{
    requireFile(source);
    checkBackupTarget(source, target, replace);
    const QFileInfo fi(target);
    // Built beside the target under a name of its own, synced, and only then given the
    // target's name, so a failure or a stop leaves nothing behind and touches no file there.
    const QString temp = newFileBeside(fi.absoluteFilePath(), "backup");
    try {
        {
            const Connection to = openFile(temp, SQLITE_OPEN_READWRITE);
            if (!copy(to)) {
                removeWithCompanions(temp);
                return false;
            }
        }
        {
            const Connection to = openFile(temp, SQLITE_OPEN_READWRITE);
            to.exec(QStringLiteral("PRAGMA journal_mode=WAL"), target);
            to.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), target);
        }
        syncToDisk(temp, false);
        if (replace && QFileInfo(target).isFile())
            replaceFile(temp, fi.absoluteFilePath());
        else
            placeNew(temp, fi.absoluteFilePath(), target);
        syncToDisk(fi.absolutePath(), true);
        removeWithCompanions(temp);
    } catch (...) {
        removeWithCompanions(temp);
        throw;
    }
    return true;
}

}  // namespace

bool backupDatabase(const QString &source, const QString &target, bool replace, const BackupProgress &progress,
                    int pagesPerStep)
{
    return writeBackup(source, target, replace, [&](sqlite3 *to) {
        const Connection from = openFile(source, SQLITE_OPEN_READONLY);
        return copyPages(from, to, source, progress, pagesPerStep);
    });
}

bool SqliteDatabase::backup(const QString &target, bool replace, const BackupProgress &progress, int pagesPerStep)
{
    checkOpen();
    if (!m_exclusive)
        return backupDatabase(m_path, target, replace, progress, pagesPerStep);
    // The connection holds the file's exclusive lock: no other program writes meanwhile, and
    // the program's own writes go through this connection, so no snapshot needs holding.
    return writeBackup(m_path, target, replace,
                       [&](sqlite3 *to) { return copyPages(m_db, to, m_path, progress, pagesPerStep, false); });
}

void restoreDatabase(const QString &backup, const QString &path)
{
    {
        // The checks of opening a catalogue, and of writing one: a backup that fails them would
        // put a damaged or foreign file in the catalogue's place.
        const std::shared_ptr<SqliteDatabase> db = SqliteDatabase::open(backup, true);
        checkTablesSound(db->connection(), backup);
        db->Close();
    }
    if (QFileInfo::exists(path)
        && SqliteDatabase::fileIdentity(QFileInfo(path).absoluteFilePath())
               == SqliteDatabase::fileIdentity(QFileInfo(backup).absoluteFilePath()))
        throw TvError(err::kFileAlreadyExists,
                      QStringLiteral("'%1' is the catalogue itself, not a backup of it.").arg(backup));
    if (!QFileInfo::exists(path))
        createDatabase(path);
    CatalogueHold hold(path);
    hold.replaceWith(backup);
    hold.release();
}

}  // namespace tv
